// Bank statements in the browser against the real host: a statement imported into Checking with an
// invoice paid by its matched deposit, the same file again adding nothing, the import undone back
// to the very same books; a card payment made a transfer and matched from the card's statement; a
// rule made from a line and applied on the next import; hostile files refused with their message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, readyBooks, unbalancedEntries, waitForBooks } from './harness.mjs';

const toast = (page, text) => page.locator('#toast', { hasText: text }).waitFor();

// An OFX 1 file (SGML, value tags left open) of one account: lines are [date, amount, name, fitid].
function ofx(lines, { card = false, acctId = '9876543210', balance = '' } = {}) {
  const trn = lines.map(([d, amt, name, fitid]) =>
    `<STMTTRN>\n<TRNTYPE>OTHER\n<DTPOSTED>${d.replaceAll('-', '')}120000[-5:EST]\n<TRNAMT>${amt}\n<FITID>${fitid}\n<NAME>${name}\n</STMTTRN>`).join('\n');
  const from = card ? `<CCACCTFROM>\n<ACCTID>${acctId}\n</CCACCTFROM>`
    : `<BANKACCTFROM>\n<BANKID>121000248\n<ACCTID>${acctId}\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>`;
  const rs = card ? 'CCSTMTRS' : 'STMTRS';
  const wrap = card ? 'CREDITCARDMSGSRSV1' : 'BANKMSGSRSV1';
  const trnrs = card ? 'CCSTMTTRNRS' : 'STMTTRNRS';
  return `OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n` +
    `<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<DTSERVER>20250301\n<LANGUAGE>ENG\n</SONRS>\n</SIGNONMSGSRSV1>\n` +
    `<${wrap}>\n<${trnrs}>\n<TRNUID>1\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<${rs}>\n<CURDEF>USD\n${from}\n` +
    `<BANKTRANLIST>\n<DTSTART>20250201\n<DTEND>20250228\n${trn}\n</BANKTRANLIST>\n` +
    `<LEDGERBAL>\n<BALAMT>${balance}\n<DTASOF>20250228\n</LEDGERBAL>\n</${rs}>\n</${trnrs}>\n</${wrap}>\n</OFX>\n`;
}

const file = (name, text) => ({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(text, 'latin1') });

// Books with a customer owing $300 on INV-1001.
async function owingBooks() {
  const books = await import('../src/core/books.js'); // its `db` is read after setDb, as a live binding
  const { createInvoice } = await import('../src/sales/invoices.js');
  books.setDb(await readyBooks({ items: [], clients: [{ id: 'c1', name: 'Baker Bros', contact: '', phone: '', email: '', address: '', notes: '', sites: [] }] }));
  createInvoice({ clientId: 'c1', date: '2025-02-01', terms: 15, lines: [{ desc: 'Shelving', qty: 1, price: 300 }] });
  return JSON.parse(JSON.stringify(books.db));
}

async function openBanking(books) {
  const app = await openApp({ books });
  app.page.on('dialog', (d) => d.accept());
  await app.page.click('#nav [data-v=banking]');
  return app;
}

// Chooses the file, links each statement account as proposed, and shows the review grid.
async function review(page, f) {
  await page.setInputFiles('#bankFile', f);
  await page.locator('[data-act=bankMatch]').click();
  await page.locator('table.review').first().waitFor();
}

const rowFor = (page, text) => page.locator('table.review tr', { hasText: text });

test('a statement comes into Checking, its deposit pays the invoice it matches, the same file adds nothing, and undo puts the books back', async () => {
  const { page, host, close } = await openBanking(await owingBooks());
  try {
    const before = host.readBooks();
    const statement = file('checking.qfx', ofx([
      ['2025-02-10', '300.00', 'BAKER BROS ACH', 'F1'],
      ['2025-02-11', '-45.10', 'SHELL OIL 10442', 'F2'],
      ['2025-02-12', '-20.00', 'ATM WITHDRAWAL', 'F3'],
      ['2025-02-12', '-20.00', 'ATM WITHDRAWAL', 'F4'],
    ], { balance: '214.90' }));
    await review(page, statement);
    const deposit = rowFor(page, 'BAKER BROS');
    assert.match(await deposit.textContent(), /Matched.*INV-1001/);
    assert.equal(await page.locator('#bankAccept').textContent(), 'Accept 4 lines');
    await page.click('#bankAccept');
    await toast(page, 'Imported 4 lines into 1000 · Checking Account');
    const after = await waitForBooks(host, (b) => b.bankLines?.length === 4);
    assert.equal(after.invoices[0].payments.length, 1);
    assert.equal(after.invoices[0].payments[0].acct, '1000');
    assert.equal(after.expenses.length, 3, 'two identical withdrawals on one day both come in');
    assert.deepEqual(unbalancedEntries(after), []);
    assert.ok(!JSON.stringify(after).includes('9876543210'), 'only the last four digits are kept');
    // The register shows each row cleared, with a link to its record.
    assert.equal(await page.locator('table.register tbody tr', { hasText: 'Cleared' }).count(), 4);
    assert.ok(await page.locator('table.register [data-act=showInvoice]').count());

    await review(page, statement);
    assert.equal(await page.locator('table.review tr', { hasText: 'Duplicate' }).count(), 4);
    assert.equal(await page.locator('#bankAccept').textContent(), 'Accept 0 lines');
    await page.click('#bankAccept');
    await toast(page, 'Nothing was imported');
    await page.click('[data-act=bankCancel]');

    await page.click('[data-act=bankUndo]');
    await toast(page, 'Import undone');
    const undone = await waitForBooks(host, (b) => b.bankLines.length === 0);
    assert.deepEqual(undone, before);
  } finally {
    await close();
  }
});

test('a card payment made a transfer clears from the card statement, and a rule made from a line applies on the next import', async () => {
  const { page, host, close } = await openBanking(await owingBooks());
  try {
    await review(page, file('feb.ofx', ofx([
      ['2025-02-14', '-500.00', 'ONLINE PMT CARD SERVICES', 'A1'],
      ['2025-02-15', '-61.20', 'SHELL OIL 10442', 'A2'],
    ])));
    await rowFor(page, 'ONLINE PMT').focus();
    await page.keyboard.press('t');
    await page.selectOption('#trA', '2100');
    await page.click('#trF button.primary');
    assert.match(await rowFor(page, 'ONLINE PMT').textContent(), /Transfer/);

    await rowFor(page, 'SHELL OIL').locator('[data-act=bankRuleFrom]').click();
    await page.fill('#f_text', 'shell oil');
    await page.selectOption('#f_acct', '6650');
    await page.check('#fm [name=auto]');
    await page.click('#fm button[type=submit]');
    assert.match(await rowFor(page, 'SHELL OIL').textContent(), /Rule/);
    await page.click('#bankAccept');
    await toast(page, 'Imported 2 lines');
    const books = await waitForBooks(host, (b) => b.bankLines?.length === 2);
    const transfer = books.journal.filter((e) => e.lines.some((l) => l.a === '2100') && e.lines.some((l) => l.a === '1000'));
    assert.equal(transfer.length, 1);
    assert.equal(books.expenses.find((e) => e.amount === 61.2).acct, '6650');

    // The card's own statement: the payment is the transfer already recorded, not a second record.
    await page.click('.step[data-id="2100"]');
    await review(page, file('card.qfx', ofx([['2025-02-16', '500.00', 'PAYMENT THANK YOU', 'C1']], { card: true, acctId: '4111222233334444' })));
    assert.match(await rowFor(page, 'PAYMENT THANK YOU').textContent(), /Matched/);
    await page.click('#bankAccept');
    await toast(page, 'Imported 1 line into 2100 · Credit Card Payable');

    // March: the rule accepts the new fuel line by itself.
    await page.click('.step[data-id="1000"]');
    await review(page, file('mar.ofx', ofx([['2025-03-02', '-58.00', 'SHELL OIL 20991', 'B1']])));
    assert.match(await rowFor(page, 'SHELL OIL').textContent(), /Rule.*shell oil/i);
    await page.click('#bankAccept');
    const march = await waitForBooks(host, (b) => b.bankLines?.length === 4);
    assert.equal(march.journal.filter((e) => e.lines.some((l) => l.a === '2100') && e.lines.some((l) => l.a === '1000')).length, 1);
    assert.equal(march.expenses.find((e) => e.amount === 58).acct, '6650');
  } finally {
    await close();
  }
});

test('hostile and broken files are refused with their message, as text, changing nothing', async () => {
  const { page, host, close } = await openBanking(await readyBooks());
  try {
    const before = JSON.stringify(host.readBooks());
    const errorReply = ofx([]).replace('<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<DTSERVER>',
      '<CODE>2000\n<SEVERITY>ERROR\n<MESSAGE>General Error &lt;img src=x onerror=&quot;window.__owned=1&quot;&gt;\n</STATUS>\n<DTSERVER>');
    const cases = [
      [file('reply.ofx', errorReply), /^Your bank sent an error instead of a statement: "General Error <img src=x onerror="window.__owned=1">" \(code 2000\)\.$/],
      [file('photo.qfx', '\x89PNG\r\n\x1a\n\0\0\0IHDR'), /not a bank statement/i],
      [file('notes.csv', 'hello\nthis is not a statement\n'), /columns|statement/i],
    ];
    for (const [f, message] of cases) {
      await page.setInputFiles('#bankFile', f);
      const err = page.locator('#bankErr, #modal .err').first();
      await err.waitFor();
      assert.match(await err.textContent(), message);
      await page.click('#modal [data-act=closeModal]');
    }
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.equal(await page.locator('#modal img').count(), 0);
    assert.equal(JSON.stringify(host.readBooks()), before);
  } finally {
    await close();
  }
});
