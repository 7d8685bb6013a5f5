// The chart of accounts and the general ledger in the real page against the real host: adding,
// editing, refusing and deleting accounts; opening an account's ledger from the chart; the filter
// bar; the CSV download; and Chromium's PDF of the printed ledger.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { today } from '../src/core/books.js';
import { readyBooks, waitForBooks, withView } from './harness.mjs';

const E = (id, date, memo, lines, ref = '') =>
  ({ id, date, memo, ref, src: { t: 'je', id: 's' + id }, lines: lines.map(([a, d, c]) => ({ a, d, c })) });

// Last year's books: an opening in March, a loan and a repayment, savings drawn below zero.
const Y = Number(today().slice(0, 4)) - 1;
const journal = () => [
  E('e1', `${Y}-03-01`, 'Owner put in', [['1000', 5000, 0], ['3000', 0, 5000]]),
  E('e2', `${Y}-06-10`, 'Loan, First Bank', [['1000', 2000, 0], ['2500', 0, 2000]], 'LN-7'),
  E('e3', `${Y}-06-20`, 'Overdrawn savings', [['6300', 50, 0], ['1020', 0, 50]]),
  E('e4', `${Y}-09-30`, 'Loan repayment', [['2500', 250, 0], ['1000', 0, 250]]),
];

const card = (page, label) => page.locator('#main .card', { has: page.locator(`h2:text-is("${label}")`) });
const acctRow = (page, name) => page.locator('#main tr', { has: page.locator(`a:text-is("${name}")`) });

test('the chart: balances by type, the account form\'s refusals, adding, deleting, and into the ledger', async () => {
  await withView(await readyBooks({ journal: journal() }), 'accounts', async ({ page, host }) => {
    const dlg = page.locator('#modal');
    assert.deepEqual(await page.locator('#main .card h2').allTextContents(),
      ['Assets', 'Liabilities', 'Equity', 'Income', 'Cost of Goods Sold', 'Expenses']);
    assert.match(await card(page, 'Assets').locator('.row').first().textContent(), /\$6,700\.00/);
    assert.match(await acctRow(page, 'Savings Account').textContent(), /1020[\s\S]*bank \/ cash[\s\S]*\(\$50\.00\)/);
    assert.match(await acctRow(page, 'Loans Payable').textContent(), /\$1,750\.00/);
    for (const [name, del] of [['Accounts Receivable', 0], ['Checking Account', 0], ['Prepaid Expenses', 1]]) {
      assert.equal(await acctRow(page, name).locator('[data-act=acctForm]').count(), 1, name);
      assert.equal(await acctRow(page, name).locator('[data-act=acctDel]').count(), del, name);
    }
    await page.screenshot({ path: '/tmp/a1-chart.png', fullPage: true });

    await page.click('[data-act=acctForm]:text("+ New account")');
    assert.match(await dlg.textContent(), /New account[\s\S]*Numbering: 1000s assets · 2000s liabilities · 3000s equity · 4000s income · 5000s cost of goods · 6000s expenses/);
    assert.equal(await page.inputValue('#f_type'), 'expense');
    await page.fill('#f_num', '2500');
    await page.fill('#f_name', 'Postage');
    await page.click('#fm button[type=submit]');
    assert.equal(await page.textContent('#fmerr'), 'That account number is already used.');
    await page.fill('#f_num', '6950');
    await page.click('#fm button[type=submit]');
    await dlg.waitFor({ state: 'hidden' });
    assert.match(await card(page, 'Expenses').textContent(), /6950\s*Postage/);
    let books = await waitForBooks(host, (b) => b.accounts.some((a) => a.num === '6950'));
    const made = books.accounts.find((a) => a.num === '6950');
    assert.deepEqual([made.name, made.type, made.sys, made.cash, made.id !== '6950'], ['Postage', 'expense', false, false, true]);

    await acctRow(page, 'Loans Payable').locator('[data-act=acctForm]').click();
    assert.match(await dlg.locator('h2').textContent(), /Edit account/);
    await page.selectOption('#f_type', 'equity');
    await page.click('#fm button[type=submit]');
    assert.equal(await page.textContent('#fmerr'), 'The category cannot change once an account is in use.');
    await page.selectOption('#f_type', 'liability');
    await page.fill('#f_name', 'Bank Loan');
    await page.check('#fm [name=cash]');
    await page.click('#fm button[type=submit]');
    await dlg.waitFor({ state: 'hidden' });
    assert.match(await acctRow(page, 'Bank Loan').textContent(), /2500[\s\S]*bank \/ cash/);

    await acctRow(page, 'Other Income').locator('[data-act=acctDel]').click();
    await page.locator('#toast.bad', { hasText: 'This account has activity, so it cannot be deleted.' }).waitFor();
    await acctRow(page, 'Postage').locator('[data-act=acctDel]').click();
    await acctRow(page, 'Postage').waitFor({ state: 'detached' });
    books = await waitForBooks(host, (b) => !b.accounts.some((a) => a.num === '6950'));
    assert.ok(books.accounts.some((a) => a.id === '4900'), 'the refused account stays');

    await page.click('#main a:text-is("Checking Account")');
    await page.locator('h1:text("General Ledger")').waitFor();
    assert.deepEqual([await page.inputValue('#glA'), await page.inputValue('#glFrom'), await page.inputValue('#glTo')],
      ['1000', `${Y}-03-01`, today()]);
    assert.deepEqual(await page.locator('#main .card h2').allTextContents(), ['1000 · Checking Account']);
    assert.match(await page.textContent('#main'), /Opening balance\s*\$0\.00[\s\S]*Loan repayment[\s\S]*Closing balance\s*\$6,750\.00/);
  });
});

test('the ledger: filter bar, CSV download and the printed PDF', async () => {
  await withView(await readyBooks({ journal: journal() }), 'ledger', async ({ page }) => {
    const sections = () => page.locator('#main .card h2').allTextContents();
    assert.deepEqual([await page.inputValue('#glFrom'), await page.inputValue('#glTo')], [`${today().slice(0, 4)}-01-01`, today()]);
    assert.deepEqual(await sections(), ['1000 · Checking Account', '1020 · Savings Account', '2500 · Loans Payable',
      "3000 · Owner's Capital", '6300 · Bank & Merchant Fees'], 'last year\'s balances open this year');

    await page.fill('#glFrom', `${Y}-06-15`);
    await page.fill('#glTo', `${Y}-06-30`);
    assert.deepEqual(await sections(), ['1000 · Checking Account', '1020 · Savings Account', '2500 · Loans Payable',
      "3000 · Owner's Capital", '6300 · Bank & Merchant Fees']);
    await page.selectOption('#glA', '1300');
    assert.deepEqual(await sections(), ['1300 · Prepaid Expenses'], 'an account chosen alone shows with nothing in it');
    await page.selectOption('#glA', '');
    await page.fill('#glFrom', `${Y}-06-01`);
    await page.fill('#glTo', `${Y}-06-11`);
    assert.deepEqual(await sections(), ['1000 · Checking Account', '2500 · Loans Payable', "3000 · Owner's Capital"]);
    await page.fill('#glTo', '');
    assert.equal(await page.inputValue('#glTo'), '', 'an empty end stays open');
    assert.match(await card(page, '2500 · Loans Payable').textContent(),
      /Loan, First Bank[\s\S]*\$2,000\.00[\s\S]*Loan repayment\s*\$250\.00\s*\$1,750\.00[\s\S]*Closing balance\s*\$1,750\.00/);
    await page.screenshot({ path: '/tmp/a1-ledger.png', fullPage: true });

    await page.selectOption('#glA', '2500');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=glCsv]')]);
    assert.equal(dl.suggestedFilename(), 'general-ledger.csv');
    assert.equal(readFileSync(await dl.path(), 'utf8'), [
      'Account,Date,Ref,Description,Debit,Credit,Balance',
      '2500 Loans Payable,,,Opening balance,,,0.00',
      `2500 Loans Payable,${Y}-06-10,LN-7,"Loan, First Bank",,2000.00,2000.00`,
      `2500 Loans Payable,${Y}-09-30,,Loan repayment,250.00,,1750.00`,
    ].join('\r\n'));

    await page.fill('#glTo', `${Y}-12-31`);
    await page.evaluate(() => { window.print = () => {}; });
    await page.click('[data-act=glPrint]');
    assert.match(await page.textContent('#printarea'),
      new RegExp(`^Test Shop — General Ledger06/01/${Y} – 12/31/${Y}2500 · Loans Payable`));
    mkdirSync('/tmp/shots', { recursive: true });
    await page.evaluate(() => document.body.classList.add('printing'));
    const pdf = '/tmp/shots/general-ledger.pdf';
    await page.pdf({ path: pdf, format: 'Letter', printBackground: true });
    const text = execFileSync('pdftotext', ['-layout', pdf, '-']).toString();
    assert.match(text, /Test Shop — General Ledger[\s\S]*Opening balance[\s\S]*LN-7[\s\S]*Closing balance\s+\$1,750\.00/);
    assert.doesNotMatch(text, /Export CSV|All accounts with activity|Chart of Accounts/, 'nothing of the screen is printed');
    execFileSync('pdftoppm', ['-png', '-r', '70', '-singlefile', pdf, '/tmp/shots/general-ledger']);
    await page.evaluate(() => document.body.classList.remove('printing'));

    await page.fill('#glFrom', '');
    assert.deepEqual([await page.inputValue('#glFrom'), await page.inputValue('#glTo')],
      [`${today().slice(0, 4)}-01-01`, today()], 'an empty start puts the period back to this year so far');
  });
});
