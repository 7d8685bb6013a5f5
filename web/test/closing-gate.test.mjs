// The closing date holds on every way a record changes, and every change that is let through
// leaves one event naming its records and fields.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, latest, seed, setDb, tx, upgrade } from '../src/core/books.js';
import { eventsWaiting, markNextEvent, noteEvent, putBackEvents, takeChange, takeEvents } from '../src/core/history.js';
import { ClosedError } from '../src/core/closing.js';
import { addPayment, createInvoice, removePayment, voidInvoice } from '../src/sales/invoices.js';
import { runRecurring } from '../src/sales/recurring.js';
import { deleteExpense, saveExpense } from '../src/purchases/expenses.js';
import { adjustStock } from '../src/purchases/items.js';
import { recordBillPayment, saveBill } from '../src/purchases/bills.js';
import { deleteManual, postManual, postQuick } from '../src/accounting/journal.js';
import { invoiceTime, saveTime } from '../src/projects/time.js';

const L = (qty, price) => ({ itemId: 'prod', desc: 'Widget', qty, price, tax: false });

// A book with December 2025 activity of every kind, closed through December 31, 2025.
function closedBook() {
  const d = upgrade(seed());
  d.setup = true;
  d.company.name = 'Test Shop';
  d.clients = [{ id: 'c1', name: 'Acme' }];
  d.items = [{ id: 'prod', name: 'Widget', type: 'product', price: 20, cost: 4, qty: 10, track: true, incomeAcct: '4200', taxable: false }];
  d.projects = [{ id: 'p1', name: 'Fit-out', clientId: 'c1', status: 'Active', rate: 50 }];
  d.recurring = [{ id: 'r1', clientId: 'c1', lines: [L(1, 30)], taxRate: 0, terms: 15, freq: 'monthly', next: '2025-12-15', active: true }];
  setDb(d);
  const dec = createInvoice({ clientId: 'c1', date: '2025-12-10', terms: 15, lines: [L(2, 20)] });
  const jan = createInvoice({ clientId: 'c1', date: '2026-01-05', terms: 15, lines: [L(1, 20)] });
  addPayment(dec, { date: '2025-12-20', amount: 10, method: 'Cash', acct: '1010' });
  const exp = saveExpense(null, { date: '2025-12-05', amount: 12.5, payee: 'Staples', acct: '6200', paidFrom: '1000' });
  saveBill({ vendor: 'Landlord', ref: 'R-12', date: '2025-12-01', due: '2025-12-31', memo: '' }, [{ acct: '6150', desc: 'Rent', amount: 900 }]);
  const je = postManual('2025-12-15', 'Accrual', [{ a: '6900', d: 5, c: 0 }, { a: '1000', d: 0, c: 5 }]);
  saveTime('', { projectId: 'p1', date: '2025-12-20', hours: 2, desc: 'Survey', billable: true, rate: 50 });
  tx(() => { db.closing = { date: '2025-12-31' }; }, { do: 'closed', act: 'Books closed through December 31, 2025' });
  takeEvents();
  return { dec: latest('invoices', dec), jan: latest('invoices', jan), exp, je, bill: db.bills[0] };
}

// Runs one action the way the page does (the click, then the change taken in); gives its error.
function act(fn) {
  try {
    fn();
    takeChange(db);
  } catch (e) {
    return e;
  }
  return null;
}

test('every kind of change dated in the closed period is refused and leaves the books exactly as they were', () => {
  const cases = [
    ['a new invoice', () => createInvoice({ clientId: 'c1', date: '2025-12-20', terms: 15, lines: [L(1, 20)] })],
    ['an invoice edited', (r) => tx(() => { db.invoices[db.invoices.indexOf(r.dec)] = Object.freeze({ ...r.dec, notes: 'late' }); })],
    ['an invoice voided', (r) => voidInvoice(r.dec)],
    ['a January invoice moved into December', (r) => tx(() => { db.invoices[db.invoices.indexOf(r.jan)] = Object.freeze({ ...r.jan, date: '2025-12-31' }); })],
    ['a payment dated in December', (r) => addPayment(r.dec, { date: '2025-12-30', amount: 5, method: 'Cash', acct: '1010' })],
    ['a December payment removed', (r) => removePayment(r.dec, r.dec.payments[0].id)],
    ['an expense deleted', (r) => deleteExpense(r.exp)],
    ['an expense moved into November', (r) => saveExpense(r.exp, { ...r.exp, date: '2025-11-30' })],
    ['a bill paid in December', (r) => recordBillPayment(r.bill.id, { date: '2025-12-31', amount: 100, acct: '1000' })],
    ['a manual entry', () => postManual('2025-12-31', 'Fix', [{ a: '6900', d: 1, c: 0 }, { a: '1000', d: 0, c: 1 }])],
    ['a manual entry deleted', (r) => deleteManual(r.je.id)],
    ['an owner draw', () => postQuick('draw', { date: '2025-12-31', amount: 50, acct: '1000' })],
    ['a stock count', () => adjustStock(db.items[0], { newQty: 3, date: '2025-12-31', memo: 'count' })],
    ['a change made outside any tx, then saved', (r) => { db.expenses = db.expenses.filter((e) => e.id !== r.exp.id); }],
  ];
  for (const [name, fn] of cases) {
    const r = closedBook();
    const before = JSON.stringify(db);
    const err = act(() => fn(r));
    assert.ok(err instanceof ClosedError, `${name}: refused (${err?.message})`);
    assert.match(err.message, /^The books are closed through December 31, 2025\. This would change .+Nothing was changed\.$/, name);
    assert.equal(JSON.stringify(db), before, `${name}: books unchanged`);
    assert.equal(eventsWaiting(), 0, `${name}: no event`);
  }
});

test('changes dated after the closing date go through, each with one event naming its fields', () => {
  const r = closedBook();
  const cases = [
    ['a January payment on a December invoice', () => addPayment(r.dec, { date: '2026-01-05', amount: 30, method: 'Card', acct: '1000' }),
      { do: 'edited', act: `Payment added to Invoice ${r.dec.num}`, field: ['invoices', 'payments'] }],
    ['an owner draw in January', () => postQuick('draw', { date: '2026-01-02', amount: 50, acct: '1000' }),
      { do: 'created', act: 'Journal entry Owner draw created' }],
    ["December's time billed on a January invoice", () => invoiceTime('p1', { group: 'entry', date: '2026-01-10', terms: 15, tax: false }),
      { do: 'created', act: /^Invoice INV-\d+ created$/, field: ['time', 'invoiceId'] }],
    ['a January invoice voided', () => voidInvoice(r.jan), { do: 'voided', act: `Invoice ${r.jan.num} voided`, field: ['invoices', 'void'] }],
  ];
  for (const [name, fn, want] of cases) {
    assert.equal(act(fn), null, name);
    const events = takeEvents().trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(events.length, 1, `${name}: one event`);
    const [ev] = events;
    assert.equal(ev.do, want.do, name);
    if (want.act instanceof RegExp) assert.match(ev.act, want.act, name);
    else assert.equal(ev.act, want.act, name);
    assert.match(ev.at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/, name);
    assert.equal(ev.closed, '2025-12-31', name);
    if (want.field) assert.ok(ev.ch.some((c) => c.k === want.field[0] && c.f === want.field[1]), `${name}: ${want.field} named`);
  }
});

test('an edit keeps each changed field old and new, a removal keeps the record whole', () => {
  closedBook();
  const exp = saveExpense(null, { date: '2026-02-01', amount: 40, payee: 'Shell', acct: '6650', paidFrom: '1000' });
  takeEvents();
  saveExpense(exp, { ...exp, amount: 45, memo: 'fuel' });
  const [edit] = takeEvents().trim().split('\n').map((l) => JSON.parse(l));
  assert.equal(edit.act, 'Expense Shell edited');
  assert.deepEqual(edit.ch.filter((c) => c.k === 'expenses').map((c) => [c.f, c.was, c.now]), [['amount', 40, 45], ['memo', '', 'fuel']]);
  assert.ok(edit.ch.some((c) => c.k === 'journal' && c.gone), 'the replaced entry is kept whole');
  deleteExpense(latest('expenses', exp));
  const [gone] = takeEvents().trim().split('\n').map((l) => JSON.parse(l));
  assert.equal(gone.act, 'Expense Shell removed');
  assert.deepEqual(gone.ch.find((c) => c.k === 'expenses').gone,
    { id: exp.id, date: '2026-02-01', amount: 45, payee: 'Shell', acct: '6650', paidFrom: '1000', memo: 'fuel' });
});

test('a refused change made with the password goes through once, marked as an exception', () => {
  const r = closedBook();
  const err = act(() => voidInvoice(r.dec));
  assert.ok(err instanceof ClosedError);
  err.redo();
  assert.equal(latest('invoices', r.dec).void, true);
  const [ev] = takeEvents().trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual([ev.act, ev.ex, ev.on, ev.closed], [`Invoice ${r.dec.num} voided`, 1, '2025-12-10', '2025-12-31']);
  assert.throws(() => err.redo(), /changed since/, 'only once');
  // Once anything else has changed, an old refusal can no longer be made.
  const late = act(() => deleteExpense(r.exp));
  postQuick('draw', { date: '2026-01-02', amount: 5, acct: '1000' });
  assert.throws(() => late.redo(), /changed since/);
});

test('a recurring run due inside the closed period is dated on the first open day', () => {
  closedBook();
  const moved = [];
  const n = runRecurring('2026-01-20', moved);
  assert.equal(n, 2);
  const made = db.invoices.slice(-2).map((i) => i.date);
  assert.deepEqual(made, ['2026-01-01', '2026-01-15']);
  assert.deepEqual(moved.map((m) => m.due), ['2025-12-15']);
});

test('events a save could not deliver go back in front of newer ones', () => {
  closedBook();
  noteEvent({ do: 'restored', act: 'Books restored from a backup' });
  const failed = takeEvents();
  postQuick('draw', { date: '2026-01-02', amount: 5, acct: '1000' });
  putBackEvents(failed);
  const acts = takeEvents().trim().split('\n').map((l) => JSON.parse(l).act);
  assert.deepEqual(acts, ['Books restored from a backup', 'Journal entry Owner draw created']);
});

test('a mark for the next event rides on it, and on a refused change made later with the password', () => {
  const r = closedBook();
  markNextEvent({ recon: [['rc1', `exp:${r.exp.id}`]] });
  const err = act(() => deleteExpense(r.exp));
  postQuick('draw', { date: '2026-01-02', amount: 5, acct: '1000' });
  const [draw] = takeEvents().trim().split('\n').map((l) => JSON.parse(l));
  assert.equal(draw.recon, undefined, 'a refusal takes the mark with it');
  assert.throws(() => err.redo(), /changed since/);

  markNextEvent({ recon: [['rc1', `exp:${r.exp.id}`]] });
  const again = act(() => deleteExpense(r.exp));
  again.redo();
  const [gone] = takeEvents().trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual([gone.act, gone.ex, gone.recon], ['Expense Staples removed', 1, [['rc1', `exp:${r.exp.id}`]]]);
});
