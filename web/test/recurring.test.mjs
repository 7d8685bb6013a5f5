import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, latest, setDb, seed, upgrade, uid } from '../src/core/books.js';
import { invTotals } from '../src/sales/invoices.js';
import { RUN_CAP, advance, recurringDue, runRecurring } from '../src/sales/recurring.js';

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

const plan = (o) => {
  const s = {
    id: uid(), clientId: '', lines: [{ itemId: '', desc: 'Plan', qty: 1, price: 50, tax: true }],
    taxRate: 10, notes: 'Monthly plan', terms: 15, freq: 'monthly', next: '2025-01-15', active: true, ...o,
  };
  db.recurring.push(s);
  return s;
};

test('advance moves one period, clamping month ends', () => {
  const cases = [
    ['2025-01-31', 'monthly', '2025-02-28'],
    ['2025-02-28', 'monthly', '2025-03-28'],
    ['2024-01-31', 'monthly', '2024-02-29'],
    ['2024-02-29', 'yearly', '2025-02-28'],
    ['2024-11-30', 'quarterly', '2025-02-28'],
    ['2025-12-29', 'weekly', '2026-01-05'],
    ['2025-06-10', 'fortnightly', '2025-07-10'], // an unknown frequency steps a month
  ];
  for (const [d, f, want] of cases) assert.equal(advance(d, f), want, `${d} ${f}`);
});

test('due means active and dated on or before the day', () => {
  plan({ next: '2025-01-20' });
  plan({ next: '2025-01-19' });
  plan({ next: '2025-01-21' });
  plan({ next: '2024-06-01', active: false });
  assert.equal(recurringDue('2025-01-20'), 2);
});

test('a schedule a year behind catches up with one invoice per missed period', () => {
  const s = plan({ next: '2024-01-15', clientId: 'c1' });
  assert.equal(runRecurring('2025-01-20'), 13);
  assert.equal(db.invoices.length, 13);
  assert.deepEqual(db.invoices.map((i) => i.date),
    Array.from({ length: 13 }, (_, k) => `${2024 + Math.floor(k / 12)}-${String((k % 12) + 1).padStart(2, '0')}-15`));
  assert.deepEqual(db.invoices.map((i) => i.num).slice(0, 3), ['INV-1001', 'INV-1002', 'INV-1003']);
  const last = db.invoices[12];
  assert.deepEqual([last.kind, last.clientId, last.due, last.notes, last.terms], ['invoice', 'c1', '2025-01-30', 'Monthly plan', 15]);
  assert.equal(invTotals(last).total, 55);
  assert.equal(latest('recurring', s).next, '2025-02-15');
  assert.equal(recurringDue('2025-01-20'), 0);
  assert.equal(runRecurring('2025-01-20'), 0, 'nothing left to run');
});

test('one run makes at most 60 invoices per schedule; the next run continues', () => {
  const far = plan({ freq: 'weekly', next: '2023-01-02' }); // about 110 weeks behind
  const near = plan({ next: '2025-01-01' });
  assert.equal(runRecurring('2025-01-20'), RUN_CAP + 1);
  assert.equal(latest('recurring', far).next, '2024-02-26'); // 60 weeks on
  assert.equal(latest('recurring', near).next, '2025-02-01');
  assert.equal(recurringDue('2025-01-20'), 1);
  assert.equal(runRecurring('2025-01-20'), 48);
  assert.equal(latest('recurring', far).next, '2025-01-27');
});

test('paused schedules are neither due nor generated, and keep their date', () => {
  const s = plan({ next: '2024-12-01', active: false });
  assert.equal(runRecurring('2025-01-20'), 0);
  assert.equal(latest('recurring', s).next, '2024-12-01');
  s.active = true;
  assert.equal(runRecurring('2025-01-20'), 2);
});

test('tracked items on a schedule leave stock at the cost of the day', () => {
  const it = { id: uid(), name: 'Filter', type: 'product', price: 20, cost: 6, qty: 5, track: true, incomeAcct: '4200', taxable: true };
  db.items.push(it);
  plan({ lines: [{ itemId: it.id, desc: 'Filter', qty: 2, price: 20, tax: true }], next: '2025-01-10' });
  runRecurring('2025-01-20');
  assert.equal(latest('items', it).qty, 3);
  const cost = db.journal.find((e) => e.memo.startsWith('Cost of sale'));
  assert.deepEqual(cost.lines, [{ a: '5000', d: 12, c: 0 }, { a: '1200', d: 0, c: 12 }]);
});

test('a refused invoice stops the run; earlier invoices stay and the schedule keeps its date', () => {
  db.importStart = '2025-01-01';
  const ok = plan({ next: '2025-01-05', freq: 'weekly' });
  const early = plan({ next: '2024-12-15' });
  const after = plan({ next: '2025-01-10' });
  assert.throws(() => runRecurring('2025-01-20'), /before your start date/);
  assert.deepEqual(db.invoices.map((i) => i.date), ['2025-01-05', '2025-01-12', '2025-01-19']);
  assert.equal(latest('recurring', ok).next, '2025-01-26');
  assert.equal(latest('recurring', early).next, '2024-12-15');
  assert.equal(latest('recurring', after).next, '2025-01-10');
  assert.equal(db.company.nextInv, 1004);
  assert.equal(db.journal.length, 3);
});
