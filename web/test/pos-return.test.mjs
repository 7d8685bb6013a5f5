import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, latest, seed, setDb, upgrade } from '../src/core/books.js';
import { addPayment, createInvoice, invTotals } from '../src/sales/invoices.js';
import { createCredit, creditTotals, refundCredit, returnSale } from '../src/sales/credits.js';
import { returnLines, returnPreview } from '../src/sales/pos-return-logic.js';

// A tracked, taxed widget at 20.00 and an untaxed repair at 50.00; sales tax 8%.
function fresh() {
  const d = upgrade(seed());
  d.setup = true;
  d.company.taxRate = 8;
  d.clients = [{ id: 'c1', name: 'Acme', sites: [] }];
  d.items = [
    { id: 'w', name: 'Widget', type: 'product', price: 20, cost: 4, qty: 10, track: true, incomeAcct: '4200', taxable: true },
    { id: 's', name: 'Repair', type: 'service', price: 50, cost: 0, qty: 0, track: false, incomeAcct: '4000', taxable: false },
  ];
  setDb(d);
}

const W = (qty) => ({ itemId: 'w', desc: 'Widget', qty, price: 20, tax: true });
const S = (qty) => ({ itemId: 's', desc: 'Repair', qty, price: 50, tax: false });
const DAY = '2026-03-02';

// A sale of the lines with `paid` received on it by `method` into `acct` (nothing when 0).
function sale(lines, paid, method = 'Card', acct = '1000') {
  const inv = createInvoice({ clientId: 'c1', date: DAY, terms: 30, lines, taxRate: db.company.taxRate });
  if (paid) addPayment(inv, { date: DAY, amount: paid === 'all' ? invTotals(inv).total : paid, method, acct });
  return latest('invoices', inv);
}

// Each case: a sale (made on fresh books), what happens to it before the return, and the picks.
// The sale of 3 widgets and a repair comes to 60 + 4.80 tax + 50 = 114.80.
const CASES = [
  ['paid in full by card: all of it back to the card', () => sale([W(3), S(1)], 'all'), [{ line: 0, qty: 2 }]],
  ['paid in cash into cash on hand: back the same way', () => sale([W(3), S(1)], 'all', 'Cash', '1010'), [{ line: 0, qty: 1 }, { line: 1, qty: 1 }]],
  ['unpaid: all of it off the balance', () => sale([W(3), S(1)], 0), [{ line: 0, qty: 3 }]],
  ['partly paid, a return under the balance: off the balance only', () => sale([W(3), S(1)], 30), [{ line: 0, qty: 1 }]],
  ['partly paid, a return over the balance: the balance first, then the card', () => sale([W(3), S(1)], 100), [{ line: 1, qty: 1 }, { line: 0, qty: 1 }]],
  ['most of the payment already refunded: the rest stays as credit', () => {
    const inv = sale([W(3), S(1)], 'all');
    const memo = createCredit({ clientId: 'c1', date: DAY, taxRate: 0, invoiceId: inv.id, lines: [{ desc: 'Goodwill', qty: 1, price: 90, tax: false }] });
    refundCredit(memo, { date: DAY, amount: 90, method: 'Card', acct: '1000' });
    return latest('invoices', inv);
  }, [{ line: 0, qty: 2 }]],
  ['the rate changed after the sale: the sale\'s rate', () => {
    const inv = sale([W(3)], 'all');
    db.company.taxRate = 10;
    return inv;
  }, [{ line: 0, qty: 1 }]],
  ['a quarter of a unit', () => sale([W(3)], 'all'), [{ line: 0, qty: 0.25 }]],
];

for (const [name, make, picks] of CASES) {
  test(`the refund shown before a return is what the return books: ${name}`, () => {
    fresh();
    const inv = make();
    const shown = returnPreview(inv)(picks);
    const { memo, refund, applied } = returnSale(inv, picks, { date: DAY });
    const t = creditTotals(memo);
    assert.deepEqual([shown.sub, shown.tax, shown.total], [t.sub, t.tax, t.total], 'sums');
    assert.equal(shown.applied, applied, 'off the balance');
    assert.equal(shown.refund, refund?.amount ?? 0, 'refunded');
    assert.equal(shown.kept, t.left, 'left as credit');
    if (refund) assert.deepEqual([shown.pay.method, shown.pay.acct], [refund.method, refund.acct]);
    assert.ok(shown.total > 0 && Math.abs(shown.applied + shown.refund + shown.kept - shown.total) < 0.005, 'every cent goes somewhere');
  });
}

test('quantities left at 0 count for nothing, and a line returned in full is no longer offered', () => {
  fresh();
  const inv = sale([W(3), S(1)], 'all');
  assert.equal(returnPreview(inv)([{ line: 0, qty: 0 }, { line: 1, qty: '' }]).total, 0);
  returnSale(inv, [{ line: 1, qty: 1 }, { line: 0, qty: 1 }], { date: DAY });
  assert.deepEqual(returnLines(latest('invoices', inv)).map((r) => [r.line, r.sold, r.returned, r.left]), [[0, 3, 1, 2]]);
});
