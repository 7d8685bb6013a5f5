import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade } from '../src/core/books.js';
import { postQuick } from '../src/accounting/journal.js';
import { deleteExpense, saveExpense } from '../src/purchases/expenses.js';
import { addPayment, createInvoice, removePayment, voidInvoice } from '../src/sales/invoices.js';
import {
  beginCents, beginRefusal, discrepancies, figures, finishRecon, keepDraft, openRecords, reconsOf, undoLastRecon,
} from '../src/banking/recon.js';
import { rowState } from '../src/banking/register.js';

const NOW = '2025-02-03T10:00:00-08:00';
const spend = (date, amount, payee = 'Shop') => saveExpense(null, { date, amount, payee, acct: '6200', paidFrom: '1000' });
const keys = (acctId) => openRecords(acctId).map((r) => r.key);

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('the figures stay in whole cents over thousands of ticks', () => {
  const records = Array.from({ length: 3000 }, (_, i) => ({ key: `k${i}`, cents: i % 2 ? 10 : -20 }));
  const ticks = new Set(records.map((r) => r.key));
  const f = figures({ begin: 1, records, ticks, endCents: -14999, charge: 0.1, interest: 0.3 });
  assert.deepEqual(f, { begin: 1, inCents: 15030, outCents: 30010, cleared: -14979, ending: -14999, difference: -20 });
});

test('a month reconciled to zero, the next begins where it ended, and a difference is posted with its reason', () => {
  postQuick('contrib', { date: '2025-01-02', amount: 1000, acct: '1000' });
  spend('2025-01-10', 40);
  spend('2025-01-20', 25.5);
  spend('2025-02-05', 10);
  assert.equal(beginCents('1000'), 0, 'the first begins before the earliest uncleared record');
  const jan = { end: '2025-01-31', ending: 934.5, ticks: keys('1000').slice(0, 3) };
  const r1 = finishRecon('1000', jan, '', NOW);
  assert.deepEqual([r1.begin, r1.ending, r1.adj, r1.cleared.length], [0, 934.5, null, 3]);
  assert.equal(rowState('1000', r1.cleared[0].key), 'reconciled');
  assert.equal(beginCents('1000'), 93450);
  assert.deepEqual(keys('1000').length, 1);

  assert.match(beginRefusal('1000', '2025-01-15', '1'), /before the last reconciliation/);
  assert.match(beginRefusal('1000', '2025-02-28', 'abc'), /as a number/);
  const feb = { end: '2025-02-28', ending: 920, ticks: keys('1000'), charge: { amount: 2, date: '2025-02-28', acct: '6300' } };
  assert.throws(() => finishRecon('1000', feb, ' ', NOW), /reason/);
  assert.equal(reconsOf('1000').length, 1, 'a refused finish changes nothing');
  const r2 = finishRecon('1000', feb, 'Bank error, asked them', NOW);
  assert.equal(r2.adj.amount, -2.5);
  const disc = db.accounts.find((a) => a.name === 'Reconciliation Discrepancies');
  assert.equal(disc.type, 'expense');
  assert.ok(db.journal.some((e) => e.lines.some((l) => l.a === disc.id && l.d === 2.5)));

  const before = db.journal.length;
  undoLastRecon('1000');
  assert.equal(db.journal.length, before - 2, 'its service charge and adjustment go with it');
  undoLastRecon('1000');
  assert.equal(reconsOf('1000').length, 0);
  assert.equal(keys('1000').length, 4);
  assert.equal(db.accounts.filter((a) => a.name === 'Reconciliation Discrepancies').length, 1);
});

test('records changed after they were reconciled are listed with their effect on the beginning balance', () => {
  postQuick('contrib', { date: '2025-01-02', amount: 1000, acct: '1000' });
  const e1 = spend('2025-01-10', 40);
  const e2 = spend('2025-01-11', 60);
  const inv = createInvoice({ clientId: '', date: '2025-01-05', terms: 0, lines: [{ desc: 'x', qty: 1, price: 100 }] });
  const pay = addPayment(inv, { date: '2025-01-12', amount: 100, method: 'Cash', acct: '1000' });
  const inv2 = createInvoice({ clientId: '', date: '2025-01-06', terms: 0, lines: [{ desc: 'y', qty: 1, price: 30 }] });
  addPayment(inv2, { date: '2025-01-13', amount: 30, method: 'Cash', acct: '1000' });
  finishRecon('1000', { end: '2025-01-31', ending: 1030, ticks: keys('1000') }, '', NOW);
  assert.deepEqual(discrepancies('1000'), []);
  saveExpense(e1, { ...e1, amount: 45 });
  deleteExpense(db.expenses.find((e) => e.id === e2.id));
  removePayment(db.invoices[0], pay.id);
  voidInvoice(db.invoices[1]);
  const found = discrepancies('1000').map((d) => [d.key.split(':')[0], d.was.amount, d.now?.amount ?? null, d.effect]);
  assert.deepEqual(found, [['exp', -40, -45, -500], ['exp', -60, null, 6000], ['pay', 100, null, -10000], ['pay', 30, null, -3000]]);
});

test('work kept for later survives, and a draft changed in another window is not written over', () => {
  spend('2025-01-10', 40);
  const d = keepDraft('1000', { end: '2025-01-31', ending: -40, ticks: keys('1000') });
  assert.equal(d.stamp, 1);
  keepDraft('1000', { end: '2025-01-31', ending: -40, ticks: [] }, 1);
  assert.throws(() => keepDraft('1000', { end: '2025-01-31', ending: -40, ticks: [] }, 1), /another window/);
  assert.equal(db.reconDrafts.length, 1);
});

test('the first reconciliation begins from the opening balance brought over, and keeps it as reconciled', () => {
  db.journal.push({ id: 'o1', date: '2024-12-31', memo: 'Opening balances', ref: '', src: { t: 'open', id: 'b1' },
    lines: [{ a: '1000', d: 5000, c: 0 }, { a: '3000', d: 0, c: 5000 }] });
  spend('2025-01-10', 40);
  assert.equal(beginCents('1000'), 500000);
  assert.deepEqual(keys('1000'), [`exp:${db.expenses[0].id}`]);
  const r = finishRecon('1000', { end: '2025-01-31', ending: 4960, ticks: keys('1000') }, '', NOW);
  assert.deepEqual([r.begin, r.carried.map((c) => c.key), r.cleared.length], [5000, ['open:b1'], 1]);
  assert.equal(rowState('1000', 'open:b1'), 'reconciled');
});
