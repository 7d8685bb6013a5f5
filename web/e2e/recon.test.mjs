// Reconciling in the browser against the real host: a month reconciled to zero from an imported
// statement, one finished with an adjustment, both undone; a reconciled record edited after a
// warning and the change shown at the next reconciliation; the report printed and exported; the
// keyboard-only path; and axe over the new views and dialogs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openApp, readyBooks, waitForBooks } from './harness.mjs';
import { seriousViolations } from './axe.mjs';

const toast = (page, text) => page.locator('#toast', { hasText: text }).waitFor();

// Books with an owner's contribution and three expenses paid from checking (one in February).
async function januaryBooks() {
  const books = await import('../src/core/books.js'); // its `db` is read after setDb, as a live binding
  const { saveExpense } = await import('../src/purchases/expenses.js');
  const { postQuick } = await import('../src/accounting/journal.js');
  books.setDb(await readyBooks());
  postQuick('contrib', { date: '2025-01-02', amount: 1000, acct: '1000' });
  for (const [date, amount, payee] of [['2025-01-10', 40, 'Staples'], ['2025-01-20', 25.5, 'Shell'], ['2025-02-05', 10, 'Later']]) {
    saveExpense(null, { date, amount, payee, acct: '6200', paidFrom: '1000' });
  }
  return JSON.parse(JSON.stringify(books.db));
}

async function open(books) {
  const app = await openApp({ books });
  app.dialogs = [];
  app.page.on('dialog', (d) => { app.dialogs.push(d.message()); d.accept(); });
  await app.page.click('#nav [data-v=banking]');
  return app;
}

async function begin(page, end, ending) {
  await page.click('[data-act=reconBegin]');
  await page.fill('#rcEnd', end);
  if (ending !== undefined) await page.fill('#rcEnding', String(ending));
  await page.click('#reconF button.primary');
  await page.locator('#rcDiff').waitFor();
}

const ofx = (lines, balance) => 'OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STATUS><CODE>0</STATUS><STMTRS><CURDEF>USD' +
  '<BANKACCTFROM><BANKID>1<ACCTID>55556666<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20250101<DTEND>20250131\n' +
  lines.map(([d, a, n], i) => `<STMTTRN><DTPOSTED>${d}<TRNAMT>${a}<FITID>${i + 1}<NAME>${n}</STMTTRN>\n`).join('') +
  `</BANKTRANLIST><LEDGERBAL><BALAMT>${balance}<DTASOF>20250131</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>`;

test('a month reconciled to zero from an imported statement, its report printed and exported, then undone', async () => {
  const { page, host, close } = await open(await januaryBooks());
  try {
    await page.setInputFiles('#bankFile', { name: 'jan.ofx', mimeType: 'application/octet-stream',
      buffer: Buffer.from(ofx([['20250102', '1000.00', 'DEPOSIT'], ['20250110', '-40.00', 'STAPLES'], ['20250121', '-25.50', 'SHELL']], '934.50')) });
    await page.click('[data-act=bankMatch]');
    await page.click('#bankAccept');
    await toast(page, 'Imported 3 lines');

    await page.click('[data-act=reconBegin]');
    assert.equal(await page.inputValue('#rcEnd'), '2025-01-31', 'the end date and balance come from the statement');
    assert.equal(await page.inputValue('#rcEnding'), '934.5');
    await page.click('#reconF button.primary');
    assert.equal(await page.locator('#rcDiff').textContent(), '$0.00', 'the matched records are ticked already');
    assert.deepEqual(await seriousViolations(page), []);
    await page.click('[data-act=reconFinish]');
    await toast(page, 'reconciled through 01/31/2025');
    const books = await waitForBooks(host, (b) => b.recons?.length === 1);
    assert.deepEqual([books.recons[0].begin, books.recons[0].ending, books.recons[0].cleared.length], [0, 934.5, 3]);

    assert.match(await page.locator('#main').textContent(), /Register balance as of the end date\$934\.50/);
    assert.deepEqual(await seriousViolations(page), []);
    await page.evaluate(() => { window.print = () => {}; });
    await page.click('[data-act=reconPrint]');
    assert.match(await page.locator('#printarea').textContent(), /Reconciliation report.*statement ending 01\/31\/2025/);
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=reconCsv]')]);
    const csv = readFileSync(await dl.path(), 'utf8');
    assert.match(csv, /Cleared,2025-01-10,Staples,-40/);

    await page.click('text=Back to the register');
    assert.equal(await page.locator('table.register tbody tr', { hasText: 'Reconciled' }).count(), 3);
    await page.click('#nav [data-v=dash]');
    assert.match(await page.locator('#main').textContent(), /1000 · Checking Account\$924\.50Reconciled through 01\/31\/2025/);
  } finally {
    await close();
  }
});

test('a difference finished with a reason, a reconciled record edited after its warning, the change shown next time, and two undos', async () => {
  const { page, host, dialogs, close } = await open(await januaryBooks());
  try {
    await begin(page, '2025-01-31', 930);
    await page.check('[data-tickall="1"]');
    await page.check('[data-tickall="-1"]');
    assert.equal(await page.locator('#rcDiff').textContent(), '($4.50)');
    assert.equal(await page.locator('[data-act=reconFinish]').isDisabled(), true);
    await page.click('[data-act=reconAnyway]');
    await page.click('#rcAnyF button.primary');
    assert.equal(await page.locator('#rcAnyErr').textContent(), 'Give the reason for finishing with a difference.');
    await page.fill('#rcReason', 'Bank fee not on the statement');
    await page.click('#rcAnyF button.primary');
    await toast(page, 'reconciled through');
    let books = await waitForBooks(host, (b) => b.recons?.length === 1);
    assert.deepEqual(books.recons[0].adj.amount, -4.5);
    assert.ok(books.accounts.some((a) => a.name === 'Reconciliation Discrepancies'));

    // The reconciled Staples expense edited: warned, and the change is there at the next Begin.
    await page.click('#nav [data-v=expenses]');
    await page.locator('tr', { hasText: 'Staples' }).locator('[data-act=expenseForm]').click();
    await page.fill('#f_amount', '45');
    await page.click('#fm button[type=submit]');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    assert.match(dialogs.at(-1), /reconciled.*1000 · Checking Account through 01\/31\/2025/);
    await page.click('#nav [data-v=banking]');
    await page.click('[data-act=reconBegin]');
    // What was done comes from the history, where the edit's event names the reconciliation.
    const panel = page.locator('[aria-label="Changes since reconciled"]');
    await panel.locator('td', { hasText: /^Expense Staples edited \(/ }).waitFor();
    assert.match(await panel.textContent(), /Expense Staples edited \([^)]+\).*\$-?40\.00.*\$-?45\.00/);

    // Keyboard only: the second month ticked with Space, finished with Enter.
    await page.fill('#rcEnd', '2025-02-28');
    await page.fill('#rcEnding', '920');
    await page.click('#reconF button.primary');
    await page.locator('[data-tick]').first().focus();
    await page.keyboard.press('Space');
    assert.equal(await page.locator('#rcDiff').textContent(), '$0.00');
    await page.locator('[data-act=reconFinish]').focus();
    await page.keyboard.press('Enter');
    books = await waitForBooks(host, (b) => b.recons?.length === 2);

    await page.click('text=Back to the register');
    await page.click('[data-act=reconUndo]');
    await page.click('[data-act=reconUndo]');
    books = await waitForBooks(host, (b) => b.recons.length === 0);
    assert.equal(books.journal.filter((e) => e.memo.startsWith('Reconciliation difference')).length, 0);
    assert.match(await page.locator('#bankReg').textContent(), /Never reconciled/);
  } finally {
    await close();
  }
});
