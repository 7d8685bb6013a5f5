// The kept first screen of a large book: the dashboard and the navigation's counts drawn from it
// must be exactly those of the whole books, on the day it was kept and on later days; anything that
// is not a first screen this page wrote is refused.
import { test, before, after, mock } from 'node:test';
import assert from 'node:assert/strict';
import { db, opening, setDb, showFirstScreen } from '../src/core/books.js';
import { standFor } from '../src/core/ledger-index.js';
import { firstScreenText, readFirstScreen } from '../src/core/first-screen.js';
import { chartMonths, lowStock, renewals, standing, unpaidInvoices } from '../src/dashboard/dashboard.js';
import { overdueCount, unpaidTotal } from '../src/sales/invoices.js';
import { recurringDue } from '../src/sales/recurring.js';
import { overdueBills } from '../src/purchases/bills.js';
import { startOfBooks } from '../src/core/ledger.js';
import { CLOCK, TODAY, workedBook } from './fixtures/worked-book.mjs';

before(() => mock.timers.enable({ apis: ['Date'], now: new Date(CLOCK) }));
after(() => mock.timers.reset());

// Everything the dashboard and the navigation show, on day `on`.
const firstScreenFigures = (on) => ({
  standing: standing(on),
  chart: chartMonths(on),
  unpaid: unpaidInvoices(on).map(({ inv, status, due }) => [inv.id, status, due]),
  low: lowStock().map((i) => i.id),
  renewals: renewals(on).map((r) => [r.client.id, r.date, r.past]),
  recurring: recurringDue(on),
  overdue: overdueCount(),
  owed: unpaidTotal(),
  bills: overdueBills(),
  start: startOfBooks('9999-12-31'),
});

test('the first screen drawn from what was kept shows exactly what the whole books show, today and on later days', async () => {
  const whole = workedBook();
  const days = [TODAY, '2026-07-31', '2027-01-15'];
  const expected = days.map(firstScreenFigures);
  const text = await firstScreenText(whole);
  assert.ok(text.length < JSON.stringify(whole).length / 2, 'the kept copy leaves the journal and settled invoices out');
  assert.equal(text, JSON.stringify(JSON.parse(text)), 'put together from pieces, it is written as JSON.stringify writes it');

  const kept = readFirstScreen(text);
  assert.ok(kept);
  assert.deepEqual(kept.books.journal, []);
  assert.ok(kept.books.invoices.length < whole.invoices.length);
  showFirstScreen(kept.books);
  standFor(kept.books.journal, kept.days);
  assert.equal(opening, true);
  assert.deepEqual(days.map(firstScreenFigures), expected);

  setDb(whole);
  assert.equal(opening, false);
  assert.equal(db, whole);
});

test('a text that is not a kept first screen is refused', async () => {
  const good = JSON.parse(await firstScreenText(workedBook()));
  const variant = (fn) => {
    const s = structuredClone(good);
    fn(s);
    return JSON.stringify(s);
  };
  const cases = [
    ['not JSON', '{"v":1,'],
    ['another version', variant((s) => { s.v = 2; })],
    ['books not an object', variant((s) => { s.books = []; })],
    ['books not set up', variant((s) => { s.books.setup = false; })],
    ['no day totals', variant((s) => { delete s.days; })],
    ['a day without its count', variant((s) => { s.days[0] = [s.days[0][0]]; })],
    ['an account total that is text', variant((s) => { s.days[0][3] = '12'; })],
    ['a broken account triple', variant((s) => { s.days[0].push('1000'); })],
    ['a record of the wrong shape', variant((s) => { s.books.invoices[0].lines = 'none'; })],
  ];
  for (const [why, text] of cases) assert.equal(readFirstScreen(text), null, why);
});
