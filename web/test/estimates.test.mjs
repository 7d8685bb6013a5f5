import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, item, latest, sealBooks, seed, setDb, upgrade } from '../src/core/books.js';
import { takeChange, takeEvents } from '../src/core/history.js';
import { createInvoice, voidInvoice } from '../src/sales/invoices.js';
import {
  deleteEstimate, estList, estProgress, estStatus, invoiceEstimate, saveEstimate, setEstStatus,
} from '../src/sales/estimates.js';
import { estimateDoc, invoiceDoc } from '../src/sales/invoice-doc.js';

// A set-up book with a tracked product (4.00 cost, 10 on hand, sold into Product Sales), a
// service, one customer and one of its projects.
function fresh() {
  const d = upgrade(seed());
  d.setup = true;
  d.company.name = 'Test Shop';
  d.company.terms = 15;
  d.items = [
    { id: 'prod', name: 'Widget', type: 'product', price: 19.99, cost: 4, qty: 10, track: true, incomeAcct: '4200', taxable: true },
    { id: 'svc', name: 'Repair', type: 'service', price: 50, cost: 0, qty: 0, track: false, incomeAcct: '4000', taxable: false },
  ];
  d.clients = [{ id: 'c1', name: 'Acme', sites: [] }];
  d.projects = [{ id: 'p1', name: 'Fit-out', clientId: 'c1', status: 'Active', rate: 50 }];
  setDb(d);
  return d;
}

const L = (price, qty = 1, itemId = '', tax = false) => ({ itemId, desc: `line ${price}`, qty, price, tax });
const newEst = (lines, extra = {}) =>
  saveEstimate('', { clientId: 'c1', projectId: 'p1', date: '2026-03-01', taxRate: 8, notes: 'Kitchen', lines, ...extra });
const make = (est, o) => invoiceEstimate(est, { date: '2026-03-10', ...o });
// The amount each line of an invoice bills, by the estimate line it bills.
const billed = (inv) => inv.lines.map((l) => [l.est, Math.round(l.qty * l.price * 100) / 100]);

test('progress invoicing: what each invoice bills and where the estimate ends', () => {
  const cases = [
    { name: 'halves of an odd cent', lines: [L(99.99)], steps: [{ how: 'pct', pct: 50 }, { how: 'pct', pct: 50 }],
      want: [[[0, 50]], [[0, 49.99]]], end: { invoiced: 99.99, left: 0, pct: 100, full: true } },
    { name: '33, 33 and 34 %', lines: [L(100), L(10.01)], steps: [33, 33, 34].map((pct) => ({ how: 'pct', pct })),
      want: [[[0, 33], [1, 3.3]], [[0, 33], [1, 3.3]], [[0, 34], [1, 3.41]]], end: { invoiced: 110.01, left: 0, pct: 100, full: true } },
    { name: 'amounts per line, 0 leaving a line out', lines: [L(200), L(50)],
      steps: [{ how: 'amounts', amounts: [80, 0] }, { how: 'amounts', amounts: [0, 50] }],
      want: [[[0, 80]], [[1, 50]]], end: { invoiced: 130, left: 120, pct: 52, full: false } },
    { name: 'whole after a part bills what is left', lines: [L(19.99, 3, 'prod'), L(50, 1, 'svc')],
      steps: [{ how: 'pct', pct: 25 }, { how: 'whole' }],
      want: [[[0, 14.99], [1, 12.5]], [[0, 44.98], [1, 37.5]]], end: { invoiced: 109.97, left: 0, pct: 100, full: true } },
    { name: 'a third of a line, to one decimal', lines: [L(30)], steps: [{ how: 'amounts', amounts: [10] }],
      want: [[[0, 10]]], end: { invoiced: 10, left: 20, pct: 33.3, full: false } },
  ];
  for (const c of cases) {
    fresh();
    const est = newEst(c.lines);
    c.steps.forEach((o, i) => assert.deepEqual(billed(make(est, o)), c.want[i], `${c.name}: invoice ${i + 1}`));
    const { invoiced, left, pct, full } = estProgress(latest('estimates', est));
    assert.deepEqual({ invoiced, left, pct, full }, c.end, c.name);
  }
});

test('the whole estimate with nothing invoiced copies its lines, so stocked goods leave stock; shares move none', () => {
  fresh();
  const est = newEst([L(19.99, 3, 'prod', true), L(50, 2, 'svc')]);
  const inv = make(est, { how: 'whole' });
  assert.deepEqual(inv.lines.map(({ itemId, qty, price, est: i, part }) => ({ itemId, qty, price, i, part })),
    [{ itemId: 'prod', qty: 3, price: 19.99, i: 0, part: undefined }, { itemId: 'svc', qty: 2, price: 50, i: 1, part: undefined }]);
  const costs = () => db.journal.filter((e) => e.memo.startsWith('Cost of sale')).length;
  assert.deepEqual([item('prod').qty, costs()], [7, 1]);
  voidInvoice(inv);
  make(est, { how: 'pct', pct: 40 });
  assert.deepEqual([item('prod').qty, costs()], [10, 0], 'a share is billed as money');
});

test('an invoice made from an estimate carries its customer, project, rate, notes and the company terms, and accepts it', () => {
  fresh();
  const est = newEst([L(100)]);
  sealBooks();
  takeEvents();
  const inv = make(est, { how: 'pct', pct: 50 });
  takeChange(db);
  assert.deepEqual(
    { estimateId: inv.estimateId, clientId: inv.clientId, projectId: inv.projectId, taxRate: inv.taxRate, notes: inv.notes, terms: inv.terms, due: inv.due },
    { estimateId: est.id, clientId: 'c1', projectId: 'p1', taxRate: 8, notes: 'Kitchen', terms: 15, due: '2026-03-25' });
  assert.equal(latest('estimates', est).status, 'accepted');
  const [ev] = takeEvents().trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual([ev.do, ev.act], ['created', `Invoice ${inv.num} made from Estimate ${est.num}`]);
});

test('an invoice made from an estimate posts what the same invoice made by hand posts', () => {
  const entries = (inv) => db.journal.filter((e) => e.src?.id === inv.id).map((e) => e.lines.map(({ a, d, c }) => [a, d, c]));
  for (const o of [{ how: 'whole' }, { how: 'pct', pct: 50 }]) {
    fresh();
    const est = newEst([L(19.99, 3, 'prod', true), L(50, 1, 'svc')]);
    const made = make(est, o);
    const hand = createInvoice({ clientId: 'c1', date: '2026-03-10', terms: 15, lines: made.lines, taxRate: 8 });
    assert.deepEqual(entries(made), entries(hand), o.how);
  }
});

test('refusals leave the books exactly as they were; past 100 % goes through once confirmed', () => {
  // [name, what is done first, what is refused, its message]
  const cases = [
    ['no amount', null, { how: 'pct', pct: 0 }, /Enter an amount/],
    ['an amount below 0', null, { how: 'amounts', amounts: [-5, 10] }, /below 0/],
    ['past a line', null, { how: 'amounts', amounts: [150, 0] }, /\$50\.00 past 100 % .*confirm/],
    ['past the estimate', null, { how: 'pct', pct: 110 }, /\$20\.00 past 100 % /],
    ['invoiced since the form opened', (e) => make(e, { how: 'pct', pct: 10, seen: 0 }), { how: 'pct', pct: 10, seen: 0 }, /invoiced a moment ago/],
    ['declined', (e) => setEstStatus(e, 'declined'), { how: 'whole' }, /was declined/],
    ['nothing left', (e) => make(e, { how: 'whole' }), { how: 'whole' }, /Nothing is left/],
  ];
  for (const [name, first, o, msg] of cases) {
    fresh();
    const est = newEst([L(100), L(100)]);
    first?.(est);
    const books = JSON.stringify(db);
    assert.throws(() => make(est, o), msg, name);
    assert.equal(JSON.stringify(db), books, `${name}: nothing changed`);
  }
  fresh();
  const est = newEst([L(100), L(100)]);
  const inv = make(est, { how: 'pct', pct: 110, confirm: true });
  assert.deepEqual(billed(inv), [[0, 110], [1, 110]]);
  assert.equal(estProgress(latest('estimates', est)).pct, 110);
  assert.equal(estStatus(latest('estimates', est)), 'Invoiced');
});

test('two clicks on the same form make one invoice', () => {
  fresh();
  const est = newEst([L(99.99)]);
  const seen = estProgress(est).invoiced;
  make(est, { how: 'pct', pct: 50, seen });
  assert.throws(() => make(est, { how: 'pct', pct: 50, seen }), /invoiced a moment ago/);
  assert.equal(db.invoices.length, 1);
});

test('the status shown on a day', () => {
  fresh();
  const est = (status, until = '2026-03-31') => ({ lines: [L(100)], taxRate: 0, status, until, id: 'e' });
  const inv = (pct, extra = {}) => ({ estimateId: 'e', lines: [{ ...L(pct), est: 0, part: true }], ...extra });
  const cases = [
    [est('draft'), [], '2026-03-31', 'Draft'],
    [est('draft'), [], '2026-04-01', 'Expired'],
    [est('sent'), [], '2026-04-01', 'Expired'],
    [est('sent', ''), [], '2026-04-01', 'Sent'],
    [est('accepted'), [inv(50)], '2026-04-01', 'Accepted'],
    [est('declined'), [], '2026-03-01', 'Declined'],
    [est('accepted'), [inv(50), inv(50)], '2026-03-01', 'Invoiced'],
    [est('sent'), [inv(100)], '2026-05-01', 'Invoiced'],
    [est('accepted'), [inv(100, { void: true })], '2026-03-01', 'Accepted'],
  ];
  for (const [e, made, on, want] of cases) assert.equal(estStatus(e, on, made), want, `${e.status} until ${e.until} on ${on}`);
});

test('estimates post nothing; one invoiced is never deleted and keeps its invoiced lines', () => {
  fresh();
  const journal = db.journal.length;
  const est = newEst([L(19.99, 2, 'prod'), L(40)], { until: '2099-12-31' });
  saveEstimate(est.id, { ...est, lines: [...est.lines, L(5)] });
  setEstStatus(est, 'sent');
  const gone = newEst([L(1)]);
  deleteEstimate(gone);
  assert.deepEqual([db.journal.length, item('prod').qty, db.estimates.length], [journal, 10, 1]);
  assert.deepEqual(estList('Open', 'acme').map((e) => e.num), [est.num]);
  const inv = make(est, { how: 'pct', pct: 50 });
  voidInvoice(inv);
  assert.throws(() => deleteEstimate(est), /Mark it declined/);
  const now = latest('estimates', est);
  assert.throws(() => saveEstimate(est.id, { ...now, lines: now.lines.slice(1) }), /its lines stay/);
});

test('the printed estimate, and an invoice made from one with its three columns', () => {
  fresh();
  const est = newEst([L(100), L(300)]);
  const estDoc = estimateDoc(est);
  for (const words of ['ESTIMATE', est.num, 'Valid until', '03/31/2026']) assert.ok(estDoc.includes(words), words);
  assert.ok(!estDoc.includes('Due'));
  const first = make(est, { how: 'pct', pct: 50 });
  const second = make(est, { how: 'pct', pct: 25 });
  const doc = invoiceDoc(second);
  for (const words of ['Estimate</th>', 'Invoiced before</th>', 'This invoice</th>', `Estimate ${est.num} · 75 % invoiced to date`]) {
    assert.ok(doc.includes(words), words);
  }
  // The second line: 300 on the estimate, 150 billed before, 75 now.
  assert.ok(doc.includes('<td class="num">$300.00</td><td class="num">$150.00</td><td class="num">$75.00</td>'));
  assert.ok(invoiceDoc(first).includes('· 50 % invoiced to date'), 'the first invoice as it stood');
  assert.ok(!invoiceDoc(createInvoice({ date: '2026-03-01', lines: [L(5)] })).includes('Invoiced before'));
});
