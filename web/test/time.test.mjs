import { test, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { change, db, seed, setDb, upgrade } from '../src/core/books.js';
import { balances } from '../src/core/ledger.js';
import { saveClient } from '../src/sales/customers.js';
import { invTotals, invoice, voidInvoice } from '../src/sales/invoices.js';
import { fmtH, parseHours, tAmt, weekStart } from '../src/projects/hours.js';
import { saveProject } from '../src/projects/projects.js';
import { saveTask } from '../src/projects/tasks.js';
import {
  clockText, deleteTime, entry, invoiceTime, periodEntries, readyToBill, saveTime, startTimer, stopTimer, timeFormValues,
  timeLines, toBill,
} from '../src/projects/time.js';

const DAY = '2025-06-11'; // a Wednesday
// Fixes the clock at a local time of that day.
function onDay(iso, hm = '12:00:00') {
  mock.timers.reset();
  mock.timers.enable({ apis: ['Date'], now: new Date(`${iso}T${hm}`) });
}
const snapshot = () => JSON.stringify(db);
const proj = (v) => saveProject('', { name: 'Kitchen', clientId: '', status: 'Active', start: '', due: '', rate: 0, budget: 0, notes: '', ...v });
const log = (projectId, v) => saveTime('', { projectId, taskId: '', date: DAY, hours: '1', desc: '', billable: true, rate: 0, ...v });
let acme, job;

beforeEach(() => {
  mock.timers.reset();
  onDay(DAY);
  setDb(upgrade(seed()));
  db.setup = true;
  db.company.taxRate = 8.25;
  acme = saveClient('', { name: 'Acme Corp' }).id;
  job = proj({ clientId: acme, rate: 50 });
});

test('typed hours', () => {
  const cases = [
    ['1:30', 1.5], ['1.5', 1.5], ['1:90', 2.5], ['2h', 2], [' 0:05 ', 0.08], ['.25', 0.25], ['1.005', 1.01],
    ['', 0], ['0', 0], ['24', 24], ['25', 25], ['1:30:00', 1], ['abc', NaN], [':30', NaN], ['h2', NaN],
    ['1,5', 1.5], ['0,25', 0.25], [',5', 0.5], ['7,75h', 7.75],
  ];
  for (const [text, hours] of cases) assert.deepEqual(parseHours(text), hours, JSON.stringify(text));
});

test('hours shown in whole minutes', () => {
  const cases = [[1.5, '1:30'], [0.01, '0:01'], [0, '0:00'], [24, '24:00'], [2.999, '3:00'], [10.25, '10:15'], [0.004, '0:00']];
  for (const [hours, text] of cases) assert.equal(fmtH(hours), text, String(hours));
});

test('an entry saved through the time form with its hours untouched keeps them exactly', () => {
  // Hours as the books hold them (the last two as an older book or a hand edit may), each saved
  // unchanged with another field edited; then the same entry with new hours typed in the form.
  const cases = [0.01, 1.01, 7.99, 0.333, 2.5, 24, 1 / 3, 10.25];
  for (const hours of cases) {
    const te = change('time', log(job.id), { hours });
    const v = timeFormValues(te);
    saveTime(te.id, { ...v, desc: 'edited' });
    assert.equal(entry(te.id).hours, hours, `${hours} saved unchanged`);
    assert.equal(entry(te.id).desc, 'edited');
    saveTime(te.id, { ...timeFormValues(entry(te.id)), hours: '7:45' });
    assert.equal(entry(te.id).hours, 7.75, `${hours} replaced by typing`);
  }
});

test('the week starts on the Monday on or before the date', () => {
  const cases = [
    ['2025-06-15', '2025-06-09'], // Sunday: six days back
    ['2025-06-09', '2025-06-09'], // Monday: itself
    ['2025-06-11', '2025-06-09'],
    ['2025-03-01', '2025-02-24'], // Saturday, back into February
    ['2026-01-01', '2025-12-29'], // Thursday, back into the old year
  ];
  for (const [day, monday] of cases) assert.equal(weekStart(day), monday, day);
});

test('an entry bills hours × rate to the cent when billable, else nothing', () => {
  const cases = [
    [{ billable: true, hours: 1.5, rate: 33.33 }, 50],
    [{ billable: true, hours: 0.01, rate: 0.5 }, 0.01],
    [{ billable: true, hours: 2 }, 0],
    [{ billable: false, hours: 2, rate: 100 }, 0],
  ];
  for (const [te, amt] of cases) assert.equal(tAmt(te), amt, JSON.stringify(te));
});

test('the time form refuses in its order and changes nothing', () => {
  const other = proj({ name: 'Bathroom' });
  const theirs = saveTask('', { title: 'Tile', projectId: other.id, status: 'todo' }, []);
  const HOURS = 'Enter the hours, for example 1.5 or 1:30.';
  const cases = [
    [{ hours: '0', projectId: '' }, HOURS],
    [{ hours: 'abc', projectId: '' }, HOURS],
    [{ hours: '', projectId: '' }, HOURS],
    [{ hours: '-2' }, HOURS],
    [{ hours: '25', projectId: '' }, 'One entry can be at most 24 hours.'],
    [{ hours: '24:01' }, 'One entry can be at most 24 hours.'],
    [{ projectId: '' }, 'Choose a project.'],
    [{ taskId: theirs.id }, 'That task belongs to a different project.'],
    [{ date: '' }, 'Enter the date.'],
  ];
  for (const [v, msg] of cases) {
    const before = snapshot();
    assert.throws(() => log(job.id, v), { message: msg }, JSON.stringify(v));
    assert.equal(snapshot(), before, msg);
  }
  const loose = saveTask('', { title: 'Pick up van', projectId: '', status: 'todo' }, []);
  assert.equal(log(job.id, { taskId: loose.id }).taskId, loose.id, 'a task without a project goes with any');
});

test('a rate left at 0 takes the project rate of the moment, also on an edit', () => {
  const te = log(job.id, { hours: '1:30', desc: '  grout ', rate: 72.456 });
  assert.deepEqual([te.hours, te.rate, te.desc, te.invoiceId], [1.5, 72.46, 'grout', '']);
  saveProject(job.id, { ...job, rate: 65 });
  const edited = saveTime(te.id, { projectId: job.id, taskId: '', date: DAY, hours: '2', desc: '', billable: false, rate: 0 });
  assert.deepEqual([edited.id, edited.created, edited.rate, edited.billable], [te.id, te.created, 65, false]);
  assert.equal(db.time.length, 1);
});

test('invoiced time is locked until its invoice is voided', () => {
  const te = log(job.id);
  const { inv } = invoiceTime(job.id, { group: 'entry', date: DAY, terms: 0, tax: false });
  const before = snapshot();
  const locked = `This time is billed on ${inv.num}. Void that invoice to change it.`;
  assert.throws(() => saveTime(te.id, { projectId: job.id, date: DAY, hours: '3' }), { message: locked });
  assert.throws(() => deleteTime(te.id), { message: locked });
  assert.equal(snapshot(), before);
  voidInvoice(invoice(inv.id));
  deleteTime(te.id);
  assert.deepEqual(db.time, []);
});

test('the timer: at least a minute\'s hundredth, at most a day, dated the day it stops', () => {
  assert.throws(() => startTimer({ projectId: '', taskId: '', desc: '' }), { message: 'Choose a project first.' });
  assert.equal(db.timer, undefined);
  startTimer({ projectId: job.id, taskId: '', desc: ' sanding ' }, Date.now());
  assert.throws(() => startTimer({ projectId: job.id }), { message: 'A timer is already running.' });
  const short = stopTimer(Date.now() + 20e3);
  assert.deepEqual([short.hours, short.date, short.rate, short.desc, short.billable, db.timer], [0.01, DAY, 50, 'sanding', true, null]);

  startTimer({ projectId: job.id, taskId: '', desc: '' });
  const start = db.timer.start;
  onDay('2025-06-13', '09:00:00');
  const long = stopTimer(start + 2 * 86400e3);
  assert.deepEqual([long.hours, long.date], [24, '2025-06-13']);
  assert.equal(stopTimer(), undefined, 'nothing runs');
});

test('the clock counts h:mm:ss and never runs backwards', () => {
  const cases = [[0, '0:00:00'], [59_999, '0:00:59'], [3_725_000, '1:02:05'], [-5000, '0:00:00'], [36 * 3600e3, '36:00:00']];
  for (const [ms, text] of cases) assert.equal(clockText(1000, 1000 + ms), text, String(ms));
});

test('periods: this week Monday to Sunday, last week, this month to today, all unbilled, all', () => {
  const dates = ['2025-05-31', '2025-06-01', '2025-06-02', '2025-06-08', '2025-06-09', '2025-06-11', '2025-06-15', '2025-06-16'];
  for (const date of dates) log(job.id, { date });
  mock.timers.tick(1000);
  log(job.id, { date: '2025-06-11', desc: 'later the same day' });
  db.time[0] = { ...db.time[0], invoiceId: 'someinv' };
  const dd = (k) => periodEntries(k, DAY).map((te) => te.date + (te.desc ? '*' : ''));
  assert.deepEqual(dd('week'), ['2025-06-15', '2025-06-11*', '2025-06-11', '2025-06-09']);
  assert.deepEqual(dd('last'), ['2025-06-08', '2025-06-02']);
  assert.deepEqual(dd('month'), ['2025-06-11*', '2025-06-11', '2025-06-09', '2025-06-08', '2025-06-02', '2025-06-01']);
  assert.equal(dd('unbilled').length, 8);
  assert.equal(dd('all').length, 9);
});

test('three entries on one task at 50, 50 and 60: two lines per task, two for everything, three per entry', () => {
  const t = saveTask('', { title: 'Tiling', projectId: job.id, status: 'doing' }, []);
  log(job.id, { taskId: t.id, date: '2025-06-03', hours: '1:30', desc: 'walls', rate: 50 });
  log(job.id, { taskId: t.id, date: '2025-06-02', hours: '2', desc: '', rate: 50 });
  log(job.id, { taskId: t.id, date: '2025-06-04', hours: '1', desc: 'floor', rate: 60 });
  log(job.id, { date: '2025-06-04', hours: '0.5', billable: false });
  const { p, entries } = toBill(job.id);
  assert.deepEqual(entries.map((te) => te.date), ['2025-06-02', '2025-06-03', '2025-06-04']);
  const lines = (g) => timeLines(p, entries, g, true).map((l) => [l.desc, l.qty, l.price]);
  assert.deepEqual(lines('task'), [['Kitchen – Tiling', 3.5, 50], ['Kitchen – Tiling', 1, 60]]);
  assert.deepEqual(lines('project'), [
    ['Kitchen – professional services (06/02/2025 to 06/03/2025)', 3.5, 50],
    ['Kitchen – professional services (06/04/2025 to 06/04/2025)', 1, 60],
  ]);
  assert.deepEqual(lines('entry'), [
    ['Kitchen – Tiling: Time (06/02/2025)', 2, 50],
    ['Kitchen – Tiling: walls (06/03/2025)', 1.5, 50],
    ['Kitchen – Tiling: floor (06/04/2025)', 1, 60],
  ]);
  log(job.id, { date: '2025-06-05', hours: '1', rate: 50 });
  assert.deepEqual(timeLines(p, toBill(job.id).entries, 'task', false).map((l) => [l.desc, l.qty, l.price, l.tax]).at(-1),
    ['Kitchen – General work', 1, 50, false]);
});

test('billing makes an ordinary posted invoice for exactly the entries shown, and voiding returns them', () => {
  log(job.id, { hours: '2', rate: 50 });
  log(job.id, { hours: '1', billable: false });
  const shown = toBill(job.id).entries.map((te) => te.id);
  log(job.id, { hours: '4', desc: 'logged while the form was open' });
  const { inv, hours } = invoiceTime(job.id, { group: 'task', date: DAY, terms: 15, tax: true }, shown);
  assert.equal(hours, 2);
  assert.deepEqual({ clientId: inv.clientId, projectId: inv.projectId, notes: inv.notes, taxRate: inv.taxRate, due: inv.due },
    { clientId: acme, projectId: job.id, notes: 'Time for project: Kitchen', taxRate: 8.25, due: '2025-06-26' });
  assert.deepEqual(inv.lines, [{ itemId: '', desc: 'Kitchen – General work', qty: 2, price: 50, tax: true }]);
  assert.deepEqual(invTotals(inv).total, 108.25);
  assert.deepEqual(db.time.map((te) => te.invoiceId), [inv.id, '', '']);
  assert.equal(balances()['4000'], -100, 'an item-less line is Service Revenue');
  assert.deepEqual(readyToBill(), [{ projectId: job.id, amount: 200 }]);

  voidInvoice(invoice(inv.id));
  assert.deepEqual(db.time.map((te) => te.invoiceId), ['', '', '']);
  assert.deepEqual(readyToBill(), [{ projectId: job.id, amount: 300 }]);
});

test('billing refuses nothing to bill, an internal project, and an entry gone since the form opened', () => {
  const inside = proj({ name: 'Office move' });
  log(inside.id, { hours: '3', rate: 40 });
  assert.deepEqual(readyToBill(), [{ projectId: inside.id, amount: 120 }], 'internal time still waits to be billed');
  assert.throws(() => toBill(inside.id), { message: 'Add a customer to this project first, then bill its time.' });
  assert.throws(() => toBill(job.id), { message: 'No unbilled time for this project.' });
  assert.throws(() => toBill('gone'), { message: 'No unbilled time for this project.' });
  const te = log(job.id);
  const shown = toBill(job.id).entries.map((x) => x.id);
  const opts = { group: 'task', date: DAY, terms: 0, tax: false };
  invoiceTime(job.id, opts, shown);
  assert.throws(() => invoiceTime(job.id, opts, shown), { message: 'No unbilled time for this project.' });
  log(job.id);
  assert.throws(() => invoiceTime(job.id, opts, shown),
    { message: 'This time changed while the form was open. Close it and bill the time again.' });
  assert.equal(db.time.find((x) => x.id === te.id).invoiceId, db.invoices[0].id);
  assert.equal(db.invoices.length, 1);
});

test('a billing the ledger refuses leaves the books exactly as they were', () => {
  log(job.id, { hours: '2' });
  db.importStart = '2025-06-01';
  const before = snapshot();
  assert.throws(() => invoiceTime(job.id, { group: 'project', date: '2025-05-01', terms: 0, tax: true }), /before/);
  assert.equal(snapshot(), before);
  const cases = [
    [{ group: 'week', date: DAY, terms: 0 }, 'Choose how to list the time.'],
    [{ group: 'task', date: '', terms: 0 }, 'Enter the invoice date.'],
    [{ group: 'task', date: DAY, terms: -1 }, 'Terms cannot be negative.'],
  ];
  for (const [o, msg] of cases) assert.throws(() => invoiceTime(job.id, o), { message: msg });
  assert.equal(snapshot(), before);
});
