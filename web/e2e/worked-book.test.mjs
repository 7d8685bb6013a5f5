// The dashboard's and the project views' figures on the worked book (test/fixtures/worked-book.mjs)
// in the real host and Chromium, with the browser's clock fixed at the book's today. Expected values are worked by hand
// from the book's story; the same figures are broken down account by account in
// test/reports-worked.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openWorkedBook } from './worked-page.mjs';

let app, page;

before(async () => {
  app = await openWorkedBook();
  page = app.page;
});

after(() => app?.close());

const card = (title) => page.locator(`.card:has(h2:text-is("${title}"))`);
const flat = (t) => t.replace(/\s+/g, ' ').trim();
const rowsOf = async (loc) => (await loc.locator('tbody tr').allInnerTexts()).map(flat);

test('key figures stop at today', async () => {
  assert.equal(await page.locator('#main h1').innerText(), 'Dashboard');
  assert.equal(await page.locator('#main .head .sub').innerText(), 'Saturday, June 20, 2026');
  // Captions are set in capitals by the style sheet; their text is as written.
  assert.deepEqual(await page.locator('.kpi .lbl').allTextContents(),
    ['Cash in bank', 'Owed to you (A/R)', 'Income this month', 'Net income 2026']);
  assert.deepEqual(await page.locator('.kpi .val').allInnerTexts(), [
    '$13,078.45', //   checking 10,948.55 + cash on hand 129.90 + savings 2,000 (the 06-28 power bill not yet)
    '$2,293.13', //    the eleven unpaid invoices
    '$535.00', //      June: INV-1014 50 + INV-1015 80 + the time billed on INV-1016 405
    '($4,924.07)', //  income 1,654.97 − cost of sales 773.92 − expenses 5,805.12
  ]);
  assert.equal(await page.locator('.kpi .val .neg').innerText(), '($4,924.07)');
});

test('the equation holds, with every earning to date inside equity', async () => {
  // Assets 18,396.11 = liabilities 10,725.43 + equity (20,000 − 2,500 draws − 50 correction
  // − 4,855.25 for 2025 − 4,924.07 for 2026 = 7,670.68).
  assert.deepEqual(await page.locator('.eq .lbl').allTextContents(), ['Assets', 'Liabilities', "Owner's equity"]);
  assert.deepEqual(await page.locator('.eq .val').allInnerTexts(), ['$18,396.11', '$10,725.43', '$7,670.68']);
  assert.equal(await page.locator('.eq .badge.Paid').innerText(), 'Books in balance');
});

test('six months of bars, June running to its last day', async () => {
  const months = page.locator('.chart .month');
  assert.deepEqual((await months.allInnerTexts()).map(flat), ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun']);
  const bars = months.locator('.bar');
  const tips = await bars.evaluateAll((els) => els.map((b) => b.title));
  assert.deepEqual(tips, [
    '$69.97', '$1,314.37', //      rent 1,200 + office 84.37 + cost of sale 30
    '$400.00', '$1,372.25', //     rent 1,200 + cost of sale 172.25
    '$0.00', '$2,545.20', //       only a void invoice; insurance 1,200 + rent 1,200 + power 145.20
    '$500.00', '$310.00', //       hosting bill 60 + office 250 charged to A/P
    '$150.00', '$1,010.00', //     cost of sale 60 + fitting 450 + shelf stock 300 + depreciation 200
    '$535.00', '$187.22', //       cost of sale 61.67 − stock found 34.45 + the power bill dated 06-28
  ]);
  // Scale 2,545.20 → 120 px: 69.97 → 3.30, 1,314.37 → 61.97, 400 → 18.86, 1,372.25 → 64.70,
  // 500 → 23.57, 310 → 14.62, 150 → 7.07, 1,010 → 47.62, 535 → 25.22, 187.22 → 8.83; nothing under 1.
  const heights = await bars.evaluateAll((els) => els.map((b) => b.style.height));
  assert.deepEqual(heights, ['3px', '62px', '19px', '65px', '1px', '120px', '24px', '15px', '7px', '48px', '25px', '9px']);
});

test('the six invoices that fell due first', async () => {
  assert.deepEqual(await rowsOf(card('Unpaid invoices')), [
    'INV-1002 Baker, Smith & Co Overdue $51.50', // 231.50 − 100 − 80
    'INV-1003 zeta studio Overdue $300.00',
    'INV-1004 Delta LLC Overdue $216.50',
    'INV-1005 Acme Corp Overdue $108.25',
    'INV-1006 Walk-in customer Overdue $86.60',
    'INV-1007 Baker, Smith & Co Overdue $143.30',
  ]);
});

test('low stock and renewals', async () => {
  assert.deepEqual(await rowsOf(card('Low stock')), ['Gadget 17 on hand reorder at 20']);
  const renew = card('Renewals in the next 60 days');
  assert.deepEqual(await rowsOf(renew), [
    'delta.io Delta LLC WordPress Past · 06/01/2026', //   already past
    'acme.com Acme Corp Shopify 07/15/2026',
    'zeta.studio zeta studio 08/19/2026', //        exactly 60 days ahead; Baker's 09/30 is not yet
  ]);
  assert.deepEqual(await renew.locator('td.neg').allInnerTexts(), ['Past · 06/01/2026']);
  await page.screenshot({ path: '/tmp/worked-dashboard.png', fullPage: true });
});

test('projects: billed time, time waiting to be billed, and the internal project that never bills', async () => {
  await page.click('a.nav[data-v=projects]');
  // Brand refresh: 7 hours in all; 405 invoiced before tax + 180 waiting = 585 of the 600 budget.
  // Shop refit: 3 hours, none billable. The list runs by due date, the undated last.
  assert.deepEqual((await rowsOf(page.locator('#main .card'))), [
    'Brand refresh zeta studio Active 06/30/2026 0 of 3 7:00 $180.00 98% of $600.00 Open',
    'Shop refit Internal Active — 0 of 1 3:00 — — Open',
  ]);
  await page.click('#main a[data-v=project]:has-text("Brand refresh")');
  assert.deepEqual(await page.locator('.kpi .val').allInnerTexts(), ['7:00', '$180.00', '$405.00', '$600.00']);
  assert.deepEqual((await rowsOf(card('Time entries'))).map((r) => r.replace(/ Edit Delete$/, '')), [
    '06/19/2026 Brand refresh Website Page layouts 2:00 $90.00 $180.00 Unbilled',
    '06/10/2026 Brand refresh Logo Internal review 0:30 — — Not billable',
    '06/03/2026 Brand refresh Logo Final artwork 1:30 $90.00 $135.00 Invoiced INV-1016',
    '05/28/2026 Brand refresh Logo Sketches 2:00 $90.00 $180.00 Invoiced INV-1016',
    '05/27/2026 Brand refresh Kick-off call 1:00 $90.00 $90.00 Invoiced INV-1016',
    'Total 7:00 $585.00',
  ]);
  await page.click('a.nav[data-v=time]');
  await page.click('[data-act=tmRange][data-k=unbilled]');
  assert.deepEqual(await rowsOf(card('Ready to bill')), [
    'Brand refresh zeta studio $180.00 Create invoice',
  ]);
  await page.click('a.nav[data-v=tasks]');
  assert.deepEqual(await page.locator('.col-h').allInnerTexts().then((t) => t.map(flat)), ['TO DO 2', 'DOING 2', 'DONE 0']);
  // Due before today and not done: overdue.
  assert.deepEqual(await page.locator('#board .late').allInnerTexts(), ['Overdue · 06/05/2026', 'Overdue · 06/12/2026']);
  await page.screenshot({ path: '/tmp/worked-board.png', fullPage: true });
});
