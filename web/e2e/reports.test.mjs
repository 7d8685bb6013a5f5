// The Reports view in the real page against the real host, with the page's clock on 15 June 2025:
// every report opened through its chip, dates typed and preset, both groupings, the CSV download
// read back by Python's csv module, and the balance sheet printed to PDF.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { db, setDb } from '../src/core/books.js';
import { post } from '../src/core/ledger.js';
import { addPayment, createInvoice } from '../src/sales/invoices.js';
import { recordBillPayment, saveBill } from '../src/purchases/bills.js';
import { saveExpense } from '../src/purchases/expenses.js';
import { launchBrowser, readyBooks, startHost } from './harness.mjs';

const SHOTS = '/tmp/shots';
const je = (date, dr, cr, amt) => post(date, 'test', [{ a: dr, d: amt, c: 0 }, { a: cr, d: 0, c: amt }]);

// A year and a half of a small shop: capital, sales with tax, payments, equipment, a draw, rent,
// a part-paid bill, and one tracked item in stock.
async function shopBooks() {
  setDb(await readyBooks({
    clients: [{ id: 'c1', name: 'Acme, Inc.', sites: [] }],
    items: [{ id: 'w', name: 'Widget', type: 'product', sku: 'W', desc: '', price: 25, cost: 4, qty: 5, track: true,
      reorder: 0, incomeAcct: '4200', taxable: true }],
  }));
  je('2024-01-02', '1000', '3000', 20000);
  const old = createInvoice({ clientId: 'c1', date: '2024-03-01', terms: 15, taxRate: 7.25,
    lines: [{ desc: 'Setup', qty: 10, price: 100, tax: true }] });
  addPayment(old, { date: '2024-03-20', amount: 1072.5, method: 'Check', acct: '1000' });
  createInvoice({ clientId: 'c1', date: '2025-05-01', terms: 15, taxRate: 7.25,
    lines: [{ desc: 'Consulting', qty: 2, price: 250, tax: true }] });
  const cash = createInvoice({ date: '2025-06-10', terms: 0, taxRate: 7.25, lines: [{ desc: 'Repair', qty: 1, price: 40, tax: false }] });
  addPayment(cash, { date: '2025-06-10', amount: 40, method: 'Cash', acct: '1010' });
  je('2025-02-01', '1500', '1000', 2400);
  je('2025-04-01', '3100', '1000', 500);
  saveExpense(null, { date: '2025-03-05', amount: 1200, payee: 'Landlord', acct: '6150', paidFrom: '1000', memo: '' });
  const bill = saveBill({ vendor: 'Staples', ref: 'S-1', date: '2025-05-20', due: '2025-06-04', memo: '' },
    [{ acct: '6200', amount: 300 }]);
  recordBillPayment(bill.id, { date: '2025-06-01', amount: 100, acct: '1000' });
  return structuredClone(db);
}

let host;
let browser;
let page;

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  host = await startHost({ books: await shopBooks() });
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1360, height: 880 }, acceptDownloads: true });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.clock.setFixedTime(new Date(2025, 5, 15, 12));
  await page.goto(host.url);
  await page.click('a.nav[data-v=reports]');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const text = (sel) => page.textContent(sel);
const title = () => text('#report .reptitle');
const sub = () => text('#report .rephd .mut');

// The report's table as the screen shows it: heads, then each row's cells without the filler cell.
const screenRows = () => page.$$eval('#report table tr', (trs) => trs.map((tr) =>
  [...tr.children].filter((td) => !td.hasAttribute('colspan')).map((td) => td.textContent)));

// Money as the screen writes it ($1,234.50, negatives in brackets), in the CSV's form.
const plain = (s) => {
  const m = /^(\()?\$([\d,]+\.\d\d)\)?$/.exec(s);
  return m ? `${m[1] ? '-' : ''}${m[2].replace(/,/g, '')}` : s;
};

const readCsv = (path) => JSON.parse(execFileSync('python3', ['-c',
  'import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))))', path]));

test('each chip opens its report with the dates it reads and a card sized to it', async () => {
  assert.equal(await page.inputValue('#repFrom'), '2025-01-01', 'the view starts on this year');
  assert.equal(await page.inputValue('#repTo'), '2025-06-15');
  const cases = [
    ['pl', 'Income Statement (P&L)', 'Income Statement (Profit & Loss)', 'period', true],
    ['bs', 'Balance Sheet', 'Balance Sheet', 'asof', true],
    ['cf', 'Cash Flow', 'Statement of Cash Flows', 'period', true],
    ['tb', 'Trial Balance', 'Trial Balance', 'asof', true],
    ['sales', 'Sales', 'Sales by customer', 'period', false],
    ['exp', 'Expenses', 'Expenses by category', 'period', true],
    ['ar', 'A/R Aging', 'Accounts Receivable Aging', 'asof', false],
    ['ap', 'A/P Aging', 'Accounts Payable Aging', 'asof', false],
    ['grt', 'Sales tax', 'Sales tax report', 'period', false],
    ['inv', 'Inventory Valuation', 'Inventory Valuation', 'none', false],
  ];
  for (const [k, chip, want, dates, narrow] of cases) {
    await page.click(`[data-act=repPick][data-k=${k}]`);
    assert.equal(await text('.chip.on[data-act=repPick]'), chip);
    assert.equal(await title(), want);
    assert.equal(await page.locator('#repFrom').count(), dates === 'period' ? 1 : 0, `${k} from box`);
    assert.equal(await page.locator('#repTo').count(), dates === 'none' ? 0 : 1, `${k} to box`);
    assert.equal(await page.locator('[data-act=repPreset]').count(), dates === 'period' ? 5 : 0);
    const width = await page.$eval('#report', (el) => getComputedStyle(el).maxWidth);
    assert.equal(width, narrow ? '760px' : 'none', `${k} card width`);
    if (dates === 'asof') assert.equal(await sub(), 'As of 06/15/2025');
    if (k === 'ar') await page.screenshot({ path: `${SHOTS}/reports-ar.png` });
  }
  await page.click('[data-act=repPick][data-k=pl]');
  assert.equal(await text('#report tr.grand td.num.neg'), '($960.00)', 'a loss shows in the bad colour');
  await page.screenshot({ path: `${SHOTS}/reports-pl.png` });
});

test('dates typed or preset redraw the report, and an empty end date has a meaning', async () => {
  await page.click('[data-act=repPick][data-k=pl]');
  await page.fill('#repFrom', '2024-01-01');
  assert.equal(await sub(), '01/01/2024 – 06/15/2025');
  assert.match(await text('#report'), /4000 · Service Revenue\$1,540\.00/);
  await page.click('[data-act=repPreset][data-k=last]');
  assert.deepEqual([await page.inputValue('#repFrom'), await page.inputValue('#repTo')], ['2024-01-01', '2024-12-31']);
  assert.match(await text('#report'), /Net Income\$1,000\.00/);
  await page.click('[data-act=repPick][data-k=bs]'); // the dates survive a change of report
  assert.equal(await sub(), 'As of 12/31/2024');
  await page.fill('#repTo', '');
  assert.equal(await sub(), 'As of 06/15/2025');
  await page.click('[data-act=repPick][data-k=cf]');
  assert.equal(await sub(), '01/01/2024 –  · indirect method');
  await page.fill('#repFrom', '');
  assert.equal(await page.inputValue('#repFrom'), '2025-01-01', 'an emptied start goes back to this year');
  await page.click('[data-act=repPreset][data-k=all]');
  assert.equal(await page.inputValue('#repFrom'), '2024-01-02');
});

test('both groupings change the report and its heads', async () => {
  await page.click('[data-act=repPreset][data-k=year]');
  await page.click('[data-act=repPick][data-k=sales]');
  const cases = [
    ['repGroup', 'item', 'Sales by item', ['Item', 'Quantity', 'Sales', 'Tax', 'Total']],
    ['repGroup', 'month', 'Sales by month', ['Month', 'Invoices', 'Sales', 'Tax', 'Total']],
    ['repGroup', 'customer', 'Sales by customer', ['Customer', 'Invoices', 'Sales', 'Tax', 'Total']],
    ['repGroup2', 'vendor', 'Spending by vendor', ['Vendor', 'Entries', 'Amount']],
    ['repGroup2', 'month', 'Spending by month', ['Month', 'Cost of goods sold', 'Expenses', 'Total']],
    ['repGroup2', 'category', 'Expenses by category', ['', '']],
  ];
  for (const [act, k, want, heads] of cases) {
    if (act === 'repGroup2' && k === 'vendor') await page.click('[data-act=repPick][data-k=exp]');
    await page.click(`[data-act=${act}][data-k=${k}]`);
    assert.equal(await title(), want);
    assert.equal(await page.locator(`.chip.on[data-act=${act}]`).getAttribute('data-k'), k);
    assert.deepEqual((await screenRows())[0], heads);
  }
  await page.click('[data-act=repGroup2][data-k=month]');
  assert.deepEqual((await screenRows()).map((r) => r[0]).slice(1),
    ['January 2025', 'February 2025', 'March 2025', 'April 2025', 'May 2025', 'June 2025', 'Total']);
});

test('the CSV download holds the cells the screen shows', async () => {
  await page.click('[data-act=repPreset][data-k=all]');
  for (const [k, name] of [['sales', 'sales-by-customer.csv'], ['pl', 'income-statement-profit-loss-.csv'],
    ['ar', 'accounts-receivable-aging.csv'], ['inv', 'inventory-valuation.csv']]) {
    await page.click(`[data-act=repPick][data-k=${k}]`);
    if (k === 'sales') await page.click('[data-act=repGroup][data-k=customer]');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=repCsv]')]);
    assert.equal(dl.suggestedFilename(), name);
    const path = `${SHOTS}/${name}`;
    await dl.saveAs(path);
    const rows = readCsv(path);
    assert.deepEqual(rows.slice(0, 4), [['Test Shop'], [await title()], [await sub()], []]);
    assert.deepEqual(rows.slice(4), (await screenRows()).map((r) => r.map(plain)), k);
  }
  const sales = readCsv(`${SHOTS}/sales-by-customer.csv`);
  assert.deepEqual(sales[5], ['Acme, Inc.', '2', '1500.00', '108.75', '1608.75']);
});

test('the balance sheet prints alone, to a PDF that reads right', async () => {
  await page.click('[data-act=repPick][data-k=bs]');
  await page.fill('#repTo', '2025-06-15');
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('[data-act=repPrint]');
  assert.match(await text('#printarea'), /Test Shop\s*Balance Sheet\s*As of 06\/15\/2025/);
  await page.evaluate(() => document.body.classList.add('printing'));
  const pdf = `${SHOTS}/balance-sheet.pdf`;
  await page.pdf({ path: pdf, format: 'Letter', printBackground: true });
  await page.evaluate(() => document.body.classList.remove('printing'));
  const got = execFileSync('pdftotext', ['-layout', pdf, '-']).toString();
  for (const want of [/Test Shop/, /Balance Sheet/, /As of 06\/15\/2025/, /Total Assets\s+\$19,848\.75/,
    /3200 · Retained Earnings\s+\$1,000\.00/, /Net Income \(2025 to date\)\s+\(\$960\.00\)/,
    /Assets = Liabilities \+ Owner’s Equity/]) {
    assert.match(got, want);
  }
  assert.doesNotMatch(got, /Export CSV|Trial Balance|Dashboard/, 'nothing of the screen is printed');
  execFileSync('pdftoppm', ['-png', '-r', '70', '-singlefile', pdf, `${SHOTS}/balance-sheet`]);
});
