import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade, uid } from '../src/core/books.js';
import { post } from '../src/core/ledger.js';
import {
  backupPromptShows, barHeight, chartMonths, longDay, lowStock, recurringWords, renewals, standing, unpaidInvoices,
} from '../src/dashboard/dashboard.js';

const ON = '2025-03-15';

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

// One balanced entry: debit account dr, credit account cr.
const move = (date, dr, cr, amt) => post(date, 'test', [{ a: dr, d: amt, c: 0 }, { a: cr, d: 0, c: amt }]);

const figures = (s) => ({
  cash: s.cash, ar: s.ar, monthIncome: s.monthIncome, yearNet: s.yearNet,
  assets: s.assets, liabilities: s.liabilities, equity: s.equity, balanced: s.balanced,
});

// A small book worked by hand: capital in December, last year's sale, rent in January, a loan and a
// transfer to savings in February, stock sold at cost in February, a sale and part payment this
// month, and entries after today (tomorrow, and next month).
function workedBook() {
  move('2024-12-01', '1000', '3000', 10000); // owner puts in capital
  move('2024-12-20', '1000', '4000', 100); // last year's cash sale
  move('2025-01-05', '6150', '1000', 200); // rent
  move('2025-02-01', '1020', '1000', 50); // to savings (both count as cash)
  move('2025-02-10', '1000', '2500', 2000); // loan
  move('2025-02-11', '1200', '1000', 80); // stock bought
  move('2025-02-12', '5000', '1200', 40); // half of it sold: cost
  move('2025-02-12', '1000', '4200', 70); // ... and the sale
  move('2025-03-10', '1100', '4000', 500); // invoice
  move('2025-03-12', '1000', '1100', 300); // part payment
  move('2025-03-16', '1000', '4000', 999); // tomorrow
  move('2025-04-01', '6150', '1000', 200); // next month's rent
}

test('key figures and the equation count entries up to today only', () => {
  workedBook();
  // cash 10000+100-200+2000-80+70+300, savings included; stock 80-40 left
  assert.deepEqual(figures(standing(ON)), {
    cash: 12190, ar: 200, monthIncome: 500, yearNet: 330,
    assets: 12190 + 200 + 40, liabilities: 2000, equity: 10000 + 100 + 330, balanced: true,
  });
});

test('a loss this year shows as a negative net income; last year stays out of it', () => {
  move('2024-06-01', '1000', '4000', 900);
  move('2025-01-10', '6250', '1000', 250.55);
  const s = standing(ON);
  assert.equal(s.year, '2025');
  assert.equal(s.yearNet, -250.55);
  assert.equal(s.equity, 649.45);
  assert.equal(s.balanced, true);
});

test('with no entries every figure is zero, the books balance and every bar is 1 pixel', () => {
  assert.deepEqual(figures(standing(ON)), {
    cash: 0, ar: 0, monthIncome: 0, yearNet: 0, assets: 0, liabilities: 0, equity: 0, balanced: true,
  });
  assert.ok(chartMonths(ON).every((m) => m.hInc === 1 && m.hExp === 1 && m.inc === 0 && m.exp === 0));
});

test('an entry that does not balance puts the books out of balance; less than a cent does not', () => {
  for (const [d, want] of [[5, false], [0.01, false], [0.004, true]]) {
    db.journal = [{ id: uid(), date: '2025-03-01', memo: 'damaged', ref: '', src: null, lines: [{ a: '1000', d, c: 0 }] }];
    assert.equal(standing(ON).balanced, want, String(d));
  }
});

test('the chart covers six months to the end of this one, expenses including cost of sales', () => {
  workedBook();
  const m = chartMonths(ON);
  assert.deepEqual(m.map((x) => [x.label, x.inc, x.exp]), [
    ['Oct', 0, 0], ['Nov', 0, 0], ['Dec', 100, 0], ['Jan', 0, 200], ['Feb', 70, 40], ['Mar', 1499, 0],
  ]);
  // scale: the largest figure, March's income including tomorrow's sale
  assert.deepEqual(m.map((x) => [x.hInc, x.hExp]), [[1, 1], [1, 1], [8, 1], [1, 16], [6, 3], [120, 1]]);
});

test('months are whole calendar months, whatever day today is', () => {
  const cases = [
    ['2025-03-31', 'Oct Nov Dec Jan Feb Mar'],
    ['2025-01-31', 'Aug Sep Oct Nov Dec Jan'],
    ['2024-08-31', 'Mar Apr May Jun Jul Aug'],
  ];
  for (const [on, labels] of cases) assert.equal(chartMonths(on).map((x) => x.label).join(' '), labels, on);
  move('2024-02-29', '1000', '4000', 10); // leap day falls in February
  move('2024-03-01', '1000', '4000', 20);
  assert.deepEqual(chartMonths('2024-03-01').slice(-2).map((x) => x.inc), [10, 20]);
});

test('bar heights: nearest pixel, halves up, never below 1', () => {
  const cases = [
    [120, 120, 120], [60, 120, 60], [1, 240, 1], [3, 240, 2], [5, 240, 3], [0, 1, 1], [-50, 100, 1],
    [0.2, 120, 1], [99.5, 120, 100], [1000, 7000, 17],
  ];
  for (const [v, mx, h] of cases) assert.equal(barHeight(v, mx), h, `${v}/${mx}`);
});

// Invoices for the unpaid list; status needs only lines, payments, due date and void.
const invoice = (num, due, o = {}) => {
  const inv = {
    id: uid(), num, clientId: '', date: '2025-01-01', terms: 0, due, taxRate: 0, notes: '', kind: 'invoice',
    lines: [{ itemId: '', desc: 'Work', qty: 1, price: 100, tax: false }], payments: [], void: false, ...o,
  };
  db.invoices.push(inv);
  return inv;
};

test('unpaid invoices: owing ones only, earliest due first, at most six', () => {
  invoice('A', '2025-04-20');
  invoice('B', '2025-03-01', { payments: [{ id: 'p', amount: 40 }] });
  invoice('C', '2025-02-01', { payments: [{ id: 'p', amount: 100 }] }); // paid
  invoice('D', '2025-01-15', { void: true });
  invoice('E', '2025-03-20', { payments: [{ id: 'p', amount: 25 }] });
  invoice('F', '2025-05-01');
  invoice('G', '2025-03-15');
  invoice('H', '2025-02-10', { opening: true });
  invoice('I', '2025-06-01');
  const got = unpaidInvoices(ON);
  assert.deepEqual(got.map((r) => [r.inv.num, r.status, r.due]), [
    ['H', 'Overdue', 100], ['B', 'Overdue', 60], ['G', 'Open', 100], ['E', 'Partial', 75],
    ['A', 'Open', 100], ['F', 'Open', 100],
  ]);
});

test('nothing unpaid gives an empty list', () => {
  invoice('A', '2025-02-01', { payments: [{ id: 'p', amount: 100 }] });
  assert.deepEqual(unpaidInvoices(ON), []);
});

test('low stock: tracked items at or below their reorder level, in stored order', () => {
  const cases = [
    ['empty, level 0', true, 0, 0, true],
    ['at level', true, 5, 5, true],
    ['above level', true, 6, 5, false],
    ['below level', true, 1.5, 2, true],
    ['no level set, none left', true, 0, undefined, true],
    ['not tracked', false, 0, 0, false],
    ['oversold', true, -2, 0, true],
  ];
  db.items = cases.map(([name, track, qty, reorder]) => ({ id: uid(), name, track, qty, reorder }));
  assert.deepEqual(lowStock().map((i) => i.name), cases.filter((c) => c[4]).map((c) => c[0]));
});

const customer = (name, sites) => db.clients.push({ id: uid(), name, sites: sites.map((s) => (
  typeof s === 'string' ? { domain: s, domainRenew: s.slice(-10), platform: 'Plan' } : s)) });

test('renewals: due within 60 days or already past, soonest first, past ones marked', () => {
  customer('Acme', ['acme 2025-05-14', 'acme 2025-05-15']); // today + 60 is 2025-05-14
  customer('Bolt', ['bolt 2025-02-20', 'bolt 2025-03-15', { domain: 'no date', domainRenew: '' }, { domain: 'bolt hosting' }]);
  customer('Cove', [{ domain: 'cove 2025-03-16', domainRenew: '2025-03-16' }]);
  const got = renewals(ON);
  assert.deepEqual(got.map((r) => [r.client.name, r.site.domain, r.past]), [
    ['Bolt', 'bolt 2025-02-20', true], ['Bolt', 'bolt 2025-03-15', false], ['Cove', 'cove 2025-03-16', false],
    ['Acme', 'acme 2025-05-14', false],
  ]);
});

test('renewals list at most the eight soonest', () => {
  customer('Many', Array.from({ length: 10 }, (_, k) => `r${k} 2025-04-${String(20 - k).padStart(2, '0')}`));
  assert.deepEqual(renewals(ON).map((r) => r.date), ['2025-04-11', '2025-04-12', '2025-04-13', '2025-04-14',
    '2025-04-15', '2025-04-16', '2025-04-17', '2025-04-18']);
});

test('recurring prompt wording', () => {
  assert.equal(`1${recurringWords(1)}`, '1 recurring invoice is due to be generated.');
  assert.equal(`2${recurringWords(2)}`, '2 recurring invoices are due to be generated.');
});

test('the backup prompt needs the host, its state without a folder, no dismissal and a settings view', () => {
  const none = { backup: { folder: '' } };
  const set = { backup: { folder: '/media/usb' } };
  const cases = [
    [true, none, true, undefined, true],
    [false, none, true, undefined, false],
    [true, null, true, undefined, false],
    [true, set, true, undefined, false],
    [true, none, true, true, false],
    [true, none, false, undefined, false],
  ];
  for (const [server, state, hasSettings, hidden, want] of cases) {
    db.hideBackupNudge = hidden;
    assert.equal(backupPromptShows(server, state, hasSettings), want, JSON.stringify([server, state, hasSettings, hidden]));
  }
});

test('the heading date is written out in US English', () => {
  const cases = [['2025-03-03', 'Monday, March 3, 2025'], ['2024-02-29', 'Thursday, February 29, 2024']];
  for (const [on, want] of cases) assert.equal(longDay(on), want);
});

test('the view marks a loss and broken books, and counts due schedules in bold', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 2, 15, 12) });
  const { VIEWS } = await import('../src/core/shell.js');
  await import('../src/dashboard/dashboard-view.js');
  move('2025-01-10', '6250', '1000', 250.55);
  db.journal.push({ id: uid(), date: '2025-03-01', memo: 'damaged', ref: '', src: null, lines: [{ a: '1000', d: 5, c: 0 }] });
  db.recurring = [{ active: true, next: '2025-03-15' }, { active: true, next: '2025-02-01' }, { active: false, next: '2025-01-01' }];
  const html = VIEWS.dash();
  for (const part of [
    'Saturday, March 15, 2025', 'Net income 2025', '<span class="neg">($250.55)</span>',
    '<span class="badge Overdue">Out of balance</span>', '<b>2</b> recurring invoices are due to be generated.',
  ]) assert.ok(html.includes(part), part);
  assert.ok(!html.includes('Protect your books.'), 'no backup prompt without the host');
});
