// Customer statements in the real page against the real host, on the worked book with the page's
// clock on its today (2026-06-20): every customer with a balance printed in one run to a PDF of one
// page each, one customer's statement reached from the customer page, and the CSV download read
// back by Python's csv module. The amounts due are the hand-worked receivables aging's
// (test/reports-worked.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { openWorkedBook } from './worked-page.mjs';

const SHOTS = '/tmp/shots';
// Each customer's aging box: Current, 1–30, 31–60, 61–90, Over 90, Total (the amount due).
const OWING = [
  ['Acme Corp', ['$86.60', '$0.00', '$0.00', '$0.00', '$108.25', '$194.85']],
  ['Baker, Smith & Co', ['$0.00', '$0.00', '$0.00', '$233.00', '$194.80', '$427.80']],
  ['Delta LLC', ['$0.00', '$162.38', '$0.00', '$0.00', '$216.50', '$378.88']],
  ['zeta studio', ['$405.00', '$0.00', '$500.00', '$0.00', '$300.00', '$1,205.00']],
];
const asText = (amounts) => amounts.map((a) => a.replace(/[$.]/g, '\\$&')).join('\\s+');

let app, page;

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  app = await openWorkedBook();
  page = app.page;
  // The browser's print dialog is stubbed; each call is counted.
  await page.evaluate(() => { window.printed = 0; window.print = () => { window.printed++; }; });
});

after(() => app?.close());

const readCsv = (path) => JSON.parse(execFileSync('python3', ['-c',
  'import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))))', path]));

test('every customer with a balance prints in one run, each on a page of its own', async () => {
  await page.click('a.nav[data-v=statements]');
  assert.equal(await page.inputValue('#stmFrom'), '2026-06-01', 'the period starts on the first of this month');
  assert.equal(await page.inputValue('#stmTo'), '2026-06-20');
  assert.equal(await page.inputValue('#stmWho'), '', 'all customers with a balance');
  assert.equal(await page.textContent('#stmCount'), `${OWING.length} statements`);
  assert.match(await page.textContent('#main .doc.stmt'), /STATEMENT[\s\S]*Acme Corp/, 'the first one previewed');

  await page.click('[data-act=stmPrint]');
  await page.waitForFunction(() => window.printed === 1);
  assert.equal(await page.locator('#printarea .doc.stmt').count(), OWING.length);
  assert.equal(await page.textContent('#stmRun'), '', 'the progress is gone once printed');

  await page.evaluate(() => document.body.classList.add('printing'));
  const pdf = `${SHOTS}/statements.pdf`;
  await page.pdf({ path: pdf, format: 'Letter', printBackground: true });
  await page.evaluate(() => document.body.classList.remove('printing'));
  const pages = execFileSync('pdftotext', ['-layout', pdf, '-']).toString().split('\f').filter((p) => p.trim());
  assert.equal(pages.length, OWING.length, 'one page per customer');
  OWING.forEach(([name, box], i) => {
    assert.match(pages[i], /S\s*T\s*A\s*T\s*E\s*M\s*E\s*N\s*T/, `page ${i + 1}`);
    assert.ok(pages[i].includes(name), `page ${i + 1} is ${name}'s`);
    assert.match(pages[i], new RegExp(`Amount due\\s+${asText(box.slice(-1))}`, 'i'), `${name} owes ${box.at(-1)}`);
    assert.match(pages[i], /Current\s+1–30\s+31–60\s+61–90\s+Over 90\s+Total/i, `${name}: the aging heads`);
    assert.match(pages[i], new RegExp(asText(box)), `${name}: the aging figures`);
  });
  assert.doesNotMatch(pages.join(''), /Export CSV|Dashboard/, 'nothing of the screen is printed');
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', pdf, `${SHOTS}/statements`]);
});

test("one customer's statement from the customer page, balance forward, and its CSV", async () => {
  await page.click('a.nav[data-v=clients]');
  await page.click('#main a[data-v=client]:text("Delta LLC")');
  await page.click('[data-act=stmFor]');
  assert.equal(await page.locator('#stmWho option:checked').textContent(), 'Delta LLC');
  assert.equal(await page.textContent('#stmCount'), '1 statement');
  await page.click('label.chip:has(input[value=balance])');
  await page.click('[data-act=stmPreset][data-k=year]');
  assert.equal(await page.inputValue('#stmFrom'), '2026-01-01');
  // Delta: INV-1004 (5 widgets, 216.50) open since 2025; INV-1013 of 05-25 (6 gadgets, 162.38);
  // the voided INV-1011 of 03-03 is left out.
  const rows = await page.$$eval('#main .stmt-lines tbody tr', (trs) => trs.map((tr) =>
    [...tr.children].map((td) => td.textContent)));
  assert.deepEqual(rows, [
    ['01/01/2026', '', 'Balance forward', '', '', '$216.50'],
    ['05/25/2026', 'INV-1013', 'Invoice INV-1013', '$162.38', '', '$378.88'],
    ['', '', 'Closing balance', '', '', '$378.88'],
  ]);

  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=stmCsv]')]);
  assert.equal(dl.suggestedFilename(), 'statements-2026-01-01-to-2026-06-20.csv');
  const path = `${SHOTS}/statements.csv`;
  await dl.saveAs(path);
  assert.deepEqual(readCsv(path), [
    ['Customer', 'Date', 'Number', 'Description', 'Charges', 'Credits', 'Balance', 'Current', '1–30', '31–60', '61–90',
      'Over 90', 'Amount due'],
    ['Delta LLC', '2026-01-01', '', 'Balance forward', '', '', '216.50', '', '', '', '', '', ''],
    ['Delta LLC', '2026-05-25', 'INV-1013', 'Invoice INV-1013', '162.38', '', '378.88', '', '', '', '', '', ''],
    ['Delta LLC', '', '', 'Closing balance', '', '', '378.88', '0.00', '162.38', '0.00', '0.00', '216.50', '378.88'],
  ]);
});
