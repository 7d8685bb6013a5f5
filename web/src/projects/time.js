// Time tracking: entries logged by hand or with the one start/stop timer, the periods of the
// time list, and billing a project's unbilled hours as an ordinary invoice. The running timer is
// part of the books (`db.timer`), so it keeps running while the window is closed. Pure over
// `db`, no DOM; the screens live in time-views.js.
import { addDays, change, db, fmtDate, isoOf, r2, sum, today, tx, uid, FIRST_SCREEN } from '../core/books.js';
import { createInvoice } from '../sales/invoices.js';
import { fmtH, newestEntryFirst, parseHours, tAmt, unbilled, weekStart } from './hours.js';
import { proj } from './projects.js';
import { task } from './tasks.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('time', { noun: 'Time entry', plural: 'Time entries', label: (r) => r.desc || '' });

// No first screen shows time entries: its kept copy leaves them out (first-screen.js).
FIRST_SCREEN.time = () => [];

/** The periods of the time list, with their chip labels; `week` is the first shown. */
export const TM_RANGES = { week: 'This week', last: 'Last week', month: 'This month', unbilled: 'All unbilled', all: 'All time' };

/** The entries of a period as of the date `on`, newest first. */
export function periodEntries(range, on = today()) {
  const mon = weekStart(on);
  const [y, m] = on.split('-');
  const span = {
    week: [mon, addDays(mon, 6)],
    last: [addDays(mon, -7), addDays(mon, -1)],
    month: [isoOf(y, m, 1), on],
  }[range];
  const keep = span ? (te) => te.date >= span[0] && te.date <= span[1] : range === 'unbilled' ? unbilled : () => true;
  return db.time.filter(keep).sort(newestEntryFirst);
}

/** The time entry with that id, or nothing. */
export const entry = (id) => db.time.find((te) => te.id === id);

/** The invoice that billed the entry, when it still exists: such an entry is locked. */
export const billedOn = (te) => (te.invoiceId ? db.invoices.find((i) => i.id === te.invoiceId) : undefined);

function unlocked(id) {
  const te = entry(id);
  if (!te) throw new Error('That time entry no longer exists.');
  const inv = billedOn(te);
  if (inv) throw new Error(`This time is billed on ${inv.num}. Void that invoice to change it.`);
  return te;
}

/** Reads a project and task choice: the project must exist, and a task of another project is
 *  refused (a task without a project goes with any). Gives [project, task or nothing]. */
function projectAndTask(projectId, taskId, noProject) {
  const p = proj(projectId);
  if (!p) throw new Error(noProject);
  const t = task(taskId);
  if (taskId && !t) throw new Error('That task no longer exists.');
  if (t && t.projectId && t.projectId !== p.id) throw new Error('That task belongs to a different project.');
  return [p, t];
}

/** The time form's first values: entry te's, or a new entry's for the project and task. */
export function timeFormValues(te, projectId = '', taskId = '') {
  if (te) return { ...te, hours: fmtH(te.hours) };
  return { projectId, taskId, date: today(), hours: '', desc: '', billable: true, rate: proj(projectId)?.rate || 0 };
}

/** Saves the time form: v = {projectId, taskId, date, hours (typed text), desc, billable, rate}.
 *  Edits entry `id` (id, created and invoice stay), or adds a new entry when id is empty; gives
 *  the entry. Hours left as the form showed them stay as they were; new typing is read by
 *  parseHours. A rate left at 0 takes the project's current rate. */
export function saveTime(id, v) {
  const had = id ? entry(id) : undefined;
  // The form shows hours in whole minutes (0.01 hours as 0:01): text left as shown keeps the hours
  // exactly, where reading it back would make them 0.02.
  const hours = had && String(v.hours).trim() === fmtH(had.hours) ? Number(had.hours) : parseHours(v.hours);
  if (!(hours > 0)) throw new Error('Enter the hours, for example 1.5 or 1:30.');
  if (hours > 24) throw new Error('One entry can be at most 24 hours.');
  const [p, t] = projectAndTask(v.projectId, v.taskId, 'Choose a project.');
  if (!v.date) throw new Error('Enter the date.');
  const typed = r2(v.rate);
  const vals = {
    projectId: p.id, taskId: t ? t.id : '', date: v.date, hours, desc: String(v.desc ?? '').trim(),
    billable: !!v.billable, rate: typed > 0 ? typed : r2(p.rate),
  };
  if (id) return change('time', unlocked(id), vals);
  const te = { id: uid(), created: Date.now(), invoiceId: '', ...vals };
  db.time.push(te);
  return te;
}

/** Removes an entry that is on no invoice. */
export function deleteTime(id) {
  unlocked(id);
  db.time = db.time.filter((te) => te.id !== id);
}

/** Starts the timer on v = {projectId, taskId, desc} at `now` (epoch milliseconds). */
export function startTimer(v, now = Date.now()) {
  if (db.timer) throw new Error('A timer is already running.');
  const [p, t] = projectAndTask(v.projectId, v.taskId, 'Choose a project first.');
  db.timer = { projectId: p.id, taskId: t ? t.id : '', desc: String(v.desc ?? '').trim(), start: now };
}

/** Stops the timer at `now`: the time since its start, to two decimals and between 0.01 and 24
 *  hours, becomes a billable entry dated today at the project's rate. Gives the entry, or nothing
 *  when no timer runs. */
export function stopTimer(now = Date.now()) {
  const tm = db.timer;
  if (!tm) return undefined;
  const hours = Math.min(24, Math.max(0.01, r2((now - Number(tm.start)) / 3600e3)));
  const te = {
    id: uid(), created: now, invoiceId: '', projectId: tm.projectId, taskId: tm.taskId || '', date: today(),
    hours, desc: tm.desc || '', billable: true, rate: r2(proj(tm.projectId)?.rate),
  };
  db.time.push(te);
  db.timer = null;
  return te;
}

/** Drops the running timer without logging anything. */
export function cancelTimer() {
  db.timer = null;
}

/** The timer's clock: the time from `start` to `now` as h:mm:ss, never negative. */
export function clockText(start, now) {
  const s = Math.max(0, Math.floor((now - Number(start)) / 1000));
  const two = (n) => String(n).padStart(2, '0');
  return `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
}

/** Projects with unbilled time, in the order their first unbilled entry is stored, each with
 *  the sum of its unbilled amounts: [{ projectId, amount }]. */
export function readyToBill() {
  const by = new Map();
  for (const te of db.time) if (unbilled(te)) by.set(te.projectId, (by.get(te.projectId) || 0) + tAmt(te));
  return [...by].map(([projectId, amount]) => ({ projectId, amount: r2(amount) }));
}

/** How a project's time becomes invoice lines, with the choice's label; `task` is offered first. */
export const GROUPINGS = {
  task: 'One line per task', entry: 'One line per time entry', project: 'One line for everything',
};

/** What `invoiceTime` would bill for the project: { p, entries }, its unbilled entries earliest
 *  date first (the same date in stored order). Refuses a project with nothing to bill, then one
 *  without a customer. */
export function toBill(projectId) {
  const p = proj(projectId);
  const entries = p ? db.time.filter((te) => te.projectId === p.id && unbilled(te)) : [];
  if (!entries.length) throw new Error('No unbilled time for this project.');
  if (!p.clientId) throw new Error('Add a customer to this project first, then bill its time.');
  entries.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return { p, entries };
}

/** The invoice lines for entries (earliest first) of project p, grouped by `group`: per entry;
 *  per task and rate; or per rate alone. Every group has one rate; groups keep the order of
 *  their first entry. */
export function timeLines(p, entries, group, taxed) {
  const groups = new Map();
  for (const te of entries) {
    const t = task(te.taskId);
    const rate = Number(te.rate) || 0;
    const key = group === 'entry' ? te.id : group === 'task' ? `${t ? t.id : ''}|${rate}` : String(rate);
    if (!groups.has(key)) groups.set(key, { t, rate, list: [] });
    groups.get(key).list.push(te);
  }
  return [...groups.values()].map(({ t, rate, list }) => {
    const first = list[0];
    const desc = group === 'entry'
      ? `${p.name}${t ? ` – ${t.title}` : ''}: ${first.desc || 'Time'} (${fmtDate(first.date)})`
      : group === 'task'
        ? `${p.name} – ${t ? t.title : 'General work'}`
        : `${p.name} – professional services (${fmtDate(first.date)} to ${fmtDate(list.at(-1).date)})`;
    return { itemId: '', desc, qty: sum(list, (te) => te.hours), price: rate, tax: !!taxed };
  });
}

const CHANGED = 'This time changed while the form was open. Close it and bill the time again.';

/** Bills the project's unbilled time as one invoice, all or nothing: o = {group, date, terms,
 *  tax}. `ids`, when given, are the entries shown when the form opened, and exactly those are
 *  billed. The invoice is an ordinary one for the project's customer at the company's tax rate,
 *  carrying the project's id; each billed entry carries the invoice's. Gives { inv, hours }. */
export function invoiceTime(projectId, o, ids) {
  if (!(o.group in GROUPINGS)) throw new Error('Choose how to list the time.');
  if (!o.date) throw new Error('Enter the invoice date.');
  if (Number(o.terms) < 0) throw new Error('Terms cannot be negative.');
  return tx(() => {
    const { p, entries: open } = toBill(projectId);
    let entries = open;
    if (ids) {
      const now = new Map(open.map((te) => [te.id, te]));
      entries = ids.map((id) => now.get(id));
      if (entries.some((te) => !te)) throw new Error(CHANGED);
    }
    const inv = createInvoice({
      clientId: p.clientId, date: o.date, terms: o.terms, lines: timeLines(p, entries, o.group, o.tax),
      taxRate: Number(db.company.taxRate) || 0, notes: `Time for project: ${p.name}`,
    });
    const billed = change('invoices', inv, { projectId: p.id });
    for (const te of entries) change('time', te, { invoiceId: billed.id });
    return { inv: billed, hours: sum(entries, (te) => te.hours) };
  });
}
