// Invoices in the real page against the real host: receiving a part payment and then the rest,
// the dialog's overpayment refusal, voiding (stock comes back), removing a receipt's payment, and
// Chromium's PDF of the printed receipt and invoice. Every flow ends by reading books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { db, setDb, today } from '../src/core/books.js';
import { addPayment, createInvoice } from '../src/sales/invoices.js';
import { readyBooks, unbalancedEntries, waitForBooks, withView } from './harness.mjs';

const WIDGET = { id: 'wid', name: 'Widget', type: 'product', sku: 'W-1', desc: '', price: 25, cost: 4, qty: 5,
  track: true, reorder: 0, incomeAcct: '4200', taxable: true };
const CLIENT = { id: 'c1', name: 'Harbor Cafe', contact: 'Mia Lopez', phone: '555-0101', email: 'mia@harbor.test',
  address: '9 Pier Rd\nMonterey, CA 93940', notes: '', sites: [] };

// A set-up book holding what `arrange` makes through the invoice logic itself.
async function booksWith(arrange) {
  setDb(await readyBooks({ items: [structuredClone(WIDGET)], clients: [structuredClone(CLIENT)] }));
  arrange();
  return structuredClone(db);
}

const withApp = (books, fn) => withView(books, 'invoices', fn);

const bySrc = (b, t, id) => b.journal.filter((e) => e.src?.t === t && e.src.id === id);
const amt = (e, a, side) => e.lines.filter((l) => l.a === a).reduce((t, l) => t + l[side], 0);
const row = (page, num) => page.locator('#main tbody tr', { hasText: num });

test('a part payment makes the invoice Partial, the rest makes it Paid; more than the balance is refused', async () => {
  const books = await booksWith(() => createInvoice({ clientId: 'c1', date: today(), terms: 15, taxRate: 8.25,
    lines: [{ itemId: 'wid', desc: 'Widget', qty: 4, price: 25, tax: true }] }));
  await withApp(books, async ({ page, host }) => {
    assert.match(await row(page, 'INV-1001').textContent(), /\$108\.25[\s\S]*Open/);
    await row(page, 'INV-1001').locator('[data-act=payForm]').click();
    assert.match(await page.textContent('#modal'), /Receive payment — INV-1001[\s\S]*Harbor Cafe · balance \$108\.25/);
    assert.equal(await page.inputValue('#f_amount'), '108.25');

    await page.fill('#f_amount', '108.26');
    await page.click('#modal button[type=submit]');
    assert.equal(await page.textContent('#fmerr'), 'That is more than the $108.25 balance.');

    await page.fill('#f_amount', '40');
    await page.selectOption('#f_method', 'Check');
    await page.fill('#f_ref', '1042');
    await page.click('#modal button[type=submit]');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    assert.match(await page.textContent('#toast'), /Payment recorded/);
    assert.match(await row(page, 'INV-1001').textContent(), /\$68\.25[\s\S]*Partial/);

    await row(page, 'INV-1001').locator('[data-act=payForm]').click();
    assert.equal(await page.inputValue('#f_amount'), '68.25');
    await page.selectOption('#f_acct', '1010');
    await page.click('#modal button[type=submit]');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    assert.match(await row(page, 'INV-1001').textContent(), /Paid/);
    assert.equal(await row(page, 'INV-1001').locator('[data-act=payForm]').count(), 0);

    const b = await waitForBooks(host, (x) => x.invoices[0].payments.length === 2);
    const [p1, p2] = b.invoices[0].payments;
    assert.deepEqual([p1.amount, p1.method, p1.acct, p1.ref, p2.amount, p2.acct], [40, 'Check', '1000', '1042', 68.25, '1010']);
    assert.deepEqual(unbalancedEntries(b), []);
    const [e1] = bySrc(b, 'pay', p1.id);
    const [e2] = bySrc(b, 'pay', p2.id);
    assert.equal(e1.memo, 'Payment on INV-1001 – Harbor Cafe (Check)');
    assert.deepEqual([amt(e1, '1000', 'd'), amt(e1, '1100', 'c'), amt(e2, '1010', 'd'), amt(e2, '1100', 'c')], [40, 40, 68.25, 68.25]);
  });
});

test('voiding an invoice reverses its entries and payment and puts the stock back', async () => {
  const books = await booksWith(() => {
    const inv = createInvoice({ clientId: 'c1', date: today(), terms: 15, lines: [{ itemId: 'wid', desc: 'Widget', qty: 3, price: 25, tax: false }] });
    addPayment(inv, { date: today(), amount: 30, method: 'Cash', acct: '1010' });
  });
  assert.equal(books.items[0].qty, 2);
  await withApp(books, async ({ page, host }) => {
    await page.click('#main [data-act=showInvoice]:text("INV-1001")');
    await page.click('#modal [data-act=voidInvoice]');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    assert.match(await page.textContent('#toast'), /INV-1001 voided/);
    assert.match(await row(page, 'INV-1001').textContent(), /\$75\.00\s*—\s*Void/);

    const b = await waitForBooks(host, (x) => x.invoices[0].void);
    assert.equal(b.items[0].qty, 5);
    assert.deepEqual(b.invoices[0].payments, []);
    assert.deepEqual(b.journal, []);
    assert.equal(b.company.nextInv, 1002);

    await page.click('#main [data-act=showInvoice]:text("INV-1001")');
    const dlg = await page.textContent('#modal');
    assert.match(dlg, /VOID/);
    assert.equal(await page.locator('#modal [data-act=voidInvoice], #modal [data-act=editInvoice], #modal [data-act=payForm]').count(), 0);
  });
});

test('removing the payment of a sales receipt makes it an invoice owed again', async () => {
  const books = await booksWith(() => {
    const inv = createInvoice({ date: today(), kind: 'receipt', lines: [{ desc: 'Gift wrap', qty: 1, price: 5, tax: false }] });
    addPayment(inv, { date: today(), amount: 5, method: 'Card', acct: '1000' });
  });
  await withApp(books, async ({ page, host }) => {
    await page.click('#main [data-act=showInvoice]:text("INV-1001")');
    assert.match(await page.textContent('#modal'), /Payments recorded[\s\S]*SALES RECEIPT/);
    await page.click('#modal [data-act=removePayment]');
    await page.waitForFunction(() => document.querySelector('#toast')?.textContent === 'Payment removed');
    const dlg = await page.textContent('#modal');
    assert.match(dlg, /INVOICE/);
    assert.doesNotMatch(dlg, /SALES RECEIPT|Payments recorded/);
    assert.equal(await page.locator('#modal [data-act=payForm]').count(), 1);
    const b = await waitForBooks(host, (x) => x.invoices[0].payments.length === 0);
    assert.deepEqual([b.invoices[0].kind, b.invoices[0].terms], ['invoice', 15]);
    assert.equal(b.journal.filter((e) => e.src?.t === 'pay').length, 0);
  });
});

test('an imported opening invoice cannot be edited, and voiding it moves its amount to Opening Balance Equity', async () => {
  const books = await booksWith(() => {
    db.journal.push({ id: 'o1', date: '2025-01-01', memo: 'Opening balances', ref: '', src: { t: 'open', id: 'imp1' },
      lines: [{ a: '1100', d: 500, c: 0 }, { a: '3000', d: 0, c: 500 }] });
    db.invoices.push({ id: 'op1', num: 'A-77', clientId: 'c1', date: '2024-12-01', terms: 0, due: '2024-12-31',
      lines: [{ itemId: '', desc: 'Opening balance – invoice A-77', qty: 1, price: 500, tax: false }], taxRate: 0,
      notes: 'Imported opening balance', kind: 'invoice', payments: [], void: false, opening: true, imp: 'imp1' });
    addPayment(db.invoices[0], { date: '2025-02-01', amount: 200, method: 'Check', acct: '1000' });
  });
  await withApp(books, async ({ page, host }) => {
    assert.match(await row(page, 'A-77').textContent(), /\$300\.00\s*Overdue\s*Imported/);
    await page.click('#main [data-act=showInvoice]:text("A-77")');
    await page.click('#modal [data-act=editInvoice]');
    assert.match(await page.textContent('#toast'), /^Imported opening invoices cannot be edited\./);
    await page.click('#modal [data-act=voidInvoice]');
    await page.locator('#modal').waitFor({ state: 'hidden' });

    const b = await waitForBooks(host, (x) => x.invoices[0].void);
    const obe = b.accounts.find((a) => a.obe);
    assert.deepEqual([obe.num, obe.name, obe.type], ['3900', 'Opening Balance Equity', 'equity']);
    assert.deepEqual(unbalancedEntries(b), []);
    const [removal] = bySrc(b, 'inv', 'op1');
    assert.equal(removal.memo, 'Opening invoice A-77 removed – Harbor Cafe');
    assert.deepEqual([removal.date, amt(removal, obe.id, 'd'), amt(removal, '1100', 'c')], [today(), 500, 500]);
    const ar = b.journal.reduce((t, e) => t + amt(e, '1100', 'd') - amt(e, '1100', 'c'), 0);
    assert.equal(ar, 0, 'receivables: 500 imported, 200 paid and reversed, 500 removed');
  });
});

test('the chips and the search narrow the list and the search keeps the caret', async () => {
  const books = await booksWith(() => {
    createInvoice({ clientId: 'c1', date: today(), terms: 15, lines: [{ desc: 'A', qty: 1, price: 10, tax: false }] });
    const r = createInvoice({ date: today(), kind: 'receipt', lines: [{ desc: 'B', qty: 1, price: 10, tax: false }] });
    addPayment(r, { date: today(), amount: 10, method: 'Card', acct: '1000' });
  });
  await withApp(books, async ({ page }) => {
    assert.match(await page.textContent('#main .sub'), /Unpaid total: \$10\.00/);
    await page.click('[data-act=invFilter][data-k=Paid]');
    assert.deepEqual(await page.locator('#main tbody tr td:first-child').allTextContents(), ['INV-1002']);
    await page.click('[data-act=invFilter][data-k=All]');
    await page.click('#invQ');
    await page.keyboard.type('walk');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'invQ');
    assert.deepEqual(await page.locator('#main tbody tr td:first-child').allTextContents(), ['INV-1002']);
    await page.keyboard.type('zzz');
    assert.match(await page.textContent('#main tbody'), /No invoices here yet\./);
  });
});

// Prints through the page's own Print button (the browser's dialog is stubbed) and saves Chromium's
// PDF of what would go to paper; the PNGs under /tmp/shots are for looking at.
test('printing: receipt and invoice with logo, notes and payments as PDF', async () => {
  const logo = 'data:image/svg+xml;base64,' + Buffer.from(
    '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="48"><rect width="160" height="48" rx="8" fill="#0D6E63"/>' +
    '<text x="80" y="31" font-size="20" text-anchor="middle" fill="#fff" font-family="sans-serif">HARBOR</text></svg>').toString('base64');
  const books = await booksWith(() => {
    Object.assign(db.company, { logo, tagline: 'Fresh goods daily', phone: '555-0100', website: 'testshop.example', accent: '#8A3FFC' });
    const r = createInvoice({ date: '2025-05-01', kind: 'receipt', taxRate: 7.25, lines: [
      { itemId: 'wid', desc: 'Widget', qty: 2, price: 25, tax: true }, { desc: 'Gift wrap', qty: 1, price: 5, tax: false }] });
    addPayment(r, { date: '2025-05-01', amount: 58.63, method: 'Card', acct: '1000' });
    const inv = createInvoice({ clientId: 'c1', date: '2025-05-02', terms: 30, taxRate: 7.25,
      notes: 'Delivered to the back door.\nCall Mia before noon.', lines: [
        { itemId: 'wid', desc: 'Widget — weekly crate', qty: 4, price: 25, tax: true },
        { desc: 'Delivery', qty: 1, price: 12.5, tax: false }, { desc: 'Loyalty credit', qty: 1, price: -10, tax: false }] });
    addPayment(inv, { date: '2025-05-10', amount: 50, method: 'Check', acct: '1000', ref: '881' });
    addPayment(inv, { date: '2025-05-20', amount: 20, method: 'Zelle', acct: '1000' });
  });
  mkdirSync('/tmp/shots', { recursive: true });
  await withApp(books, async ({ page }) => {
    await page.evaluate(() => { window.print = () => {}; });
    for (const [num, name, want] of [['INV-1001', 'receipt', /SALES RECEIPT[\s\S]*PAID/], ['INV-1002', 'invoice', /INVOICE[\s\S]*Balance due/]]) {
      await page.click(`#main [data-act=showInvoice]:text("${num}")`);
      await page.click('#modal [data-act=printInvoice]');
      assert.match(await page.textContent('#printarea'), want);
      await page.evaluate(() => document.body.classList.add('printing'));
      const pdf = `/tmp/shots/${name}.pdf`;
      await page.pdf({ path: pdf, format: 'Letter', printBackground: true });
      // Letter-spaced titles come out of the PDF as spaced letters: compare without white space.
      const text = execFileSync('pdftotext', [pdf, '-']).toString().replace(/\s+/g, '');
      assert.match(text, new RegExp(want.source.replace(/ /g, '')), `${name}: the PDF holds the document`);
      assert.doesNotMatch(text, /Receive payment|Point of Sale/, `${name}: nothing of the screen is printed`);
      execFileSync('pdftoppm', ['-png', '-r', '70', '-singlefile', pdf, `/tmp/shots/${name}`]);
      await page.evaluate(() => document.body.classList.remove('printing'));
      await page.click('#modal [data-act=closeModal]');
    }
  });
});
