// The Recurring Billing screen: the schedules with their next dates, generation on request, and
// pause, resume, edit and delete.
import { FREQ, addDays, cName, change, db, esc, fmtDate, longDate, money, today } from '../core/books.js';
import { closedThrough } from '../core/closing.js';
import { save } from '../core/save.js';
import { A, COUNTS, COUNT_WORDS, VIEWS, ask, formModal, go, none, openModal, render, toast } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { invTotals } from './invoices.js';
import { isDue, recurringDue, runRecurring } from './recurring.js';

const schedule = (id) => db.recurring.find((s) => s.id === id);

// Due schedules look like overdue invoices, active ones like paid invoices, paused ones plain.
function statusOf(s, due) {
  if (due) return '<span class="badge Overdue">Due now</span>';
  return s.active ? '<span class="badge Paid">Active</span>' : '<span class="badge">Paused</span>';
}

function row(s, on) {
  return `<tr><td>${esc(cName(s.clientId))}</td>
    <td>${esc(s.lines.map((l) => l.desc).join(', '))}</td>
    <td>${esc(FREQ[s.freq] ?? s.freq)}</td>
    <td class="num">${money(invTotals({ lines: s.lines, taxRate: s.taxRate }).total)}</td>
    <td>${fmtDate(s.next)}</td><td>${statusOf(s, isDue(s, on))}</td>
    <td class="num"><button class="btn sm" data-act="recEdit" data-id="${esc(s.id)}">Edit</button>
      <button class="btn sm" data-act="recToggle" data-id="${esc(s.id)}">${s.active ? 'Pause' : 'Resume'}</button>
      <button class="btn sm danger" data-act="recDel" data-id="${esc(s.id)}">Delete</button></td></tr>`;
}

VIEWS.recurring = () => {
  const on = today();
  const n = recurringDue(on);
  const gen = n ? `<button class="btn primary" data-act="runRecurring">Generate ${n} due</button>` : '';
  return `<div class="head"><div><h1>Recurring Billing</h1>
      <div class="sub">Subscriptions, service plans and other repeat charges. To add one, build the invoice in Point of Sale and choose a Repeat schedule.</div></div>
      <div class="row">${gen}</div></div>
    <div class="card"><table><thead><tr><th>Customer</th><th>What</th><th>Every</th><th class="num">Amount</th>
      <th>Next invoice</th><th>Status</th><th></th></tr></thead>
      <tbody>${db.recurring.length ? db.recurring.map((s) => row(s, on)).join('')
        : none(7, 'No recurring invoices set up yet.')}</tbody></table></div>`;
};

COUNTS.recurring = () => recurringDue();
COUNT_WORDS.recurring = 'due';

// Invoices made before a refused one keep their numbers on screen, so they are saved at once even
// though the run stops with the ledger's message.
A.runRecurring = () => {
  let n;
  const moved = [];
  try {
    n = runRecurring(today(), moved);
  } catch (e) {
    save();
    render();
    throw e;
  }
  save();
  go('invoices');
  toast(`${n} invoice${n === 1 ? '' : 's'} generated`);
  if (moved.length) {
    const first = moved[0];
    openModal('<h2>Dated on the first open day</h2><p>' +
      esc(`${moved.length === 1 ? `Invoice ${first.num} was` : `${moved.length} invoices were`} due inside the closed books ` +
      `(through ${longDate(closedThrough(db))}), so ${moved.length === 1 ? 'it is' : 'they are'} dated ` +
      `${longDate(addDays(closedThrough(db), 1))}, the first open day.`) +
      '</p><div class="btns"><button class="btn primary" data-act="closeModal">OK</button></div>');
  }
};

A.recToggle = (d) => {
  const s = schedule(d.id);
  if (!s) return;
  change('recurring', s, { active: !s.active });
  save();
  render();
};

A.recDel = (d) => {
  if (!schedule(d.id) || !ask('Delete this recurring schedule? Invoices already created stay.')) return;
  db.recurring = db.recurring.filter((s) => s.id !== d.id);
  save();
  render();
};

A.recEdit = (d) => {
  const s = schedule(d.id);
  if (!s) return;
  const fields = [
    { k: 'freq', label: 'Repeats', type: 'select', options: Object.entries(FREQ), half: true },
    { k: 'next', label: 'Next invoice date', type: 'date', req: true, half: true },
    { k: 'price', label: s.lines.length === 1 ? 'Price' : 'Price of first line', type: 'number', half: true },
    { k: 'terms', label: 'Payment terms (days)', type: 'number', half: true },
  ];
  const vals = { freq: s.freq, next: s.next, price: s.lines[0]?.price, terms: s.terms };
  formModal('Edit recurring schedule', fields, vals, (v) => {
    const now = schedule(s.id);
    if (!now) throw new Error('That schedule no longer exists.');
    const lines = now.lines.map((l, i) => (i === 0 ? { ...l, price: v.price } : l));
    change('recurring', now, { freq: v.freq, next: v.next, terms: v.terms, lines });
  }, cName(s.clientId));
};

recordKind('recurring', { open: opens('recurring', (id) => A.recEdit({ id })) });
