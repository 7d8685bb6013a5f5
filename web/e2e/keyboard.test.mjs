// Keyboard-only use of the real page against the real host: once the page is open, nothing is
// clicked; every step is Tab, Enter, Space, Escape, arrows, typing or a shortcut.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { db, setDb, today } from '../src/core/books.js';
import { createInvoice, invTotals } from '../src/sales/invoices.js';
import { CLOCK, workedBook } from '../test/fixtures/worked-book.mjs';
import { launchBrowser, openApp, readyBooks, startHost, waitForBooks } from './harness.mjs';

const WIDGET = { id: 'wid', name: 'Widget', type: 'product', sku: 'W-1', desc: '', price: 25, cost: 4, qty: 5,
  track: true, reorder: 0, incomeAcct: '4200', taxable: true };
const CLIENT = { id: 'c1', name: 'Harbor Cafe', contact: 'Mia Lopez', phone: '', email: '', address: '', notes: '', sites: [] };

async function books(arrange = () => {}) {
  setDb(await readyBooks({ items: [structuredClone(WIDGET)], clients: [structuredClone(CLIENT)] }));
  arrange();
  return structuredClone(db);
}

// Opens the app on the books that `arrange` makes (see books) and runs fn on it.
async function withKeys(arrange, fn) {
  const app = await openApp({ books: await books(arrange) });
  try { await fn(app); } finally { await app.close(); }
}

// Presses Tab (Shift+Tab when back) until the focused element matches sel; fails after 80 presses.
async function tabTo(page, sel, back = false) {
  for (let i = 0; i < 80; i++) {
    if (await page.evaluate((s) => document.activeElement?.matches(s), sel)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`Tab never reached ${sel}`);
}
const focused = (page, sel) => page.evaluate((s) => !!document.activeElement?.matches(s), sel);

test('a sale at the point of sale, from an empty cart to the receipt', () => withKeys(undefined, async ({ page, host }) => {
  await page.keyboard.press('n');
  assert.equal(await page.textContent('#main h1'), 'Point of Sale');
  assert.ok(await focused(page, '#posQ'), 'N lands in the item search');
  await page.keyboard.type('widg');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter'); // a second Widget
  assert.equal(await page.inputValue('#posCart [data-l=qty]'), '2');
  // The tiles themselves are buttons: Tab reaches one and Space adds it.
  await tabTo(page, '.tile[data-id=wid]');
  await page.keyboard.press(' ');
  assert.equal(await page.inputValue('#posCart [data-l=qty]'), '3');
  await tabTo(page, '[data-act=saveCart][data-paid]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#modal [role=dialog] .doc');
  assert.match(await page.textContent('#modal .doc-title'), /SALES RECEIPT/);
  const b = await waitForBooks(host, (x) => x.invoices.length === 1);
  assert.equal(b.invoices[0].payments.length, 1);
  assert.equal(b.items[0].qty, 2);
}));

test('an invoice made from the keyboard and then paid', () => withKeys(undefined, async ({ page, host }) => {
  await page.keyboard.press('i');
  assert.ok(await focused(page, '#posClient'), 'I lands on the customer to bill');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.inputValue('#posClient'), 'c1');
  await tabTo(page, '#posQ', true);
  await page.keyboard.type('widget');
  await page.keyboard.press('Enter');
  await tabTo(page, '[data-act=saveCart]:not([data-paid])');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#modal [role=dialog] .doc');
  await tabTo(page, '#modal [data-act=payForm]');
  await page.keyboard.press('Enter');
  assert.ok(await focused(page, '#f_date'), 'the payment dialog opens at its first field');
  await page.keyboard.press('Enter'); // the balance is filled in: Enter saves
  await page.waitForSelector('#modal.hidden', { state: 'attached' });
  const b = await waitForBooks(host, (x) => x.invoices[0]?.payments?.length === 1);
  assert.equal(b.invoices[0].clientId, 'c1');
  assert.equal(b.invoices[0].payments[0].amount, invTotals(b.invoices[0]).total);
}));

test('a report opened and exported', () => withKeys(undefined, async ({ page }) => {
  await tabTo(page, 'a.nav[data-v=reports]');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#main h1'), 'Reports');
  await tabTo(page, '[data-act=repPick][data-k=bs]');
  await page.keyboard.press('Enter');
  assert.ok(await focused(page, '[data-act=repPick][data-k=bs][aria-pressed=true]'), 'the chosen chip keeps the focus');
  assert.match(await page.textContent('#report'), /Balance Sheet/);
  await tabTo(page, '[data-act=repCsv]', true);
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  assert.match(download.suggestedFilename(), /\.csv$/);
  assert.match(readFileSync(await download.path(), 'utf8'), /Total Liabilities \+ Owner's Equity/);
}));

test('a dialog keeps the focus inside, and gives it back to its opener on Escape and on save',
  () => withKeys(() => createInvoice({ clientId: 'c1', date: today(), terms: 15, taxRate: 0,
    lines: [{ itemId: 'wid', desc: 'Widget', qty: 4, price: 25, tax: false }] }), async ({ page, host }) => {
    await tabTo(page, 'a.nav[data-v=invoices]');
    await page.keyboard.press('Enter');
    const opener = '#main [data-act=payForm]';
    await tabTo(page, opener);
    await page.keyboard.press('Enter');
    assert.ok(await focused(page, '[role=dialog][aria-modal=true] #f_date'));
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press(i % 3 ? 'Tab' : 'Shift+Tab');
      assert.ok(await focused(page, '[role=dialog] *'), `Tab ${i + 1} stays in the dialog`);
    }
    await page.keyboard.press('Escape');
    assert.ok(await focused(page, opener), 'Escape gives the focus back');

    await page.keyboard.press('Enter');
    await tabTo(page, '#f_amount'); // Tab first walks the date's month, day and year
    await page.keyboard.press('Control+A');
    await page.keyboard.type('40');
    await page.keyboard.press('Enter');

    await waitForBooks(host, (x) => x.invoices[0].payments?.length === 1);
    // The list was drawn again; the focus is on the new list's button for the same invoice.
    assert.ok(await focused(page, opener), 'saving gives the focus back to the redrawn opener');
  }));

test('shortcuts: "/" finds the search; letters never fire while typing or with a dialog open',
  () => withKeys(undefined, async ({ page }) => {
    await tabTo(page, 'a.nav[data-v=invoices]');
    await page.keyboard.press('Enter');
    await page.keyboard.press('/');
    assert.ok(await focused(page, '#invQ'));
    await page.keyboard.type('ni');
    assert.equal(await page.inputValue('#invQ'), 'ni');
    assert.equal(await page.textContent('#main h1'), 'Invoices');
    await tabTo(page, '#main [data-act=go][data-v=pos]', true);
    assert.match(await page.getAttribute('#main [data-act=go][data-v=pos]', 'title'), /\(N\).*\(I\)/);
    await tabTo(page, 'a.nav[data-v=clients]', true);
    await page.keyboard.press('Enter');
    await tabTo(page, '[data-act=clientForm]');
    await page.keyboard.press('Space');
    assert.ok(await page.isVisible('#modal [role=dialog]'), 'Space presses the focused button');
    await tabTo(page, '#modal [data-act=closeModal]');
    await page.keyboard.press('n');
    assert.equal(await page.textContent('#main h1'), 'Customers', 'no shortcut over a dialog');
    assert.ok(await page.isVisible('#modal [role=dialog]'));
  }));

test('every kind of control works from the keyboard: chips, record links, board arrows, import steps', async () => {
  const host = await startHost({ books: JSON.parse(JSON.stringify(workedBook())) });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1360, height: 880 } });
    await page.clock.setFixedTime(new Date(CLOCK));
    await page.goto(host.url);
    await page.waitForSelector('#main .kpis');
    const doing = () => page.locator('.col[data-k=doing] .tcard').count();
    // [view, control, key, what must hold afterwards]
    const cases = [
      ['invoices', '[data-act=invFilter][data-k=Overdue]', 'Space',
        async () => assert.ok(await focused(page, '[data-k=Overdue][aria-pressed=true]'))],
      ['clients', '#main a[data-v=client]', 'Enter',
        async () => assert.match(await page.textContent('#main'), /All customers/)],
      ['tasks', '.col[data-k=todo] [data-act=taskMove]', 'Enter', async () => assert.equal(await doing(), 3)],
      ['import', '[data-act=impStep][data-k=items]', 'Space',
        async () => assert.ok(await focused(page, '[data-k=items][aria-current=step]'))],
    ];
    for (const [view, control, key, check] of cases) {
      await tabTo(page, `a.nav[data-v=${view}]`);
      await page.keyboard.press('Enter');
      await tabTo(page, control);
      await page.keyboard.press(key);
      await check();
    }
  } finally {
    await browser.close();
    await host.stop();
  }
});

test('a date typed key by key into a box that redraws its view is the date the view then shows', () =>
  withKeys(undefined, async ({ page, host }) => {
    const shows = (sel, want) => async () => assert.match(await page.textContent(sel), want);
    // [view, control to press first, date box, keys typed, key that sets it, date set, where the focus
    //  is then (after Tab the next control; the ledger has none after its last box), what the view shows]
    const cases = [
      ['reports', '', '#repFrom', '3152023', 'Tab', '2023-03-15', '#repTo', shows('#report .rephd .mut', /^03\/15\/2023 – /)],
      ['reports', '', '#repTo', '12312024', 'Enter', '2024-12-31', '#repTo',
        shows('#report .rephd .mut', /^03\/15\/2023 – 12\/31\/2024$/)],
      ['ledger', '', '#glFrom', '03152023', 'Enter', '2023-03-15', '#glFrom'],
      ['ledger', '', '#glTo', '12312024', 'Tab', '2024-12-31', 'body'],
      ['import', '[data-act=impStep][data-k=opening]', '#impStart', '3152023', 'Tab', '2023-03-15', '#impFile',
        shows('#main .startdate', /start date in \S+: 03\/15\/2023/)],
    ];
    for (const [view, first, box, keys, set, want, then, check] of cases) {
      await tabTo(page, `a.nav[data-v=${view}]`);
      await page.keyboard.press('Enter');
      if (first) {
        await tabTo(page, first);
        await page.keyboard.press('Enter');
      }
      await tabTo(page, box);
      await page.$eval(box, (el) => { el.typedInto = true; });
      for (const key of keys) await page.keyboard.press(key);
      // Tab goes on to the box's calendar button before it leaves the box.
      do await page.keyboard.press(set);
      while (set === 'Tab' && await page.evaluate(() => document.activeElement?.typedInto));
      // The view is drawn again from the date it was given: a new box in the old one's place.
      await page.waitForFunction((sel) => !document.querySelector(sel).typedInto, box, { timeout: 2000 });
      assert.equal(await page.inputValue(box), want, `${box} after ${keys} and ${set}`);
      await check?.();
      assert.ok(await focused(page, then), `after ${set} in ${box} the focus is on ${then}`);
    }
    const b = await waitForBooks(host, (x) => x.importStart === '2023-03-15');
    assert.equal(b.importStart, '2023-03-15');
    // A date left without its year sets nothing: the box keeps what was typed and a notice says why.
    await tabTo(page, 'a.nav[data-v=reports]');
    await page.keyboard.press('Enter');
    await tabTo(page, '#repFrom');
    await page.$eval('#repFrom', (el) => { el.typedInto = true; });
    for (const key of ['0', '6', '1', '2', 'Backspace']) await page.keyboard.press(key);
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#toast.bad'), 'Enter the whole date: month, day and year.');
    assert.equal(await page.$eval('#repFrom', (el) => el.typedInto && el.validity.badInput), true);
    assert.match(await page.textContent('#report .rephd .mut'), /^03\/15\/2023 – 12\/31\/2024$/);
  }));
