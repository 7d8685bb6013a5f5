// Switching over in the browser against the real host: the five steps in order on small files
// (workbooks LibreOffice wrote, a tab-separated list, a Windows-1252 CSV), the matching table of an
// unbalanced trial balance, "Check my numbers", undo after use, and the run's refusals. The tests
// watch the host's restore point before each run, and can answer it themselves to make it fail.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openApp, readyBooks, unbalancedEntries, waitForBooks } from './harness.mjs';
import { makeWorkbook, makeZip } from '../test/fixtures/zip-maker.mjs';
import { TOO_WIDE } from '../src/import/limits.js';

const fixture = (f) => new URL(`../test/fixtures/import/${f}`, import.meta.url).pathname;
const toast = (page, text) => page.locator('#toast', { hasText: text }).waitFor();

// Opens the import view with the restore-point request passed to the host, or answered by
// `answer`; gives the app and the list of requests made.
async function openImport(answer) {
  const app = await openApp({ books: await readyBooks({ items: [] }) });
  const asked = [];
  await app.page.route('**/api/backup/before', (route) => {
    asked.push(route.request().postDataJSON());
    if (!answer) return route.continue();
    return route.fulfill({ status: answer.status, contentType: 'application/json', body: JSON.stringify(answer.body) });
  });
  app.page.on('dialog', (d) => d.accept());
  await app.page.click('#nav [data-v=import]');
  return { ...app, asked };
}

const load = (page, file) => page.setInputFiles('#impFile', fixture(file));
const importButton = (page) => page.locator('[data-act=impRun]');

test('the five steps in order, Check my numbers, and undo after use', async () => {
  const { page, host, asked, close } = await openImport();
  try {
    // 1. Customers from a workbook: the total line never shows, a name comes from first and last.
    await load(page, 'customers.xlsx');
    await page.getByText('loaded customers.xlsx (4 rows)').waitFor();
    assert.equal(await page.locator('#map_email').inputValue(), '3');
    assert.equal(await importButton(page).textContent(), 'Import 3 customers');
    await importButton(page).click();
    await toast(page, 'Imported 3 customers');
    assert.match(await page.locator('.step').first().textContent(), /✓ 3 imported/);

    // 2. Items from tab-separated text.
    assert.match(await page.locator('.step.cur').textContent(), /2\. 📦 Products & services/);
    await load(page, 'items.tsv');
    await importButton(page).click();
    await toast(page, 'Imported 3 products & services. 2 items came in with stock on hand.');

    // 3. Opening balances: no start date yet, then a trial balance that is off by 10.00.
    await load(page, 'trial-balance.xlsx');
    await importButton(page).click();
    await toast(page, 'Choose your start date first.');
    await page.fill('#impStart', '2025-01-01');
    await page.locator('#impStart').dispatchEvent('change');
    const rows = page.locator('#impAccts tbody tr');
    assert.match(await rows.first().textContent(), /1000 · Checking\$5,000\.00/);
    assert.equal(await rows.first().locator('select').inputValue(), '1000');
    assert.equal(await rows.nth(6).locator('select').inputValue(), 'new:liability', 'Shareholder Loan');
    await rows.nth(3).locator('select').selectOption('new:asset'); // Delivery Truck, guessed an expense
    assert.match(await rows.last().textContent(), /Totals\$18,050\.00\$18,040\.00Off by \$10\.00: goes to Opening Balance Equity/);
    await page.getByText('Import 8 account balances').click();
    await toast(page, 'Imported 8 account balances');

    // 4. Open invoices from an aging report with titles, a blank first heading and serial dates.
    await load(page, 'ar-aging.xlsx');
    assert.equal(await page.locator('#map_customer').inputValue(), '0');
    await importButton(page).click();
    await toast(page, 'Imported 2 open invoices');

    // 5. Unpaid bills from a CSV written in Windows-1252.
    await load(page, 'bills-windows-1252.csv');
    assert.match(await page.locator('.scrollbox tbody').textContent(), /Café Olé Supplies.*Green Thumb Nursery – Wholesale/);
    await importButton(page).click();
    await toast(page, 'Imported 2 unpaid bills');

    let books = await waitForBooks(host, (b) => b.imports.length === 5);
    assert.deepEqual(asked, Array(5).fill({ what: 'import' }));
    const kept = readdirSync(join(host.dataDir, 'backups')).filter((f) => /^before-import-.*\.json$/.test(f));
    assert.equal(kept.length, 5, 'the host kept the books before each run');
    assert.deepEqual(books.clients.map((c) => c.name), ['Acme Landscaping', 'Bolt Hardware', 'Cy Diaz']);
    assert.equal(books.clients[0].address, '1 Oak St\nSacramento, CA 95814');
    const truck = books.accounts.find((a) => a.name === 'Delivery Truck');
    assert.deepEqual([truck.num, truck.type], ['1800', 'asset']);
    const obe = books.accounts.find((a) => a.obe);
    const opening = books.journal.find((e) => e.src?.t === 'open');
    assert.equal(opening.date, '2024-12-31');
    assert.deepEqual(opening.lines.at(-1), { a: obe.id, d: 0, c: 10 });
    assert.deepEqual(books.invoices.map((i) => [i.num, i.date, i.due]), [['1001', '2024-11-15', '2024-12-15'], ['1002', '2024-12-01', '2024-12-31']]);
    assert.deepEqual(books.bills.map((b) => [b.vendor, b.ref, b.due]),
      [['Café Olé Supplies', 'B-17', '2025-01-09'], ['Green Thumb Nursery – Wholesale', '', '2024-12-20']]);
    assert.deepEqual(unbalancedEntries(books), []);

    await page.getByText('Check my numbers').click();
    const dlg = page.locator('#modal');
    assert.deepEqual(await dlg.locator('.chk-row').allTextContents(), [
      'Accounts Receivable vs. unpaid invoices$750.00 vs $750.00 Matches',
      'Accounts Payable vs. unpaid bills$410.00 vs $410.00 Matches',
      'Inventory vs. items in stock (qty × cost)$300.00 vs $300.00 Matches',
      'Opening Balance Equity$10.00 Usually moved to Owner’s Capital or Retained Earnings with a journal entry; ask your accountant.',
    ]);
    await dlg.getByText('Close').click();

    // Pay one imported bill, then undo the bills import: the paid bill stays.
    await page.click('#nav [data-v=bills]');
    await page.locator('#main tbody tr', { hasText: 'Café Olé' }).getByText('Pay').click();
    await page.locator('#modal').getByText('Save').click();
    await toast(page, 'Bill payment recorded');
    await page.click('#nav [data-v=import]');
    const recent = page.locator('.card', { hasText: 'Recent imports' });
    assert.match(await recent.locator('tbody tr').first().textContent(), /Unpaid bills \(money you owe\)2 from bills-windows-1252\.csvUndo/);
    await recent.locator('tbody tr').first().getByText('Undo').click();
    await toast(page, 'Undone. 1 record(s) were kept because they are already in use.');
    books = await waitForBooks(host, (b) => b.imports.at(-1).undone);
    assert.deepEqual(books.bills.map((b) => b.vendor), ['Café Olé Supplies']);
    assert.match(await page.locator('.step').nth(4).textContent(), /Not yet/);
  } finally {
    await close();
  }
});

test('the run stops with the host’s message when the safety copy fails, and nothing changes', async () => {
  const { page, host, close } = await openImport({ status: 500, body: { ok: false, error: 'Backup failed: the disk is full' } });
  try {
    await load(page, 'customers.xlsx');
    await importButton(page).click();
    await toast(page, 'Backup failed: the disk is full');
    assert.equal(await importButton(page).textContent(), 'Import 3 customers', 'the file stays loaded');
    assert.deepEqual(host.readBooks().clients, []);
  } finally {
    await close();
  }
});

test('a zip bomb is refused with its message and leaves the loaded file as it was', async () => {
  const { page, close } = await openImport();
  try {
    await load(page, 'customers.xlsx');
    await page.setInputFiles('#impFile', {
      name: 'bomb.xlsx', mimeType: 'application/octet-stream',
      buffer: Buffer.from(makeZip([['xl/worksheets/sheet1.xml', new Uint8Array(50 * 1024 * 1024)]])),
    });
    await toast(page, 'unpacks to far more data than a workbook holds');
    await page.getByText('loaded customers.xlsx (4 rows)').waitFor();
  } finally {
    await close();
  }
});

test('a file far wider than any export is refused on the import screen before a column drop-down is built', async () => {
  const { page, host, close } = await openImport();
  try {
    const wide = [
      ['wide.csv', Buffer.from(`${Array.from({ length: 100000 }, (_, i) => `Column ${i}`).join(',')}\nAnn,a@x\n`)],
      ['wide.xlsx', Buffer.from(makeWorkbook({ sheetData: '<row><c r="A1"><v>1</v></c><c r="XFC1"><v>2</v></c></row>' }))],
    ];
    for (const [name, buffer] of wide) {
      const t = Date.now();
      await page.setInputFiles('#impFile', { name, mimeType: 'application/octet-stream', buffer });
      await page.locator('#impErr', { hasText: TOO_WIDE }).waitFor();
      assert.ok(Date.now() - t < 5000, `${name} refused in ${Date.now() - t} ms`);
      assert.equal(await page.locator('#main select').count(), 0, name);
      assert.equal(await page.locator('[data-act=impRun]').count(), 0, name);
    }
    await load(page, 'customers.xlsx');
    await page.getByText('loaded customers.xlsx (4 rows)').waitFor();
    assert.equal(await page.locator('#impErr').count(), 0, 'a file that loads clears the refusal');
    assert.deepEqual(host.readBooks().clients, []);
  } finally {
    await close();
  }
});

test('open invoices from a workbook that counts its dates from 1904 land on their own days', async () => {
  const { page, host, close } = await openImport();
  try {
    await page.click('.step[data-k=invoices]');
    await page.fill('#impStart', '2025-01-01');
    await page.locator('#impStart').dispatchEvent('change');
    const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
    const cell = (v) => `<c t="inlineStr"><is><t>${v}</t></is></c>`;
    await page.setInputFiles('#impFile', { name: 'aging-mac.xlsx', mimeType: 'application/octet-stream', buffer: Buffer.from(makeZip([
      ['xl/workbook.xml', `<workbook xmlns:r="${REL}"><workbookPr date1904="1"/><sheets><sheet name="A/R" r:id="rId1"/></sheets></workbook>`],
      ['xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        `<Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>`],
      ['xl/worksheets/sheet1.xml', `<worksheet><sheetData><row>${cell('Customer')}${cell('Date')}${cell('Due Date')}${cell('Amount')}` +
        `${cell('Open Balance')}</row><row>${cell('Ann Lee')}<c><v>43799</v></c><c><v>43829</v></c><c><v>500</v></c><c><v>200</v></c></row>` +
        '</sheetData></worksheet>'],
    ])) });
    assert.equal(await page.locator('#map_balance').inputValue(), '4', 'what is still owed, not the amount');
    await page.locator('[data-act=impRun]').click();
    await toast(page, 'Imported 1 open invoices');
    const books = await waitForBooks(host, (b) => b.invoices.length === 1);
    assert.deepEqual(books.invoices.map((i) => [i.date, i.due, i.lines[0].price]), [['2023-12-01', '2023-12-31', 200]]);
  } finally {
    await close();
  }
});
