import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { change, db, setDb, seed, upgrade } from '../src/core/books.js';
import { saveClient } from '../src/sales/customers.js';
import { addPayment, createInvoice } from '../src/sales/invoices.js';
import { saveExpense } from '../src/purchases/expenses.js';
import { createCredit, refundCredit } from '../src/sales/credits.js';
import { postManual } from '../src/accounting/journal.js';
import { registerRows, rowPayee, rowSource, searchTexts } from '../src/banking/register.js';

let client;
let inv;
beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
  client = saveClient('', { name: 'Baker Bros', contact: '', phone: '', email: '', address: '', notes: '' });
  inv = createInvoice({ clientId: client.id, date: '2025-01-03', terms: 15, lines: [{ desc: 'Work', qty: 1, price: 300 }] });
  addPayment(inv, { date: '2025-01-09', amount: 300, method: 'ACH', acct: '1000', ref: '' });
  saveExpense(null, { date: '2025-01-05', amount: 40.5, payee: 'Shell', acct: '6650', paidFrom: '1000', memo: 'Van' });
});

test('the search looks in each row’s payee, memo and amount, in lower case, row for row', () => {
  const rows = registerRows('1000');
  const texts = searchTexts('1000');
  assert.equal(texts.length, rows.length);
  assert.match(texts[rows.findIndex((r) => r.key.startsWith('exp:'))], /^shell .*van.* 40\.50$/);
  assert.match(texts[rows.findIndex((r) => r.key.startsWith('pay:'))], /^baker bros .* 300\.00$/);
  assert.equal(searchTexts('1000'), texts, 'kept while nothing changes');
});

test('the search finds a customer under a new name, and a new row, as soon as the books change', () => {
  searchTexts('1000');
  change('clients', client, { name: 'Baker Brothers Bakery' });
  assert.ok(searchTexts('1000').some((t) => t.startsWith('baker brothers bakery')));
  saveExpense(null, { date: '2025-01-06', amount: 12, payee: 'Staples', acct: '6200', paidFrom: '1000', memo: '' });
  assert.ok(searchTexts('1000').some((t) => t.startsWith('staples')));
});

test('an invoice and a payment of it are both named, whichever the register reads first', () => {
  const pay = registerRows('1000').find((r) => r.key.startsWith('pay:'));
  const invEntry = db.journal.find((e) => e.src?.t === 'inv' && e.src.id === inv.id);
  assert.equal(rowSource(pay).label, `Invoice ${inv.num}`);
  assert.equal(rowSource({ entry: invEntry }).label, `Invoice ${inv.num}`);
});

test('an entry makes one row per register account it touches, its lines on that account summed, and none where they net to nothing', () => {
  postManual('2025-01-12', 'Two deposits, one fee', [
    { a: '1000', d: 100, c: 0 }, { a: '1000', d: 0, c: 30 }, { a: '2100', d: 20, c: 0 }, { a: '2100', d: 0, c: 20 },
    { a: '4900', d: 0, c: 70 },
  ]);
  const row = registerRows('1000').find((r) => r.entry.memo === 'Two deposits, one fee');
  assert.equal(row.cents, 7000);
  assert.ok(!registerRows('2100').some((r) => r.entry.memo === 'Two deposits, one fee'));
});

test('a credit memo and its refund link to the memo, the customer their payee', () => {
  const memo = createCredit({ clientId: client.id, date: '2025-01-10', lines: [{ desc: 'Goodwill', qty: 1, price: 25 }] });
  const refund = refundCredit(memo, { date: '2025-01-11', amount: 25, method: 'Check', acct: '1000' });
  const row = registerRows('1000').find((r) => r.key === `cmr:${refund.id}`);
  const memoRow = { entry: db.journal.find((e) => e.src?.t === 'cm' && e.src.id === memo.id) };
  assert.deepEqual(rowSource(row), { act: 'showCredit', id: memo.id, label: `Refund ${memo.num}` });
  assert.deepEqual(rowSource(memoRow), { act: 'showCredit', id: memo.id, label: `Credit memo ${memo.num}` });
  assert.deepEqual([rowPayee(row), rowPayee(memoRow)], ['Baker Bros', 'Baker Bros']);
});
