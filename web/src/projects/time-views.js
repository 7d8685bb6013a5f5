// The Time Tracking screen: the timer bar (its clock redrawn every second while it shows), "Ready
// to bill", the period chips and the time table (shared with the project page); the time form and
// the form that bills a project's time. The rules live in time.js.
import { db, esc, fmtDate, money, optList, sum, today } from '../core/books.js';
import { save } from '../core/save.js';
import { A, DOTS, VIEWS, ask, bounded, chip, closeModal, formModal, none, render, setAfter, srHead, toast } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { taxN } from '../sales/taxrates.js';
import { fmtH, tAmt } from './hours.js';
import { pFor, pLabel, pName, proj } from './projects.js';
import { task } from './tasks.js';
import {
  GROUPINGS, TM_RANGES, cancelTimer, clockText, deleteTime, entry, invoiceTime, periodEntries, readyToBill,
  saveTime, startTimer, stopTimer, timeFormValues, toBill,
} from './time.js';

let tmRange = 'week';
// The idle timer bar's choices, kept across redraws: project, task, description, and whether the
// task choice lists every task (once the project choice has been cleared again).
const bar = { p: '', t: '', d: '', every: false };
let ticker = 0;

const $ = (id) => document.getElementById(id);

/** Every task as a choice: its project's name, " › " and its title. */
function everyTask() {
  const names = new Map(db.projects.map((p) => [p.id, p.name]));
  return db.tasks.map((t) => [t.id, `${names.get(t.projectId) ?? '(no project)'} › ${t.title}`]);
}

function statusOf(te, inv) {
  if (!te.billable) return '<span class="badge">Not billable</span>';
  if (inv) return `<span class="badge Paid">Invoiced ${esc(inv.num)}</span>`;
  return '<span class="badge Open">Unbilled</span>';
}

function timeRow(te, inv) {
  const t = task(te.taskId);
  const btns = inv ? '' : `<button class="btn sm" data-act="timeForm" data-id="${esc(te.id)}">Edit</button> ` +
    `<button class="btn sm danger" data-act="timeDel" data-id="${esc(te.id)}">Delete</button>`;
  return `<tr><td>${fmtDate(te.date)}</td><td>${esc(pName(te.projectId))}` +
    `${t ? `<div class="small mut">${esc(t.title)}</div>` : ''}</td><td>${esc(te.desc)}</td>` +
    `<td class="num">${fmtH(te.hours)}</td><td class="num">${te.billable ? money(te.rate) : '—'}</td>` +
    `<td class="num">${te.billable ? money(tAmt(te)) : '—'}</td><td>${statusOf(te, inv)}</td><td class="num">${btns}</td></tr>`;
}

/** The time table over entries (already in the order to show); `key` names its "Show more"
 *  list. The total row counts every entry, shown or not. */
export function timeTable(entries, key) {
  const head = '<div class="wrap"><table><thead><tr><th>Date</th><th>Project / task</th><th>Description</th>' +
    '<th class="num">Hours</th><th class="num">Rate</th><th class="num">Amount</th><th>Status</th><th></th></tr></thead><tbody>';
  if (!entries.length) return `${head}${none(8, 'No time recorded.')}</tbody></table></div>`;
  // Twenty-five rows fill the window; rows with buttons and a badge are slow to lay out, and the
  // time view and the project page must open quickly on a book of years of time.
  const { rows, more } = bounded(key, entries, 8, 25);
  // The invoices of the rows shown, looked for newest first: recent time is on recent invoices.
  const want = new Set(rows.map((te) => te.invoiceId).filter(Boolean));
  const invs = new Map();
  for (let i = db.invoices.length - 1; i >= 0 && invs.size < want.size; i--) {
    const inv = db.invoices[i];
    if (want.has(inv.id)) invs.set(inv.id, inv);
  }
  return head + rows.map((te) => timeRow(te, invs.get(te.invoiceId))).join('') + more +
    `<tr class="tot"><td colspan="3"><b>Total</b></td><td class="num"><b>${fmtH(sum(entries, (te) => te.hours))}</b></td>` +
    `<td></td><td class="num"><b>${money(sum(entries, tAmt))}</b></td><td colspan="2"></td></tr></tbody></table></div>`;
}

function barTasks() {
  if (bar.p) return [['', '(no task)'], ...db.tasks.filter((t) => t.projectId === bar.p).map((t) => [t.id, t.title])];
  return [['', '(no task)'], ...(bar.every ? everyTask() : [])];
}

function timerBar() {
  const tm = db.timer;
  if (tm) {
    const t = task(tm.taskId);
    const started = new Date(tm.start).toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' });
    return `<div class="timerbar run"><span class="clock" id="clock">${clockText(tm.start, Date.now())}</span>
      <div class="what"><b>${esc(pName(tm.projectId))}${t ? ` › ${esc(t.title)}` : ''}</b>
        <div class="small mut">${esc(tm.desc || 'No description')} · started ${started}</div></div>
      <span class="sp"></span><button class="btn" data-act="timerCancel">Discard</button>
      <button class="btn primary" data-act="timerStop">■ Stop &amp; save</button></div>`;
  }
  const open = db.projects.filter((p) => p.status !== 'Done');
  if (!open.some((p) => p.id === bar.p)) Object.assign(bar, { p: '', t: '' });
  return `<div class="timerbar"><span class="clock">0:00:00</span>
    <select id="tbP" aria-label="Project">${optList([['', 'Choose a project…'], ...open.map((p) => [p.id, pLabel(p)])], bar.p)}</select>
    <select id="tbT" aria-label="Task">${optList(barTasks(), bar.t)}</select>
    <input id="tbD" aria-label="Description" placeholder="What are you working on?" value="${esc(bar.d)}">
    <button class="btn primary" data-act="timerStart">▶ Start timer</button></div>`;
}

// The running clock is redrawn every second for as long as it is on the page.
function startClock() {
  clearInterval(ticker);
  ticker = setInterval(() => {
    const el = $('clock');
    if (!el || !db.timer) {
      clearInterval(ticker);
      return;
    }
    el.textContent = clockText(db.timer.start, Date.now());
  }, 1000);
}

function wireBar() {
  if (db.timer) {
    startClock();
    return;
  }
  const p = $('tbP');
  const t = $('tbT');
  p.addEventListener('change', () => {
    Object.assign(bar, { p: p.value, t: '', every: !p.value });
    t.innerHTML = optList(barTasks(), '');
  });
  t.addEventListener('change', () => { bar.t = t.value; });
  $('tbD').addEventListener('input', (ev) => { bar.d = ev.target.value; });
}

function readyCard() {
  const list = readyToBill();
  if (!list.length) return '';
  const { rows, more } = bounded('ready', list, 3, 10);
  return `<div class="card"><h2>Ready to bill</h2><div class="wrap"><table>${srHead('Project', 'Unbilled', 'Action')}<tbody>${rows.map(({ projectId, amount }) => {
    const p = proj(projectId);
    const act = p?.clientId
      ? `<button class="btn sm primary" data-act="invTime" data-id="${esc(projectId)}">Create invoice</button>`
      : '<span class="mut">Add a customer to bill</span>';
    return `<tr><td><b>${esc(pName(projectId))}</b><div class="small mut">${esc(p ? pFor(p) : 'Internal')}</div></td>` +
      `<td class="num">${money(amount)}</td><td class="num">${act}</td></tr>`;
  }).join('')}${more}</tbody></table></div></div>`;
}

VIEWS.time = () => {
  setAfter(wireBar);
  const chips = Object.entries(TM_RANGES).map(([k, label]) => chip('tmRange', k, label, k === tmRange)).join('');
  return `<div class="head"><div><h1>Time Tracking</h1>
    <p class="sub">Run the timer while you work, or add hours afterwards. Billable hours become invoice lines.</p></div>
    <div class="row"><button class="btn primary" data-act="timeForm">+ Add time</button></div></div>
  ${timerBar()}${readyCard()}
  <div class="card"><div class="chips" style="margin-bottom:12px">${chips}</div>${timeTable(periodEntries(tmRange), 'time')}</div>`;
};

DOTS.time = () => !!db.timer;

A.tmRange = (d) => {
  tmRange = d.k in TM_RANGES ? d.k : 'week';
  render();
};

/** The time form for entry te, or for a new entry of the given project and task. */
export function timeForm(te, projectId = '', taskId = '') {
  formModal(te ? 'Edit time' : 'Add time', [
    { k: 'projectId', label: 'Project', type: 'select', half: true, options: [['', 'Choose a project…'], ...db.projects.map((p) => [p.id, pLabel(p)])] },
    { k: 'taskId', label: 'Task (optional)', type: 'select', half: true, options: [['', '(no task)'], ...everyTask()] },
    { k: 'date', label: 'Date', type: 'date', req: true, half: true },
    { k: 'hours', label: 'Hours', req: true, half: true, ph: '1.5 or 1:30', hint: 'Decimal hours or hours:minutes' },
    { k: 'desc', label: 'Description', ph: 'What you did' },
    { k: 'billable', label: 'Billable to the customer', type: 'checkbox', half: true },
    { k: 'rate', label: 'Hourly rate', type: 'number', half: true, hint: 'Leave at 0 to use the project rate' },
  ], timeFormValues(te, projectId, taskId), (v) => {
    saveTime(te ? te.id : '', v);
    toast('Time saved');
  });
}

A.timeForm = (d) => {
  closeModal();
  const te = d.id ? entry(d.id) : null;
  if (d.id && !te) return;
  timeForm(te, d.p || '', d.t || '');
};

A.timeDel = (d) => {
  if (!entry(d.id) || !ask('Delete this time entry?')) return;
  deleteTime(d.id);
  save();
  render();
  toast('Time entry deleted');
};

A.timerStart = () => {
  try {
    startTimer({ projectId: $('tbP')?.value || '', taskId: $('tbT')?.value || '', desc: $('tbD')?.value || '' });
  } catch (e) {
    toast(e.message, true);
    return;
  }
  Object.assign(bar, { p: '', t: '', d: '', every: false });
  save();
  render();
};

A.timerStop = () => {
  const te = stopTimer();
  if (!te) return;
  save();
  render();
  toast(`Saved ${fmtH(te.hours)} hours`);
};

A.timerCancel = () => {
  if (!db.timer || !ask('Discard the running timer without saving the time?')) return;
  cancelTimer();
  save();
  render();
};

A.invTime = (d) => {
  let bill;
  try {
    bill = toBill(d.id);
  } catch (e) {
    toast(e.message, true);
    return;
  }
  const { p, entries } = bill;
  // Exactly the entries counted in the note are billed, whatever is logged meanwhile.
  const ids = entries.map((te) => te.id);
  const hours = sum(entries, (te) => te.hours);
  formModal(`Invoice time — ${p.name}`, [
    { k: 'group', label: 'Invoice lines', type: 'select', options: Object.entries(GROUPINGS) },
    { k: 'date', label: 'Invoice date', type: 'date', req: true, half: true },
    { k: 'terms', label: 'Terms (days)', type: 'number', half: true },
    { k: 'tax', label: `Charge ${taxN()} on these hours`, type: 'checkbox' },
  ], { group: 'task', date: today(), terms: Number(db.company.terms) || 0, tax: true }, (v) => {
    const { inv, hours: billed } = invoiceTime(p.id, v, ids);
    toast(`Invoice ${inv.num} created from ${fmtH(billed)} hours`);
  }, `${entries.length} unbilled entries · ${fmtH(hours)} hours · ${money(sum(entries, tAmt))} before tax`);
};

recordKind('time', { open: opens('time', (id) => A.timeForm({ id })) });
