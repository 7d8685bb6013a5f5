import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, item, latest, seed, setDb, upgrade } from '../src/core/books.js';
import { balances } from '../src/core/ledger.js';
import { addPayment, createInvoice, invStatus, invTotals, voidInvoice } from '../src/sales/invoices.js';
import {
  applyCredit, applyCustomerCredit, clientCredit, createCredit, creditTotals, payWithCredit, refundCredit, returnSale, returnable,
  unapplyCredit, voidCredit,
} from '../src/sales/credits.js';

const now = (list, r) => latest(list, r);
const bal = (id) => Math.round((balances()[id] || 0) * 100) / 100;

// A set-up book: a tracked widget (10 on hand at 4.00), a service, one customer; sales tax 8%.
function fresh() {
  const d = upgrade(seed());
  d.setup = true;
  d.company.taxRate = 8;
  d.clients = [{ id: 'c1', name: 'Acme', sites: [] }, { id: 'c2', name: 'Birch', sites: [] }];
  d.items = [
    { id: 'w', name: 'Widget', type: 'product', price: 20, cost: 4, qty: 10, track: true, incomeAcct: '4200', taxable: true },
    { id: 's', name: 'Repair', type: 'service', price: 50, cost: 0, qty: 0, track: false, incomeAcct: '4000', taxable: false },
  ];
  setDb(d);
  return d;
}

const W = (qty) => ({ itemId: 'w', desc: 'Widget', qty, price: 20, tax: true });
const S = (qty) => ({ itemId: 's', desc: 'Repair', qty, price: 50, tax: false });

/** A card sale paid in full on its date: a sales receipt. */
function cardSale(lines, date = '2026-03-02', clientId = 'c1') {
  const inv = createInvoice({ clientId, date, terms: 0, lines, taxRate: db.company.taxRate, kind: 'receipt' });
  addPayment(inv, { date, amount: invTotals(inv).total, method: 'Card', acct: '1000' });
  return now('invoices', inv);
}

function assertBalanced() {
  for (const e of db.journal) {
    const d = e.lines.reduce((t, l) => t + l.d, 0);
    const c = e.lines.reduce((t, l) => t + l.c, 0);
    assert.ok(Math.abs(d - c) < 0.005, `${e.memo} is out of balance`);
  }
}

test('a return at the register: restocked at the sale cost, refunded by card at the sale rate', () => {
  fresh();
  const sale = cardSale([W(3), S(1)]);
  // The widget's cost moves after the sale, and the tax rate too: neither may touch the return.
  item('w') && db.items.splice(0, 1, Object.freeze({ ...item('w'), cost: 6, qty: 7 }));
  db.company.taxRate = 10;
  const cashBefore = bal('1000');
  const { memo, refund, applied } = returnSale(sale, [{ line: 0, qty: 2 }], { date: '2026-03-05' });
  assert.equal(memo.kind, 'return');
  assert.equal(memo.taxRate, 8);
  assert.deepEqual({ ...creditTotals(memo) }, { sub: 40, taxable: 40, tax: 3.2, total: 43.2, applied: 0, refunded: 43.2, left: 0 });
  assert.equal(applied, 0);
  assert.deepEqual([refund.method, refund.acct, refund.amount], ['Card', '1000', 43.2]);
  assert.equal(bal('1000'), Math.round((cashBefore - 43.2) * 100) / 100);
  // 7 at 6.00 and 2 back at 4.00: 9 at 5.5556.
  assert.deepEqual([item('w').qty, item('w').cost], [9, 5.5556]);
  assert.equal(bal('1200'), -12 + 8, 'inventory takes back 2 × 4.00 of the 3 × 4.00 sold');
  assert.equal(bal('5000'), 12 - 8, 'cost of goods sold keeps only the widget not returned');
  assert.equal(bal('2200'), -1.6, 'tax owed on the one widget kept (a credit balance)');
  assert.equal(bal('1100'), 0);
  assert.equal(db.stock.at(-1).kind, 'Returned');
  assertBalanced();
  assert.deepEqual(returnable(now('invoices', sale)).map((r) => r.left), [1, 1]);
});

test('returns refused, nothing changed', () => {
  fresh();
  const sale = cardSale([W(3)]);
  returnSale(sale, [{ line: 0, qty: 2 }], { date: '2026-03-03' });
  const before = JSON.stringify(db);
  const cases = [
    [[{ line: 0, qty: 2 }], /at most 1 of Widget: 3 sold, 2 already returned/],
    [[{ line: 0, qty: -1 }], /more than zero/],
    [[], /Choose at least one/],
    [[{ line: 4, qty: 1 }], /more than zero/],
  ];
  for (const [picks, msg] of cases) assert.throws(() => returnSale(sale, picks, { date: '2026-03-04' }), msg);
  assert.throws(() => returnSale(sale, [{ line: 0, qty: 1 }], { date: '2026-03-01' }), /before the sale/);
  assert.equal(JSON.stringify(db), before);
});

test('a return on an unpaid invoice takes the balance down first; a damaged item is written off', () => {
  fresh();
  const inv = createInvoice({ clientId: 'c1', date: '2026-03-02', terms: 30, lines: [W(2)], taxRate: 8 });
  addPayment(inv, { date: '2026-03-03', amount: 10, method: 'Check', acct: '1000' });
  const { memo, refund, applied } = returnSale(inv, [{ line: 0, qty: 2, back: 'damaged' }], { date: '2026-03-04' });
  // 43.20 back: 33.20 still owed is cleared, the 10.00 paid goes back by check.
  assert.equal(applied, 33.2);
  assert.deepEqual([refund.amount, refund.method], [10, 'Check']);
  assert.equal(invStatus(now('invoices', inv), '2026-03-04'), 'Paid');
  assert.equal(creditTotals(memo).left, 0);
  assert.equal(item('w').qty, 8, 'a damaged item does not come back into stock');
  assert.equal(bal('6850'), 8, 'its cost goes to Inventory Adjustments');
  assert.equal(bal('5000'), 0);
  assertBalanced();
});

test('a credit memo applied to two invoices, unapplied, refunded and voided', () => {
  fresh();
  const a = createInvoice({ clientId: 'c1', date: '2026-01-10', terms: 30, lines: [S(1)], taxRate: 0 });
  const b = createInvoice({ clientId: 'c1', date: '2026-01-20', terms: 30, lines: [S(2)], taxRate: 0 });
  const other = createInvoice({ clientId: 'c2', date: '2026-01-20', terms: 30, lines: [S(1)], taxRate: 0 });
  const memo = createCredit({ clientId: 'c1', date: '2026-02-01', lines: [{ ...S(1), price: 120 }], taxRate: 0 });
  assert.equal(bal('1100'), 200 - 120, 'the memo takes its total off receivables at once');
  assert.equal(clientCredit('c1'), 120);
  const before = JSON.stringify(db);
  const refused = [
    [[{ invoiceId: a.id, amount: 60 }], /more than the \$50\.00 balance of INV-1001/],
    [[{ invoiceId: a.id, amount: 50 }, { invoiceId: b.id, amount: 80 }], /\$130\.00, more than the \$120\.00 credit left/],
    [[{ invoiceId: other.id, amount: 10 }], /another customer/],
    [[{ invoiceId: a.id, amount: -5 }], /negative/],
    [[{ invoiceId: a.id, amount: 0 }], /Enter an amount/],
  ];
  for (const [parts, msg] of refused) assert.throws(() => applyCredit(memo, parts, '2026-02-02'), msg);
  assert.equal(JSON.stringify(db), before);

  applyCredit(memo, [{ invoiceId: a.id, amount: 50 }, { invoiceId: b.id, amount: 40 }], '2026-02-02');
  assert.deepEqual([invTotals(now('invoices', a)).due, invTotals(now('invoices', b)).due], [0, 60]);
  assert.equal(invStatus(now('invoices', b), '2026-02-02'), 'Partial');
  assert.equal(clientCredit('c1'), 30);
  assert.equal(bal('1100'), 80, 'applying posts nothing');

  assert.throws(() => refundCredit(memo, { date: '2026-02-03', amount: 31, method: 'Cash', acct: '1010' }), /\$30\.00 credit left/);
  refundCredit(memo, { date: '2026-02-03', amount: 30, method: 'Cash', acct: '1010' });
  assert.deepEqual([bal('1010'), bal('1100'), clientCredit('c1')], [-30, 110, 0]);

  assert.throws(() => voidInvoice(now('invoices', a)), /\$50\.00 of credit applied\. Unapply it first/);
  unapplyCredit(now('invoices', a), now('invoices', a).credits[0].id);
  assert.equal(clientCredit('c1'), 50);
  voidInvoice(now('invoices', b), { unapply: true });
  assert.equal(clientCredit('c1'), 90);

  voidCredit(memo);
  assert.equal(clientCredit('c1'), 0);
  assert.deepEqual([bal('1010'), bal('1100')], [0, 50 + 50], 'the refund is reversed with the memo; invoice a and the other stay owed');
  assertBalanced();
});

test('customer credit is taken oldest memo first, never past what the customer has', () => {
  fresh();
  const inv = createInvoice({ clientId: 'c1', date: '2026-01-10', terms: 30, lines: [S(2)], taxRate: 0 });
  const m1 = createCredit({ clientId: 'c1', date: '2026-01-02', lines: [{ ...S(1), price: 30 }], taxRate: 0 });
  const m2 = createCredit({ clientId: 'c1', date: '2026-01-05', lines: [{ ...S(1), price: 30 }], taxRate: 0 });
  assert.throws(() => applyCustomerCredit(inv, 61), /more than the \$60\.00 credit/);
  applyCustomerCredit(inv, 45, '2026-01-12');
  assert.deepEqual([creditTotals(now('credits', m1)).left, creditTotals(now('credits', m2)).left], [0, 15]);
  assert.equal(invTotals(now('invoices', inv)).due, 55);
});

test('a memo refund is never more than was paid on its sale', () => {
  fresh();
  const inv = createInvoice({ clientId: 'c1', date: '2026-01-10', terms: 30, lines: [S(2)], taxRate: 0 });
  addPayment(inv, { date: '2026-01-11', amount: 25, method: 'Cash', acct: '1010' });
  const memo = createCredit({ clientId: 'c1', date: '2026-01-12', lines: [S(1)], taxRate: 0, invoiceId: inv.id });
  assert.throws(() => refundCredit(memo, { date: '2026-01-12', amount: 30, method: 'Cash', acct: '1010' }), /\$25\.00 paid on INV-1001/);
  assert.throws(() => createCredit({ clientId: 'c1', date: '2026-01-12', lines: [] }), /at least one line/);
});

test('a memo for a sale credits each of its lines no more than was sold, counting earlier memos', () => {
  fresh();
  const sale = cardSale([W(3), S(1)]);
  createCredit({ clientId: 'c1', date: '2026-03-03', lines: [{ ...W(2), src: 0, back: 'stock' }], taxRate: 8, invoiceId: sale.id });
  const before = JSON.stringify(db);
  const cases = [
    [[{ ...W(2), src: 0 }], /at most 1 of Widget on INV-1001/],
    [[{ ...S(2), src: 1 }], /at most 1 of Repair/],
    [[{ ...S(1), src: 5 }], /at most 0 of Repair/],
  ];
  for (const [lines, msg] of cases) {
    assert.throws(() => createCredit({ clientId: 'c1', date: '2026-03-04', lines, taxRate: 8, invoiceId: sale.id }), msg);
  }
  assert.equal(JSON.stringify(db), before);
  // A line of no sale (a goodwill credit) is not bounded by it.
  createCredit({ clientId: 'c1', date: '2026-03-04', lines: [S(5)], taxRate: 0, invoiceId: sale.id });
});

test('a payment taken partly in credit: both or neither, never past the balance', () => {
  fresh();
  const inv = createInvoice({ clientId: 'c1', date: '2026-01-10', terms: 30, lines: [S(2)], taxRate: 0 });
  createCredit({ clientId: 'c1', date: '2026-01-02', lines: [{ ...S(1), price: 30 }], taxRate: 0 });
  const pay = { date: '2026-01-12', method: 'Cash', acct: '1010' };
  const before = JSON.stringify(db);
  const refused = [
    [{ credit: 30, amount: 70.01 }, /Credit and payment come to \$100\.01, more than the \$100\.00 balance/],
    [{ credit: 0, amount: 0 }, /Enter an amount/],
    [{ credit: -5, amount: 10 }, /negative/],
    [{ credit: 31, amount: 0 }, /more than the \$30\.00 credit this customer has/],
  ];
  for (const [v, msg] of refused) assert.throws(() => payWithCredit(inv, { ...pay, ...v }, 100), msg);
  assert.equal(JSON.stringify(db), before);

  payWithCredit(inv, { ...pay, credit: 30, amount: 0 }, 100);
  assert.deepEqual([invTotals(now('invoices', inv)).due, clientCredit('c1'), bal('1010')], [70, 0, 0], 'credit alone, no payment');
  payWithCredit(now('invoices', inv), { ...pay, credit: 0, amount: 70 }, 70);
  assert.equal(invStatus(now('invoices', inv), '2026-01-12'), 'Paid');
  assert.equal(bal('1010'), 70);
});

test('a return on a paid sale edited down since pays back only what it takes', () => {
  fresh();
  const sale = cardSale([W(3)]);
  // Paid 64.80 for three; edited to two, the sale now stands 21.60 overpaid.
  const edited = db.invoices.findIndex((x) => x.id === sale.id);
  db.invoices.splice(edited, 1, Object.freeze({ ...sale, lines: [{ ...sale.lines[0], qty: 2 }] }));
  const { refund, applied } = returnSale(now('invoices', sale), [{ line: 0, qty: 1 }], { date: '2026-03-04' });
  assert.deepEqual([applied, refund.amount], [0, 21.6]);
});
