import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, latest, seed, setDb, today, upgrade } from '../src/core/books.js';
import { balances, post } from '../src/core/ledger.js';
import { nextNum, obeAcct } from '../src/core/opening.js';
import {
  addPayment, checkPayment, createInvoice, invList, invStatus, invTotals, invoice, removePayment, voidInvoice,
} from '../src/sales/invoices.js';
import { invoiceDoc } from '../src/sales/invoice-doc.js';
// An invoice as it stands in the books now: every change puts a new copy in its place.
const now = (inv) => latest('invoices', inv);

// A set-up book with one tracked product (4.00 cost, 10 on hand, sold into Product Sales) and one
// service item.
function fresh() {
  const d = upgrade(seed());
  d.setup = true;
  d.company.name = 'Test Shop';
  d.items = [
    { id: 'prod', name: 'Widget', type: 'product', price: 19.99, cost: 4, qty: 10, track: true, incomeAcct: '4200', taxable: true },
    { id: 'svc', name: 'Repair', type: 'service', price: 50, cost: 0, qty: 0, track: false, incomeAcct: '4000', taxable: false },
    { id: 'dig', name: 'E-book', type: 'digital', price: 9, cost: 1.5, qty: 0, track: true, incomeAcct: '4300', taxable: true },
  ];
  setDb(d);
  return d;
}

const L = (qty, price, tax = false, itemId = '') => ({ itemId, desc: 'x', qty, price, tax });
const snapshot = () => JSON.stringify(db);
const linesOf = (e) => e.lines.map(({ a, d, c }) => [a, d, c]);
const bal = (id) => Math.round((balances()[id] || 0) * 100) / 100;

test('totals: tax once on the taxable subtotal, rounded half away from zero', () => {
  const cases = [
    { name: 'worked example', lines: [L(3, 19.99, true), L(1, 10)], rate: 8.25, want: { sub: 69.97, taxable: 59.97, tax: 4.95, total: 74.92 } },
    { name: 'half a cent', lines: [L(1, 1, true)], rate: 0.5, want: { sub: 1, taxable: 1, tax: 0.01, total: 1.01 } },
    { name: 'per-line rounding would differ', lines: [L(1, 0.05, true), L(1, 0.05, true)], rate: 10, want: { sub: 0.1, taxable: 0.1, tax: 0.01, total: 0.11 } },
    { name: 'zero total', lines: [L(1, 0, true)], rate: 8.25, want: { sub: 0, taxable: 0, tax: 0, total: 0 } },
    { name: 'credit line makes it negative', lines: [L(1, 10, true), L(-2, 10, true)], rate: 5, want: { sub: -10, taxable: -10, tax: -0.5, total: -10.5 } },
    { name: 'absent rate', lines: [L(2, 2.5, true)], rate: undefined, want: { sub: 5, taxable: 5, tax: 0, total: 5 } },
  ];
  for (const c of cases) {
    const t = invTotals({ lines: c.lines, taxRate: c.rate });
    assert.deepEqual({ sub: t.sub, taxable: t.taxable, tax: t.tax, total: t.total }, c.want, c.name);
    assert.equal(t.paid, 0, c.name);
    assert.equal(t.due, c.want.total, c.name);
  }
  const t = invTotals({ lines: [L(1, 100)], taxRate: 0, payments: [{ amount: 33.33 }, { amount: 33.34 }] });
  assert.deepEqual([t.paid, t.due], [66.67, 33.33]);
});

test('status around the due day, with part payments, overpayment and void', () => {
  const inv = (payments = [], extra = {}) => ({ lines: [L(1, 100)], taxRate: 0, due: '2025-05-10', payments, ...extra });
  const cases = [
    [inv(), '2025-05-10', 'Open'],
    [inv(), '2025-05-11', 'Overdue'],
    [inv([{ amount: 50 }]), '2025-05-09', 'Partial'],
    [inv([{ amount: 50 }]), '2025-05-11', 'Overdue'],
    [inv([{ amount: 99.996 }]), '2025-06-01', 'Paid'],
    [inv([{ amount: 120 }]), '2025-06-01', 'Paid'],
    [inv([], { lines: [L(1, 0)] }), '2025-06-01', 'Paid'],
    [inv([], { lines: [L(-1, 5)] }), '2025-06-01', 'Paid'],
    [inv([{ amount: 100 }], { void: true }), '2025-05-01', 'Void'],
  ];
  for (const [i, on, want] of cases) assert.equal(invStatus(i, on), want, `${JSON.stringify(i.payments)} on ${on}`);
});

test('an invoice is found by id as the list grows, as its records are replaced, and when the list is replaced', () => {
  fresh();
  const a = createInvoice({ date: '2025-03-01', lines: [L(1, 10)] });
  assert.equal(invoice(a.id), a);
  const b = createInvoice({ date: '2025-03-02', lines: [L(1, 20)] });
  assert.equal(invoice(b.id), b, 'appended after the first look-up');
  addPayment(b, { date: '2025-03-02', amount: 5, method: 'Cash', acct: '1000' });
  assert.equal(invoice(b.id), now(b), 'the copy that replaced it');
  assert.notEqual(now(b), b);
  assert.equal(invoice('nope'), undefined);
  db.invoices = [{ ...a, id: 'dup' }, b, { ...a, id: 'dup', num: 'second' }].map((r) => ({ ...r }));
  assert.equal(invoice(b.id).id, b.id, 'a list put in place of the old one');
  assert.notEqual(invoice('dup').num, 'second', 'the first of two with one id');
  db.invoices.splice(0, 1);
  assert.equal(invoice('dup').num, 'second', 'a list changed other than at its end is looked through again');
});

test('numbering runs INV-1001..1003 and never reuses a voided number', () => {
  fresh();
  const nums = [1, 2, 3].map(() => createInvoice({ date: '2025-03-01', lines: [L(1, 10)] }).num);
  assert.deepEqual(nums, ['INV-1001', 'INV-1002', 'INV-1003']);
  voidInvoice(db.invoices[2]);
  assert.equal(db.company.nextInv, 1004);
  assert.equal(createInvoice({ date: '2025-03-01', lines: [L(1, 10)] }).num, 'INV-1004');
});

test('createInvoice copies the input into a clean invoice due after its terms', () => {
  fresh();
  const inv = createInvoice({
    clientId: undefined, date: '2025-01-25', terms: '10', taxRate: '7.25',
    lines: [{ desc: 'Odd', qty: 'two', price: '3.5', tax: 1, extra: 'dropped' }],
  });
  assert.deepEqual(
    { clientId: inv.clientId, terms: inv.terms, due: inv.due, taxRate: inv.taxRate, notes: inv.notes, kind: inv.kind, payments: inv.payments, void: inv.void },
    { clientId: '', terms: 10, due: '2025-02-04', taxRate: 7.25, notes: '', kind: 'invoice', payments: [], void: false },
  );
  assert.deepEqual(inv.lines, [{ itemId: '', desc: 'Odd', qty: 0, price: 3.5, tax: true }]);
});

test('posting: income grouped by account, tax, and cost of sale for tracked items', () => {
  fresh();
  const inv = createInvoice({
    date: '2025-05-01', taxRate: 8.25,
    lines: [L(3, 19.99, true, 'prod'), { itemId: '', desc: 'Custom work', qty: 1, price: 10, tax: false }],
  });
  const [sale, cost, ...rest] = db.journal;
  assert.equal(rest.length, 0);
  assert.equal(sale.memo, 'Invoice INV-1001 – Walk-in customer');
  assert.deepEqual([sale.ref, sale.src], ['INV-1001', { t: 'inv', id: inv.id }]);
  assert.deepEqual(linesOf(sale), [['1100', 74.92, 0], ['4200', 0, 59.97], ['4000', 0, 10], ['2200', 0, 4.95]]);
  assert.equal(cost.memo, 'Cost of sale – Widget (INV-1001)');
  assert.deepEqual(linesOf(cost), [['5000', 12, 0], ['1200', 0, 12]]);
  assert.equal(db.items[0].qty, 7);
  assert.deepEqual(inv.lines.map((l) => !!l.stocked), [true, false]);
});

test('posting: digital goods use their own inventory and cost accounts', () => {
  fresh();
  createInvoice({ date: '2025-05-01', lines: [L(2, 9, false, 'dig')] });
  assert.deepEqual(linesOf(db.journal[1]), [['5100', 3, 0], ['1210', 0, 3]]);
});

test('posting: negative lines net within an account; a negative total credits receivables', () => {
  fresh();
  createInvoice({ date: '2025-05-01', lines: [L(2, 50, false, 'svc'), L(-1, 50, false, 'svc')] });
  assert.deepEqual(linesOf(db.journal[0]), [['1100', 50, 0], ['4000', 0, 50]]);
  createInvoice({ date: '2025-05-01', lines: [L(-1, 30, false, 'svc')] });
  assert.deepEqual(linesOf(db.journal[1]), [['1100', 0, 30], ['4000', 30, 0]]);
});

test('posting: a tracked line leaves stock at cost; a returned one comes back with the cost negative', () => {
  const cases = [
    [3, [['5000', 12, 0], ['1200', 0, 12]], 7],
    [-2, [['5000', -8, 0], ['1200', 0, -8]], 12],
    [0.5, [['5000', 2, 0], ['1200', 0, 2]], 9.5],
  ];
  for (const [qty, cost, onHand] of cases) {
    fresh();
    createInvoice({ date: '2025-05-01', lines: [L(qty, 19.99, false, 'prod')] });
    const e = db.journal.find((x) => x.memo.startsWith('Cost of sale'));
    assert.deepEqual(linesOf(e), cost, `qty ${qty}`);
    assert.equal(db.items[0].qty, onHand, `qty ${qty}`);
  }
});

test('posting: custom lines and lines whose income account is gone go to the income of last resort', () => {
  fresh();
  db.items.push({ id: 'orphan', name: 'Orphan', type: 'service', price: 5, track: false, incomeAcct: 'deleted-acct' });
  db.sys.income = '4900';
  createInvoice({ date: '2025-05-01', lines: [L(1, 5, false, 'orphan'), L(1, 7), L(1, 1, false, 'no-such-item')] });
  assert.deepEqual(linesOf(db.journal[0]), [['1100', 13, 0], ['4900', 0, 13]]);
});

test('a zero-total invoice is paid at once, posts no sale, but still posts the cost of a tracked item', () => {
  fresh();
  const inv = createInvoice({ date: '2025-05-01', lines: [L(1, 0, true, 'prod')], taxRate: 8 });
  assert.equal(invStatus(inv, '2030-01-01'), 'Paid');
  assert.equal(db.journal.length, 1);
  assert.deepEqual(linesOf(db.journal[0]), [['5000', 4, 0], ['1200', 0, 4]]);
  assert.equal(db.items[0].qty, 9);
});

test('payments post to the deposit account against receivables and are added only when accepted', () => {
  fresh();
  const inv = createInvoice({ date: '2025-05-01', lines: [L(1, 100)] });
  const p = addPayment(inv, { date: '2025-05-03', amount: 40.004, method: 'Check', acct: '1020', ref: '#12' });
  assert.deepEqual([p.amount, p.ref, now(inv).payments.length], [40, '#12', 1]);
  const e = db.journal.at(-1);
  assert.equal(e.memo, 'Payment on INV-1001 – Walk-in customer (Check)');
  assert.deepEqual([e.ref, e.src], ['INV-1001', { t: 'pay', id: p.id }]);
  assert.deepEqual(linesOf(e), [['1020', 40, 0], ['1100', 0, 40]]);

  db.importStart = '2025-05-02';
  assert.throws(() => addPayment(inv, { date: '2025-05-01', amount: 10, method: 'Cash', acct: '1000' }), /before your start date/);
  assert.equal(now(inv).payments.length, 1);
});

test('the payment dialog refuses nothing, too little and more than the balance', () => {
  const cases = [
    [74.92, 74.92, null],
    [74.924, 74.92, null],
    [74.93, 74.92, 'That is more than the $74.92 balance.'],
    [1200, 1000, 'That is more than the $1,000.00 balance.'],
    [0, 74.92, 'Enter an amount.'],
    [-5, 74.92, 'Enter an amount.'],
    [0.004, 74.92, 'Enter an amount.'],
  ];
  for (const [amount, due, msg] of cases) {
    if (msg) assert.throws(() => checkPayment(amount, due), { message: msg }, `${amount}`);
    else assert.doesNotThrow(() => checkPayment(amount, due), `${amount}`);
  }
});

test('voiding with two payments reverses every entry and returns the stock', () => {
  fresh();
  db.time = [{ id: 't1', invoiceId: '' }];
  const inv = createInvoice({ date: '2025-05-01', taxRate: 8.25, lines: [L(3, 19.99, true, 'prod'), L(2, 9, true, 'dig')] });
  db.time[0] = { ...db.time[0], invoiceId: inv.id };
  addPayment(inv, { date: '2025-05-02', amount: 20, method: 'Cash', acct: '1010' });
  addPayment(inv, { date: '2025-05-03', amount: 30, method: 'Card', acct: '1000' });
  assert.equal(db.journal.length, 5);
  voidInvoice(inv);
  assert.deepEqual(db.journal, []);
  assert.deepEqual([now(inv).void, now(inv).payments, now(inv).num], [true, [], 'INV-1001']);
  assert.deepEqual(db.items.map((i) => i.qty), [10, 0, 0]);
  assert.ok(now(inv).lines.every((l) => !l.stocked));
  assert.equal(db.time[0].invoiceId, '');
  assert.equal(invStatus(now(inv)), 'Void');
  assert.equal(invTotals(now(inv)).total, 84.4);
});

test('voiding an opening invoice with a payment takes the whole imported amount out of receivables', () => {
  fresh();
  post('2025-01-01', 'Opening balances', [{ a: '1100', d: 500, c: 0 }, { a: obeAcct(), d: 0, c: 500 }], { t: 'open', id: 'imp1' });
  db.invoices.push({
    id: 'op1', num: 'A-77', clientId: '', date: '2024-12-01', terms: 0, due: '2024-12-31', lines: [L(1, 500)],
    taxRate: 0, notes: 'Imported opening balance', kind: 'invoice', payments: [], void: false, opening: true, imp: 'imp1',
  });
  const inv = db.invoices[0];
  addPayment(inv, { date: '2025-02-01', amount: 200, method: 'Check', acct: '1000' });
  const arBefore = bal('1100');
  voidInvoice(inv);
  assert.equal(arBefore - bal('1100'), 300);
  assert.equal(bal('1000'), 0);
  const removal = db.journal.at(-1);
  assert.equal(removal.memo, 'Opening invoice A-77 removed – Walk-in customer');
  assert.deepEqual([removal.date, removal.ref, removal.src], [today(), 'A-77', { t: 'inv', id: 'op1' }]);
  assert.deepEqual(linesOf(removal), [[obeAcct(), 500, 0], ['1100', 0, 500]]);
});

test('all or nothing: a refused entry leaves the books exactly as they were', () => {
  const cases = [
    ['sale before the start date', () => {
      db.importStart = '2025-01-01';
      return () => createInvoice({ date: '2024-12-31', lines: [L(1, 5, false, 'prod')] });
    }, /before your start date/],
    ['cost of sale refused after the sale entry and stock moved', () => {
      db.accounts = db.accounts.filter((a) => a.id !== '5000');
      return () => createInvoice({ date: '2025-05-01', lines: [L(2, 19.99, true, 'prod')] });
    }, /account that does not exist/],
    ['void whose opening removal is refused', () => {
      db.invoices.push({ id: 'op', num: 'OPEN-1', clientId: '', date: '2025-01-01', terms: 0, due: '2025-01-01', lines: [L(1, 80)], taxRate: 0, notes: '', kind: 'invoice', payments: [], void: false, opening: true });
      addPayment(db.invoices.at(-1), { date: '2025-02-01', amount: 30, method: 'Cash', acct: '1000' });
      db.importStart = '2999-01-01';
      return () => voidInvoice(db.invoices.at(-1));
    }, /before your start date/],
  ];
  for (const [name, arrange, err] of cases) {
    fresh();
    const act = arrange();
    const before = snapshot();
    assert.throws(act, err, name);
    assert.equal(snapshot(), before, name);
  }
});

test('removing the only payment of a sales receipt turns it into an invoice on default terms', () => {
  fresh();
  const inv = createInvoice({ date: '2025-05-01', kind: 'receipt', lines: [L(1, 25)] });
  const p = addPayment(inv, { date: '2025-05-01', amount: 25, method: 'Cash', acct: '1010' });
  assert.match(invoiceDoc(now(inv)), /SALES RECEIPT/);
  assert.equal(removePayment(inv, 'not-there'), false);
  assert.equal(removePayment(inv, p.id), true);
  assert.deepEqual([now(inv).kind, now(inv).terms, now(inv).due, now(inv).payments.length], ['invoice', 15, '2025-05-16', 0]);
  assert.equal(db.journal.filter((e) => e.src.t === 'pay').length, 0);
  assert.doesNotMatch(invoiceDoc(now(inv)), /SALES RECEIPT/);
  assert.match(invoiceDoc(now(inv)), />INVOICE</);
});

test('the list filters by status, searches number and customer, and sorts newest first', () => {
  fresh();
  db.clients.push({ id: 'c1', name: 'Acme Corp', sites: [] });
  const mk = (date, o = {}) => createInvoice({ date, lines: [L(1, 10)], ...o });
  db.company.nextInv = 999;
  const b = mk('2025-05-02', { clientId: 'c1' });
  const c = mk('2025-05-02');
  const a = mk('2025-05-01');
  const d = mk('2025-04-01');
  voidInvoice(d);
  addPayment(a, { date: '2025-05-01', amount: 10, method: 'Cash', acct: '1000' });
  // INV-1000 sorts above INV-999 on the same day: digit runs compare by value.
  assert.deepEqual(invList().map((i) => i.num), ['INV-1000', 'INV-999', 'INV-1001', 'INV-1002']);
  assert.deepEqual(invList('Void').map((i) => i.id), [d.id]);
  assert.deepEqual(invList('Paid').map((i) => i.id), [a.id]);
  assert.deepEqual(invList('Unpaid').map((i) => i.id), [c.id, b.id]);
  assert.deepEqual(invList('All', 'WALK').map((i) => i.id), [c.id, a.id, d.id]);
  assert.deepEqual(invList('All', 'acme').map((i) => i.id), [b.id]);
  assert.deepEqual(invList('All', '999 acme').map((i) => i.id), [b.id]);
});

test('the printed document: title, stamp, bill-to, tax label, payments and escaping', () => {
  fresh();
  Object.assign(db.company, { accent: 'teal', footer: 'Thanks!', logo: 'data:image/png;base64,AAAA', taxName: 'GST' });
  db.clients.push({ id: 'c1', name: 'Bob <Builder>', contact: 'Bob', address: '1 Way\nTown', email: '', phone: '555' });
  const inv = createInvoice({ clientId: 'c1', date: '2025-05-01', terms: 15, taxRate: 8.25, notes: 'Line one\nLine two', lines: [L(3, 19.99, true), L(1, 10)] });
  addPayment(inv, { date: '2025-05-02', amount: 20, method: 'Cash', acct: '1000' });
  const html = invoiceDoc(now(inv));
  for (const want of ['>INVOICE<', 'Bob &lt;Builder&gt;', '1 Way<br>Town', 'GST (8.25%)', '$4.95', '$74.92',
    'Paid 05/02/2025 · Cash', '($20.00)', 'Balance due', '$54.92', 'Line one<br>Line two', 'Thanks!', '--doc:#0D6E63',
    'data:image/png;base64,AAAA', '05/16/2025']) {
    assert.ok(html.includes(want), want);
  }
  assert.doesNotMatch(html, /PAID|VOID/);

  const r = createInvoice({ date: '2025-05-01', kind: 'receipt', lines: [L(1, 10)] });
  addPayment(r, { date: '2025-05-01', amount: 10, method: 'Card', acct: '1000' });
  db.company.accent = '#AbCdEf';
  const rh = invoiceDoc(now(r));
  assert.match(rh, /SALES RECEIPT/);
  assert.match(rh, /PAID/);
  assert.match(rh, /Walk-in customer/);
  assert.match(rh, /--doc:#AbCdEf/);
  assert.doesNotMatch(rh, /GST|Due</);
  voidInvoice(r);
  assert.match(invoiceDoc(now(r)), /VOID/);
  assert.match(invoiceDoc(now(r)), />INVOICE</);
});

test('Opening Balance Equity: found by flag, adopted by name, or created at 3900 or the next free number', () => {
  fresh();
  const made = obeAcct();
  assert.deepEqual(db.accounts.at(-1), { id: made, num: '3900', name: 'Opening Balance Equity', type: 'equity', sys: false, obe: true });
  assert.equal(obeAcct(), made);

  fresh();
  db.accounts.push({ id: 'x', num: '3050', name: 'opening BALANCE equity', type: 'equity' });
  assert.equal(obeAcct(), 'x');
  assert.equal(db.accounts.at(-1).obe, true);

  fresh();
  db.accounts.push({ id: 'y', num: '3900', name: 'Something else', type: 'equity' }, { id: 'z', num: '3800', name: 'Other', type: 'equity' });
  obeAcct();
  assert.equal(db.accounts.at(-1).num, '3801');
  assert.equal(nextNum('expense'), '6801');
  assert.equal(nextNum('asset'), '1800');
});
