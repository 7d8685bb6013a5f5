// The dashboard in the real page against the real host: the start view, its two buttons, the
// recurring prompt, links into invoices and customers, and the backup prompt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addDays, addMonths, db, setDb, today } from '../src/core/books.js';
import { post } from '../src/core/ledger.js';
import { createInvoice } from '../src/sales/invoices.js';
import { longDay } from '../src/dashboard/dashboard.js';
import { fillForm, openApp, readyBooks, waitForBooks } from './harness.mjs';

const ON = today();

// A shop with capital in the bank, one overdue invoice to a customer whose maintenance contract
// renewed last week, a hosting plan renewing next month, and a tracked item with none left.
async function shopBooks(patch = {}) {
  setDb(await readyBooks());
  db.clients.push({
    id: 'c1', name: 'Harbor Cafe', contact: '', phone: '', email: '', address: '', notes: '',
    sites: [
      { domain: 'Espresso machine service', status: 'Active', platform: 'Maintenance', domainRenew: addDays(ON, -7) },
      { domain: 'harborcafe.com', status: 'Active', platform: 'Hosting', domainRenew: addDays(ON, 30) },
    ],
  });
  post(addMonths(ON, -3), 'Capital', [{ a: '1000', d: 5000, c: 0 }, { a: '3000', d: 0, c: 5000 }]);
  createInvoice({
    clientId: 'c1', date: addDays(ON, -40), terms: 30, taxRate: 0,
    lines: [{ desc: 'Catering', qty: 1, price: 640, tax: false }],
  });
  db.items.push({ id: 'beans', name: 'Coffee beans 1 kg', type: 'product', track: true, qty: 0, reorder: 0, cost: 12, price: 20 });
  return Object.assign(db, patch);
}

async function withApp(books, fn) {
  const app = await openApp({ books });
  try {
    await fn(app);
  } finally {
    await app.close();
  }
}

const text = (page, sel) => page.locator(sel).innerText();

test('the page starts on the dashboard with the shop standing as of today', async () => withApp(await shopBooks(), async ({ page }) => {
  assert.equal(await text(page, '#main h1'), 'Dashboard');
  assert.equal(await text(page, '#main .head .sub'), longDay(ON));
  assert.equal(await text(page, '#nav a.nav.on'), 'Dashboard');
  assert.deepEqual(await page.locator('.kpi .val').allInnerTexts(), ['$5,000.00', '$640.00', expectMonth(), expectYear()]);
  assert.match(await text(page, '.eq'), /\$5,640\.00[\s\S]*\$0\.00[\s\S]*\$5,640\.00[\s\S]*Books in balance/);
  assert.match(await text(page, '.card:has(h2:text("Unpaid invoices"))'), /INV-1001\s+Harbor Cafe\s+Overdue\s+\$640\.00/);
  assert.match(await text(page, '.card:has(h2:text("Low stock"))'), /Coffee beans 1 kg\s+0 on hand\s+reorder at 0/);
  const renew = page.locator('.card:has(h2:text("Renewals in the next 60 days")) tbody tr');
  assert.deepEqual(await renew.allInnerTexts(), [
    `Espresso machine service\tHarbor Cafe\tMaintenance\tPast · ${fmt(addDays(ON, -7))}`,
    `harborcafe.com\tHarbor Cafe\tHosting\t${fmt(addDays(ON, 30))}`,
  ]);
  assert.deepEqual(await renew.locator('td.neg').allInnerTexts(), [`Past · ${fmt(addDays(ON, -7))}`]);
  await page.screenshot({ path: '/tmp/dashboard.png', fullPage: true });
}));

// The invoice is dated 40 days ago: this month's income and this year's profit hold it only when
// that day falls in the current month or year.
const fmt = (iso) => `${iso.slice(5, 7)}/${iso.slice(8)}/${iso.slice(0, 4)}`;
const expectMonth = () => (addDays(ON, -40).slice(0, 7) === ON.slice(0, 7) ? '$640.00' : '$0.00');
const expectYear = () => (addDays(ON, -40).slice(0, 4) === ON.slice(0, 4) ? '$640.00' : '$0.00');

test('"+ New sale / invoice" opens the point of sale; "+ Expense" records one and the dashboard shows it', async () =>
  withApp(await shopBooks(), async ({ page, host }) => {
    await page.click('.head >> text=+ New sale / invoice');
    assert.equal(await text(page, '#main h1'), 'Point of Sale');
    await page.click('a.nav[data-v=dash]');
    await page.click('.head >> text=+ Expense');
    assert.equal(await text(page, '#modal h2'), 'New expense');
    await fillForm(page, { amount: '250.10', payee: 'City Power', acct: '6700' });
    await waitForBooks(host, (b) => b.expenses.length === 1);
    assert.equal(await text(page, '#main h1'), 'Dashboard');
    assert.equal(await text(page, '.kpi .val >> nth=0'), '$4,749.90');
  }));

test('"Generate now" makes the due invoices and shows the invoice list', async () => {
  const plan = (id, next) => ({
    id, clientId: 'c1', lines: [{ itemId: '', desc: 'Hosting', qty: 1, price: 30, tax: false }],
    taxRate: 0, notes: '', terms: 15, freq: 'monthly', next, active: true,
  });
  const books = await shopBooks({ recurring: [plan('r1', ON), plan('r2', addDays(ON, 3))] });
  await withApp(books, async ({ page, host }) => {
    assert.equal(await text(page, '#main .card:has([data-act=runRecurring]) > div'), '1 recurring invoice is due to be generated.');
    await page.click('text=Generate now');
    assert.equal(await text(page, '#main h1'), 'Invoices');
    assert.equal(await text(page, '#toast'), '1 invoice generated');
    const b = await waitForBooks(host, (x) => x.invoices.length === 2);
    assert.equal(b.recurring[0].next, addMonths(ON, 1));
    await page.click('a.nav[data-v=dash]');
    assert.equal(await page.locator('[data-act=runRecurring]').count(), 0);
  });
});

test('links open the invoice dialog and the customer page', async () => withApp(await shopBooks(), async ({ page }) => {
  await page.click('#main a:text("INV-1001")');
  await page.locator('#modal .dialog').waitFor();
  assert.match(await text(page, '#modal'), /INV-1001[\s\S]*Harbor Cafe/);
  await page.click('#modal [data-act=closeModal]');
  await page.click('#main a:text("harborcafe.com")');
  assert.equal(await text(page, '#main h1'), 'Harbor Cafe');
  assert.equal(await text(page, '#nav a.nav.on'), 'Customers');
}));

test('the backup prompt leads to the settings view, and "Not now" hides it for good, across a restart', async () => {
  let saved;
  await withApp(await shopBooks(), async ({ page, host }) => {
    const prompt = page.locator('.nudge:has-text("Protect your books.")');
    assert.match(await prompt.innerText(),
      /Choose a backup folder \(OneDrive, Google Drive or a USB stick\) and Tillwright keeps a copy there automatically\./);
    await prompt.locator('text=Set up backups').click();
    assert.equal(await text(page, '#main h1'), 'Settings & Backup');
    await page.locator('.card h2:text-is("Automatic backups")').waitFor();
    await page.click('a.nav[data-v=dash]');
    await prompt.locator('text=Not now').click();
    assert.equal(await prompt.count(), 0);
    saved = await waitForBooks(host, (b) => b.hideBackupNudge === true);
  });
  await withApp(saved, async ({ page }) => {
    assert.equal(await text(page, '#main h1'), 'Dashboard');
    assert.equal(await page.locator('text=Protect your books.').count(), 0);
  });
});
