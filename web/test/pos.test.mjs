import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, item, setDb, seed, upgrade, uid } from '../src/core/books.js';
import { invStatus, invTotals, voidInvoice, createInvoice } from '../src/sales/invoices.js';
import {
  VOIDED_EDIT, addCustomLine, addItemLine, commitCart, dropBlankLines, editCart, newCart, stockShort,
} from '../src/sales/pos-logic.js';

const D = '2025-03-10';
let pen, widget, fee;

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
  Object.assign(db.company, { taxRate: 8.25, terms: 15 });
  const mk = (o) => ({ id: uid(), sku: '', desc: '', cost: 0, qty: 0, track: false, reorder: 0, taxable: true, ...o });
  pen = mk({ name: 'Pen', type: 'product', price: 19.99, incomeAcct: '4200', desc: 'Blue ink' });
  widget = mk({ name: 'Widget', type: 'product', price: 10, incomeAcct: '4200', track: true, qty: 2, cost: 4, taxable: false });
  fee = mk({ name: 'Setup fee', type: 'service', price: 0, incomeAcct: '4000' });
  db.items.push(pen, widget, fee);
});

const cartOf = (o = {}) => ({ ...newCart(), date: D, ...o });
// 3 × 19.99 taxed + 1 × 10.00 untaxed at 8.25 %: total 74.92.
const saleCart = (o) => {
  const c = cartOf(o);
  for (let i = 0; i < 3; i++) addItemLine(c, pen);
  addItemLine(c, widget);
  return c;
};
const entries = (t, id) => db.journal.filter((e) => e.src?.t === t && e.src.id === id);
const lineOf = (e, a) => e.lines.find((l) => l.a === a);
const snapshot = () => JSON.parse(JSON.stringify(db));
const balanced = () => db.journal.every((e) =>
  Math.round(e.lines.reduce((t, l) => t + l.d - l.c, 0) * 100) === 0);

test('a new cart takes today, the default terms and rate, Card into the cash account', () => {
  const c = newCart('c1');
  assert.deepEqual({ ...c, date: undefined }, {
    id: '', clientId: 'c1', date: undefined, terms: 15, lines: [], taxRate: 8.25, notes: '', repeat: '',
    payMethod: 'Card', payAcct: '1000',
  });
  assert.match(c.date, /^\d{4}-\d\d-\d\d$/);
});

test('tapping the same item three times gives one line of quantity 3, even after a price change', () => {
  const c = cartOf();
  addItemLine(c, pen);
  c.lines[0].price = 15;
  addItemLine(c, pen);
  addItemLine(c, pen);
  addItemLine(c, widget);
  assert.deepEqual(c.lines, [
    { itemId: pen.id, desc: 'Pen — Blue ink', qty: 3, price: 15, tax: true },
    { itemId: widget.id, desc: 'Widget', qty: 1, price: 10, tax: false },
  ]);
});

test('saving drops only lines with neither a description nor a price', () => {
  const c = cartOf();
  addCustomLine(c);
  assert.deepEqual(c.lines[0], { itemId: '', desc: '', qty: 1, price: 0, tax: true });
  c.lines.push(
    { itemId: '', desc: '   ', qty: 2, price: 0, tax: true },
    { itemId: '', desc: 'Labour', qty: 1, price: 0, tax: true },
    { itemId: '', desc: '', qty: 1, price: 5, tax: false },
  );
  dropBlankLines(c);
  assert.deepEqual(c.lines.map((l) => l.desc || l.price), ['Labour', 5]);
});

test('the stock question names tracked items sold beyond what is on hand', () => {
  const cases = [
    [[[widget, 3]], ['Widget']],
    [[[widget, 2]], []],
    [[[pen, 99]], []], // not tracked
  ];
  for (const [sold, names] of cases) {
    const c = cartOf({ lines: sold.map(([it, qty]) => ({ itemId: it.id, desc: it.name, qty, price: 1, tax: false })) });
    assert.deepEqual(stockShort(c), names);
  }
});

test('"Charge now" makes a paid sales receipt with its payment into the chosen account', () => {
  const inv = commitCart(saleCart({ payMethod: 'Cash', payAcct: '1010' }), true);
  assert.equal(inv.kind, 'receipt');
  assert.equal(inv.terms, 0);
  assert.equal(inv.due, D);
  assert.equal(invTotals(inv).total, 74.92);
  assert.equal(invStatus(inv, D), 'Paid');
  assert.equal(inv.payments.length, 1);
  assert.deepEqual({ ...inv.payments[0], id: 0 }, { id: 0, date: D, amount: 74.92, method: 'Cash', acct: '1010', ref: '' });
  const [pay] = entries('pay', inv.payments[0].id);
  assert.deepEqual(lineOf(pay, '1010'), { a: '1010', d: 74.92, c: 0 });
  assert.deepEqual(lineOf(pay, '1100'), { a: '1100', d: 0, c: 74.92 });
  const [sale, cost] = entries('inv', inv.id);
  assert.deepEqual(lineOf(sale, '1100'), { a: '1100', d: 74.92, c: 0 });
  assert.deepEqual(lineOf(sale, '4200'), { a: '4200', d: 0, c: 69.97 });
  assert.deepEqual(lineOf(sale, '2200'), { a: '2200', d: 0, c: 4.95 });
  assert.deepEqual(lineOf(cost, '5000'), { a: '5000', d: 4, c: 0 });
  assert.equal(item(widget.id).qty, 1);
  assert.ok(balanced());
});

test('"Charge now" on a total of 0 makes a receipt without a payment', () => {
  const c = cartOf();
  addItemLine(c, fee);
  c.lines[0].desc = 'Courtesy visit';
  const inv = commitCart(c, true);
  assert.equal(inv.kind, 'receipt');
  assert.deepEqual(inv.payments, []);
  assert.equal(invStatus(inv, D), 'Paid');
  assert.equal(db.journal.length, 0);
});

test('"Save as invoice" bills the customer on the cart terms, unpaid', () => {
  const inv = commitCart(saleCart({ clientId: 'c9', terms: 30, notes: 'Thanks' }), false);
  assert.deepEqual([inv.kind, inv.terms, inv.due, inv.clientId, inv.notes, inv.num], ['invoice', 30, '2025-04-09', 'c9', 'Thanks', 'INV-1001']);
  assert.deepEqual(inv.payments, []);
  assert.equal(invStatus(inv, D), 'Open');
  assert.equal(db.company.nextInv, 1002);
});

test('a repeat starts a schedule one period on, with the cart terms even when paid now', () => {
  const c = saleCart({ date: '2025-01-31', repeat: 'monthly', terms: 10, notes: 'Plan' });
  const inv = commitCart(c, true);
  assert.equal(db.recurring.length, 1);
  const s = db.recurring[0];
  assert.deepEqual({ ...s, id: 0 }, {
    id: 0, clientId: '', taxRate: 8.25, notes: 'Plan', terms: 10, freq: 'monthly', next: '2025-02-28', active: true,
    lines: inv.lines.map(({ itemId, desc, qty, price, tax }) => ({ itemId, desc, qty, price, tax })),
  });
  assert.ok(!('stocked' in s.lines[1]), 'schedule lines carry no stock flag');
});

test('editing replaces content and postings; number, kind and payments stay', () => {
  const inv = commitCart(saleCart(), true);
  const oldSale = entries('inv', inv.id)[0].id;
  const c = editCart(inv);
  assert.deepEqual([c.id, c.repeat, c.lines.length], [inv.id, '', 2]);
  c.clientId = 'c2';
  c.lines[1].qty = 2; // two widgets instead of one
  c.terms = 7;
  const again = commitCart(c, false);
  assert.equal(again, db.invoices.find((x) => x.id === inv.id));
  assert.deepEqual([again.num, again.kind, again.clientId, again.terms, again.due], ['INV-1001', 'receipt', 'c2', 7, '2025-03-17']);
  assert.equal(again.payments.length, 1);
  assert.equal(invTotals(again).due, 10);
  const sale = entries('inv', inv.id);
  assert.equal(sale.length, 2);
  assert.notEqual(sale[0].id, oldSale);
  assert.deepEqual(lineOf(sale[0], '1100'), { a: '1100', d: 84.92, c: 0 });
  assert.deepEqual(lineOf(sale[1], '1200'), { a: '1200', d: 0, c: 8 });
  assert.equal(item(widget.id).qty, 0);
  assert.equal(db.journal.length, 3);
  assert.ok(balanced());
});

test('an invoice voided while loaded for editing is never posted again', () => {
  const inv = commitCart(saleCart(), false);
  const c = editCart(inv);
  voidInvoice(inv);
  const before = snapshot();
  assert.throws(() => commitCart(c, false), { message: VOIDED_EDIT });
  assert.deepEqual(db, before);
  assert.equal(db.journal.length, 0);
});

test('a refused posting leaves the books exactly as before', async (t) => {
  const refusals = [
    ['a date before the start date', () => { db.importStart = '2025-04-01'; }, saleCart({ repeat: 'weekly' }), true],
    ['a deleted deposit account', () => {}, saleCart({ payAcct: 'gone', repeat: 'monthly' }), true],
  ];
  for (const [name, arrange, c, paid] of refusals) {
    await t.test(name, () => {
      arrange();
      const before = snapshot();
      assert.throws(() => commitCart(c, paid));
      assert.deepEqual(db, before);
    });
  }
});

test('a refused edit keeps the invoice, its postings and stock as they were', () => {
  const inv = createInvoice({ date: D, lines: saleCart().lines, taxRate: 8.25 });
  db.importStart = '2025-03-01';
  const c = editCart(inv);
  c.date = '2025-02-01';
  c.lines[1].qty = 5;
  const before = snapshot();
  assert.throws(() => commitCart(c, false), /before your start date/);
  assert.deepEqual(db, before);
});
