import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade, today } from '../src/core/books.js';
import { saveExpense, deleteExpense, spentIn, expensesByDate, categoryOpts } from '../src/purchases/expenses.js';

const D = '2025-03-10';
const base = { date: D, amount: 42.5, payee: 'Adobe', acct: '6100', paidFrom: '1000', memo: '' };
const entriesOf = (e) => db.journal.filter((j) => j.src?.t === 'exp' && j.src.id === e.id);

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('an expense posts one entry: category debited, paid-from credited, payee and memo as its memo', () => {
  const e = saveExpense(null, { ...base, paidFrom: '2100', memo: ' Creative Cloud ' });
  const [j, ...rest] = entriesOf(e);
  assert.equal(rest.length, 0);
  assert.deepEqual({ date: j.date, memo: j.memo, ref: j.ref, lines: j.lines }, {
    date: D, memo: 'Adobe – Creative Cloud', ref: '',
    lines: [{ a: '6100', d: 42.5, c: 0 }, { a: '2100', d: 0, c: 42.5 }],
  });
  assert.equal(saveExpense(null, base).payee, 'Adobe');
  assert.equal(db.journal.at(-1).memo, 'Adobe');
});

test('editing replaces the single entry; the journal never holds two for one expense', () => {
  const e = saveExpense(null, base);
  saveExpense(e, { ...base, amount: 60, acct: '6200' });
  const entries = entriesOf(e);
  assert.equal(entries.length, 1);
  assert.deepEqual(entries[0].lines, [{ a: '6200', d: 60, c: 0 }, { a: '1000', d: 0, c: 60 }]);
  assert.equal(db.expenses.length, 1);
});

test('amounts are kept and posted to the cent', () => {
  const e = saveExpense(null, { ...base, amount: 12.345 });
  saveExpense(null, { ...base, amount: 12.345 });
  assert.equal(e.amount, 12.35);
  assert.equal(entriesOf(e)[0].lines[0].d, 12.35);
  assert.equal(spentIn('2025'), 24.7);
});

test('refusals leave the books as they were; a refused edit keeps the old values and entry', () => {
  const e = saveExpense(null, base);
  db.importStart = '2025-01-01';
  const cases = [
    [{ amount: 0 }, 'Enter an amount.'], [{ amount: -5 }, 'Enter an amount.'], [{ amount: 0.004 }, 'Enter an amount.'],
    [{ payee: '  ' }, 'Enter who was paid.'],
    [{ acct: 'gone' }, 'Entry uses an account that does not exist.'],
    [{ date: '2024-12-31' }, /before your start date/],
  ];
  const before = JSON.stringify(db);
  for (const [change, msg] of cases) {
    assert.throws(() => saveExpense(db.expenses[0], { ...base, amount: 99, ...change }), { message: msg });
    assert.throws(() => saveExpense(null, { ...base, ...change }), { message: msg });
    assert.equal(JSON.stringify(db), before);
  }
  assert.equal(db.expenses[0].amount, 42.5);
  assert.equal(entriesOf(e).length, 1);
});

test('deleting removes the expense and its entry only', () => {
  const keep = saveExpense(null, base);
  const gone = saveExpense(null, { ...base, amount: 10 });
  deleteExpense(gone);
  assert.deepEqual(db.expenses.map((e) => e.id), [keep.id]);
  assert.deepEqual(db.journal.map((j) => j.src.id), [keep.id]);
});

test('spent counts only expenses dated in the year asked, the current one by default', () => {
  const year = today().slice(0, 4);
  saveExpense(null, { ...base, date: today(), amount: 10 });
  saveExpense(null, { ...base, date: `${year - 1}-12-31`, amount: 99 });
  assert.equal(spentIn(), 10);
  assert.equal(spentIn(String(year - 1)), 99);
});

test('the list is newest date first, the same date in stored order', () => {
  const a = saveExpense(null, { ...base, date: '2025-01-02', payee: 'A' });
  const b = saveExpense(null, { ...base, date: '2025-03-01', payee: 'B' });
  const c = saveExpense(null, { ...base, date: '2025-01-02', payee: 'C' });
  assert.deepEqual(expensesByDate().map((e) => e.payee), ['B', 'A', 'C']);
  assert.deepEqual(db.expenses, [a, b, c]);
});

test('categories: expense and cost-of-goods accounts and plain assets, not money or special accounts', () => {
  const ids = categoryOpts().map(([id]) => id);
  for (const id of ['6100', '6850', '5000', '5200', '1300', '1500']) assert.ok(ids.includes(id), id);
  for (const id of ['1000', '1020', '1100', '1200', '2100', '3000', '4000']) assert.ok(!ids.includes(id), id);
});
