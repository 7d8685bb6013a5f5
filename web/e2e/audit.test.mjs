// Closing the books and the history of changes as an owner meets them, in the real page against the
// real host: a year closed and a December invoice's edit refused, a void allowed with the closing
// password and found among the changes to closed periods, and one invoice's life followed in the
// Audit Trail from creation through an edit and a payment to its void.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { db, setDb } from '../src/core/books.js';
import { createInvoice } from '../src/sales/invoices.js';
import { makePassword } from '../src/settings/closing-password.js';
import { openApp, readyBooks, waitForBooks } from './harness.mjs';

const CLOCK = '2026-03-15T12:00:00';
const WIDGET = { id: 'wid', name: 'Widget', type: 'product', sku: 'W-1', desc: '', price: 25, cost: 4, qty: 50,
  track: true, reorder: 0, incomeAcct: '4200', taxable: true };
const CLIENT = { id: 'c1', name: 'Harbor Cafe', sites: [] };

// Set-up books with one December 2025 invoice (INV-1001), and `closing` when given.
async function decemberBooks(closing) {
  setDb(await readyBooks({ items: [structuredClone(WIDGET)], clients: [structuredClone(CLIENT)] }));
  createInvoice({ clientId: 'c1', date: '2025-12-10', terms: 15, taxRate: 0, lines: [{ itemId: 'wid', desc: 'Widget', qty: 2, price: 25, tax: false }] });
  if (closing) db.closing = closing;
  return structuredClone(db);
}

// Opens the app with the page's clock at CLOCK and every browser question answered yes.
async function withApp(books, fn) {
  const app = await openApp({ books });
  app.page.on('dialog', (d) => d.accept());
  try {
    await app.page.clock.setFixedTime(new Date(CLOCK));
    await fn(app);
  } finally {
    await app.close();
  }
}

const history = (host) => {
  try {
    return readFileSync(join(host.dataDir, 'history.jsonl'), 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
  } catch {
    return [];
  }
};
const over = (page) => page.locator('#modal:not(.hidden) [role=dialog]');
const openInvoice = async (page, num) => {
  await page.click('a.nav[data-v=invoices]');
  await page.locator('#main tbody tr', { hasText: num }).locator('a[data-act=showInvoice]').click();
};

test('a year closed in Settings, then an edit of a December invoice is refused and changes nothing', async () => {
  await withApp(await decemberBooks(), async ({ page, host }) => {
    await page.click('a.nav[data-v=settings]');
    await page.fill('#closeDate', '2025-12-31');
    await page.click('#closingForm button[type=submit]');
    const closed = await waitForBooks(host, (b) => b.closing?.date === '2025-12-31');
    await waitForBooks(host, () => history(host).some((e) => e.act === 'Books closed through December 31, 2025'));
    // The card shows the date the books are closed through, so saving it again keeps it.
    await page.click('a.nav[data-v=dash]');
    await page.click('a.nav[data-v=settings]');
    assert.equal(await page.inputValue('#closeDate'), '2025-12-31');

    await openInvoice(page, 'INV-1001');
    await page.click('#modal [data-act=editInvoice]');
    await page.fill('#main input[data-l=qty] >> nth=0', '3');
    await page.click('#main [data-act=saveCart]');
    await over(page).locator('h2', { hasText: 'The books are closed through December 31, 2025' }).waitFor();
    assert.match(await over(page).innerText(), /Invoice INV-1001 \(December 10, 2025\), dated in the closed period\. Nothing was changed\./);
    assert.match(await over(page).innerText(), /No closing password is set/);
    await over(page).locator('[data-act=closeOver]').click();

    await page.waitForTimeout(300);
    const after = host.readBooks();
    assert.deepEqual(after.invoices, closed.invoices, 'the invoice is as it was');
    assert.deepEqual(after.journal, closed.journal, 'and so is the ledger');
    assert.ok(!history(host).some((e) => /INV-1001/.test(e.act)), 'no event for a refused change');
  });
});

test('the closing password allows one void in the closed period, and the change is listed among the changes to closed periods', async () => {
  const closing = { date: '2025-12-31', ...(await makePassword('Tulip-42')) };
  await withApp(await decemberBooks(closing), async ({ page, host }) => {
    await openInvoice(page, 'INV-1001');
    await page.click('#modal [data-act=voidInvoice]');
    await over(page).locator('h2', { hasText: 'The books are closed through December 31, 2025' }).waitFor();
    await page.fill('#closePwAsk', 'wrong');
    await page.click('#closePwForm button[type=submit]');
    await page.locator('#closePwErr', { hasText: 'That is not the closing password.' }).waitFor();
    assert.equal(host.readBooks().invoices[0].void, false);

    await page.fill('#closePwAsk', 'Tulip-42');
    await page.click('#closePwForm button[type=submit]');
    await page.locator('#toast.show', { hasText: 'Changed in a closed period: marked in the history.' }).waitFor();
    await waitForBooks(host, (b) => b.invoices[0].void === true);
    const ev = history(host).find((e) => e.act === 'Invoice INV-1001 voided');
    assert.deepEqual([ev.ex, ev.on, ev.closed], [1, '2025-12-10', '2025-12-31']);

    await page.click('a.nav[data-v=history]');
    await page.click('[data-act=hvTab][data-k=closed]');
    const rows = page.locator('#main table.history tbody tr');
    await rows.first().waitFor();
    assert.equal(await rows.count(), 1);
    assert.match(await rows.first().innerText(), /Invoice INV-1001 voided[\s\S]*Exception/);
  });
});

test('an edit of a December invoice allowed with the closing password is made, and the point of sale lets it go', async () => {
  const closing = { date: '2025-12-31', ...(await makePassword('Tulip-42')) };
  await withApp(await decemberBooks(closing), async ({ page, host }) => {
    await openInvoice(page, 'INV-1001');
    await page.click('#modal [data-act=editInvoice]');
    await page.fill('#main input[data-l=qty] >> nth=0', '3');
    await page.click('#main [data-act=saveCart]');
    await page.fill('#closePwAsk', 'Tulip-42');
    await page.click('#closePwForm button[type=submit]');
    await page.locator('#toast.show', { hasText: 'Changed in a closed period: marked in the history.' }).waitFor();
    const b = await waitForBooks(host, (x) => x.invoices[0].lines[0].qty === 3);
    assert.equal(b.invoices[0].date, '2025-12-10');
    assert.equal(await page.locator('a.nav.on').getAttribute('data-v'), 'invoices');
    await page.click('a.nav[data-v=pos]');
    assert.equal(await page.locator('#main [data-act=saveCart]', { hasText: 'Save changes' }).count(), 0, 'no edit left open');
    await waitForBooks(host, () => history(host).some((e) => e.act === 'Invoice INV-1001 edited' && e.ex === 1));
  });
});

test("the Audit Trail follows one invoice's life from creation through an edit and a payment to its void", async () => {
  await withApp(await decemberBooks(), async ({ page, host }) => {
    // Made today, in the open period: a sale billed to the customer.
    await page.click('a.nav[data-v=pos]');
    await page.selectOption('#posClient', 'c1');
    await page.click('#main [data-act=addLine][data-id=wid]');
    await page.click('#main [data-act=saveCart]:not([data-paid])');
    await page.locator('#modal [data-act=editInvoice]').waitFor();
    await page.keyboard.press('Escape');
    const num = (await waitForBooks(host, (b) => b.invoices.length === 2)).invoices[1].num;

    await openInvoice(page, num);
    await page.click('#modal [data-act=editInvoice]');
    await page.fill('#main textarea[data-f=notes]', 'Deliver to the back door');
    await page.click('#main [data-act=saveCart]');
    await page.locator('#modal [data-act=editInvoice]').waitFor();
    await page.keyboard.press('Escape');

    await page.locator('#main tbody tr', { hasText: num }).locator('[data-act=payForm]').click();
    await page.fill('#f_amount', '10');
    await page.click('#modal button[type=submit]');
    await page.locator('#modal').waitFor({ state: 'hidden' });

    await openInvoice(page, num);
    await page.click('#modal [data-act=voidInvoice]');
    await waitForBooks(host, (b) => b.invoices[1].void === true);
    await waitForBooks(host, () => history(host).some((e) => e.act === `Invoice ${num} voided`));

    await page.click('a.nav[data-v=history]');
    await page.fill('#hvQ', num);
    await page.waitForFunction((n) => document.querySelectorAll('#main table.history tbody tr').length === n, 4);
    const rows = await page.locator('#main table.history tbody tr').allInnerTexts();
    assert.deepEqual(rows.map((t) => /Invoice INV-\d+ \w+|Payment added to Invoice INV-\d+/.exec(t)?.[0]), [
      `Invoice ${num} voided`, `Payment added to Invoice ${num}`, `Invoice ${num} edited`, `Invoice ${num} created`,
    ]);
    // The edit shows the note as it was and as it became.
    const edit = page.locator('#main table.history tbody tr', { hasText: `Invoice ${num} edited` });
    await edit.locator('summary').click();
    assert.match(await edit.locator('ul.changes').innerText(), /Notes: \(empty\) → Deliver to the back door/);
  });
});
