import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addDays, db, r2, seed, setDb, upgrade } from '../src/core/books.js';
import {
  activityOf, agingOn, balanceOn, buildStatement, statementCustomers, statementIndex, statementsCsv,
} from '../src/sales/statements.js';
import { statementDoc, statementsDoc } from '../src/sales/statement-doc.js';
import { workedBook } from './fixtures/worked-book.mjs';

// Documents written straight into the books, as the selling screens leave them: statements read
// the lists only, never the ledger.
let n = 0;
const line = (price) => ({ itemId: '', desc: 'Work', qty: 1, price, tax: false });
const pay = (date, amount) => ({ id: `p${++n}`, date, amount, method: 'Check', acct: '1000', ref: '' });
function inv(num, clientId, date, price, { due = addDays(date, 30), payments = [], credits = [], ...rest } = {}) {
  return { id: `i${++n}`, num, clientId, date, terms: 30, due, lines: [line(price)], taxRate: 0, payments,
    credits, void: false, ...rest };
}
function memo(num, clientId, date, price, { refunds = [], ...rest } = {}) {
  return { id: `m${++n}`, num, clientId, date, lines: [{ ...line(price), back: '', cost: 0, src: '' }], taxRate: 0,
    notes: '', invoiceId: '', kind: 'credit', refunds, void: false, ...rest };
}
const applied = (m, date, amount) => ({ id: `a${++n}`, memo: m.id, date, amount });

function book(clients, invoices, credits = []) {
  const d = upgrade(seed());
  d.setup = true;
  d.company.name = 'Test Shop';
  d.clients = clients.map(([id, name]) => ({ id, name, sites: [] }));
  d.invoices = invoices;
  d.credits = credits;
  setDb(d);
}

// Acme: an old invoice part paid before the period, a memo, refunded in part, and applied in part
// to a new invoice; a payment after the period's end.
function acmeBook() {
  const m = memo('CM-1', 'c1', '2025-03-05', 50, { refunds: [pay('2025-03-20', 10)] });
  book([['c1', 'Acme']], [
    inv('INV-1', 'c1', '2025-01-10', 200, { payments: [pay('2025-02-01', 80), pay('2025-04-02', 120)] }),
    inv('INV-2', 'c1', '2025-03-05', 300, { payments: [pay('2025-03-05', 100)], credits: [applied(m, '2025-03-10', 25)] }),
    inv('INV-3', 'c1', '2025-03-12', 40, { void: true }),
  ], [m, memo('CM-2', 'c1', '2025-03-15', 5, { void: true })]);
  return m;
}
const PERIOD = { from: '2025-03-01', to: '2025-03-31' };

test('balance forward: the balance before the period, then each charge and credit in order with its running balance', () => {
  acmeBook();
  const s = buildStatement('c1', { ...PERIOD, form: 'balance' });
  assert.deepEqual(s.rows.map((r) => [r[0], r[2], r[3], r[4], r[5]]), [
    ['2025-03-01', 'Balance forward', '', '', 120],
    // Same day: the invoice, then the memo, then the payment.
    ['2025-03-05', 'Invoice INV-2', 300, '', 420],
    ['2025-03-05', 'Credit memo CM-1', '', 50, 370],
    ['2025-03-05', 'Payment on INV-2 (Check)', '', 100, 270],
    ['2025-03-20', 'Refund of CM-1 (Check)', 10, '', 280],
  ]);
  assert.deepEqual(s.foot, [['', '', 'Closing balance', '', '', 280]]);
  assert.equal(s.due, 280);
  assert.equal(balanceOn('c1', '2025-03-31'), 280, 'the April payment is not in it');
});

test('open items: what is still open at the end, credit left as a negative, and the total is the balance', () => {
  acmeBook();
  const s = buildStatement('c1', { ...PERIOD, form: 'open' });
  assert.deepEqual(s.rows, [
    ['2025-01-10', 'INV-1', '2025-02-09', 200, 80, 120],
    ['2025-03-05', 'INV-2', '2025-04-04', 300, 125, 175],
    ['2025-03-05', 'CM-1', '', -50, -35, -15],
  ]);
  assert.deepEqual(s.foot, [['', '', '', '', 'Balance due', 280]]);
  // After the April payment the first invoice is settled and drops off.
  assert.deepEqual(buildStatement('c1', { from: '2025-04-01', to: '2025-04-30', form: 'open' }).rows.map((r) => r[1]),
    ['INV-2', 'CM-1']);
});

test('transactions: charges and credits in two columns, applied credit as a line without an amount, totals and net', () => {
  acmeBook();
  const s = buildStatement('c1', { ...PERIOD, form: 'activity' });
  assert.deepEqual(s.rows.map((r) => r.slice(2)), [
    ['Invoice INV-2', 300, ''],
    ['Credit memo CM-1', '', 50],
    ['Payment on INV-2 (Check)', '', 100],
    ['CM-1 applied to INV-2', '', ''],
    ['Refund of CM-1 (Check)', 10, ''],
  ]);
  assert.deepEqual(s.foot, [['', '', 'Totals', 310, 150], ['', '', 'Net change', 160, '']]);
  assert.equal(r2(balanceOn('c1', '2025-02-28') + 160), s.due);
});

test('aging: an invoice falls in the column of its days past due, a day due being Current', () => {
  const to = '2025-06-30';
  const cases = [[-5, 0], [0, 0], [1, 1], [30, 1], [31, 2], [60, 2], [61, 3], [90, 3], [91, 4], [400, 4]];
  book([['c1', 'Acme']], cases.map(([late]) => inv('INV-4', 'c1', '2025-01-01', 10, { due: addDays(to, -late) })));
  const idx = statementIndex();
  const buckets = [0, 0, 0, 0, 0];
  for (const [, b] of cases) buckets[b] += 10;
  assert.deepEqual(agingOn('c1', to, idx), { buckets, total: 100 });
  for (const [late, b] of cases) {
    book([['c1', 'Acme']], [inv('INV-5', 'c1', '2025-01-01', 10, { due: addDays(to, -late) })]);
    assert.equal(agingOn('c1', to).buckets.indexOf(10), b, `${late} days past due`);
  }
});

test('aging: credit applied and refunded by the day comes off, what a memo has left sits in Current as a negative', () => {
  const m = acmeBook();
  const cases = [
    // day, buckets, memo left
    ['2025-03-04', [0, 120, 0, 0, 0], null],
    ['2025-03-05', [150, 120, 0, 0, 0], 50],
    ['2025-03-10', [150, 120, 0, 0, 0], 25],
    ['2025-03-20', [160, 0, 120, 0, 0], 15],
    ['2025-04-02', [160, 0, 0, 0, 0], 15],
    ['2025-05-10', [-15, 0, 175, 0, 0], 15],
  ];
  for (const [day, buckets, left] of cases) {
    const box = agingOn('c1', day);
    assert.deepEqual(box.buckets, buckets, day);
    assert.equal(box.total, balanceOn('c1', day), `${day}: the box adds up to the balance`);
    const open = buildStatement('c1', { from: day, to: day, form: 'open' }).rows.find((r) => r[1] === m.num);
    assert.equal(open?.[5] ?? null, left === null ? null : -left, day);
  }
});

test('the box adds up to the balance for every customer on every day of a mixed book', () => {
  const m1 = memo('CM-3', 'c2', '2025-02-01', 30.33, { refunds: [pay('2025-02-15', 0.33)] });
  const m2 = memo('CM-4', 'c3', '2025-01-20', 99.99, { kind: 'return' });
  book([['c1', 'A'], ['c2', 'B'], ['c3', 'C']], [
    inv('INV-6', 'c1', '2025-01-03', 10.01, { payments: [pay('2025-01-04', 20.02)] }),
    inv('INV-7', 'c2', '2025-01-05', 45.45, { credits: [applied(m1, '2025-02-02', 30)], payments: [pay('2025-03-01', 10)] }),
    inv('INV-8', 'c3', '2025-01-07', 120, { credits: [applied(m2, '2025-02-10', 99.99)], payments: [pay('2025-01-08', 0.01)] }),
    inv('INV-9', 'c3', '2024-12-01', 75.5, { opening: true, due: '2024-12-15' }),
  ], [m1, m2]);
  const idx = statementIndex();
  for (let day = '2024-11-30'; day <= '2025-04-01'; day = addDays(day, 1)) {
    for (const c of ['c1', 'c2', 'c3']) {
      assert.equal(agingOn(c, day, idx).total, balanceOn(c, day, idx), `${c} on ${day}`);
    }
  }
  assert.ok(activityOf('c3', idx).some((a) => a.kind === 'invoice' && a.charge === 75.5), 'the opening invoice counts');
});

test('statement customers: a balance other than zero on the day, by name, customers only', () => {
  const m = memo('CM-5', 'c4', '2025-01-02', 20);
  book([['c1', 'zed'], ['c2', 'Able'], ['c3', 'Paid up'], ['c4', 'Credit Co'], ['c5', 'Nothing']], [
    inv('INV-10', 'c1', '2025-01-01', 10),
    inv('INV-11', 'c2', '2025-01-01', 10, { payments: [pay('2025-02-01', 10)] }),
    inv('INV-12', 'c3', '2025-01-01', 10, { payments: [pay('2025-01-01', 10)] }),
    inv('INV-13', 'c5', '2025-01-01', 10, { void: true }),
    inv('INV-14', '', '2025-01-01', 10),
  ], [m]);
  assert.deepEqual(statementCustomers('2025-01-31').map((c) => c.name), ['Able', 'Credit Co', 'zed']);
  assert.deepEqual(statementCustomers('2025-02-01').map((c) => c.name), ['Credit Co', 'zed']);
});

test('CSV: one table of statements, the customer first, the aging and amount due on each closing row', () => {
  acmeBook();
  const idx = statementIndex();
  const s = buildStatement('c1', { ...PERIOD, form: 'activity' }, idx);
  const rows = statementsCsv([s, s]).split('\r\n').map((r) => r.split(','));
  assert.deepEqual(rows[0], ['Customer', 'Date', 'Number', 'Description', 'Charges', 'Credits', 'Current', '1–30', '31–60',
    '61–90', 'Over 90', 'Amount due']);
  assert.equal(rows.length, 1 + 2 * (s.rows.length + 2));
  assert.deepEqual(rows[s.rows.length + 2], ['Acme', '', '', 'Net change', '160.00', '', '160.00', '0.00', '120.00', '0.00',
    '0.00', '280.00']);
  assert.deepEqual(rows[1].slice(0, 5), ['Acme', '2025-03-05', 'INV-2', 'Invoice INV-2', '300.00']);
});

test('the printed statement: escaped names, the aging box and amount due, each after the first on a new page', () => {
  acmeBook();
  db.clients[0] = { ...db.clients[0], name: '<b>Acme</b>', address: '1 Main St\nAustin' };
  const s = buildStatement('c1', { ...PERIOD, form: 'balance' });
  const html = statementDoc(s);
  assert.match(html, /STATEMENT/);
  assert.match(html, /&lt;b&gt;Acme&lt;\/b&gt;/);
  assert.match(html, /1 Main St<br>Austin/);
  assert.match(html, /03\/01\/2025 – 03\/31\/2025/);
  assert.match(html, /Current<\/th><th class="num">1–30<\/th>.*Over 90<\/th><th class="num">Total/s);
  assert.match(html, /<td class="num">\$160\.00<\/td><td class="num">\$0\.00<\/td><td class="num">\$120\.00<\/td>/);
  assert.match(html, /stmt-amt">\$280\.00/);
  assert.equal(statementsDoc([s, s, s]).match(/class="doc stmt"/g).length, 3);
  assert.match(statementDoc(buildStatement('c1', { ...PERIOD, form: 'open' })), /<td class="num">Balance due<\/td><td class="num">\$280\.00/);
});

test('on the worked book each statement box is the row of the hand-worked receivables aging for its customer', () => {
  workedBook();
  const day = '2026-06-20';
  const idx = statementIndex();
  assert.deepEqual(statementCustomers(day, idx).map((c) => [c.name, ...agingOn(c.id, day, idx).buckets, balanceOn(c.id, day, idx)]), [
    ['Acme Corp', 86.6, 0, 0, 0, 108.25, 194.85],
    ['Baker, Smith & Co', 0, 0, 0, 233, 194.8, 427.8],
    ['Delta LLC', 0, 162.38, 0, 0, 216.5, 378.88],
    ['zeta studio', 405, 0, 500, 0, 300, 1205],
  ]);
});
