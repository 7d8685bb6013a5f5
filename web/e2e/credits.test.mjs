// Credit memos in the real page against the real host: one written on the customer's page,
// applied to two invoices (a refused amount first) and the rest refunded; a payment taken partly
// in credit; voiding an invoice with credit applied; a memo for an invoice's lines bringing goods
// back into stock. Every flow ends by reading books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, today } from '../src/core/books.js';
import { applyCredit, createCredit } from '../src/sales/credits.js';
import { createInvoice } from '../src/sales/invoices.js';
import { openApp, readyBooks, unbalancedEntries, waitForBooks } from './harness.mjs';

const CLIENT = { id: 'c1', name: 'Harbor Cafe', contact: '', phone: '', email: '', address: '', notes: '', sites: [] };
const work = (qty, price) => ({ itemId: '', desc: 'Repairs', qty, price, tax: false });

// A set-up book with the customer's invoices of $50 and $100 (in that order), and what `arrange`
// adds through the logic itself.
async function booksWith(arrange = () => {}) {
  setDb(await readyBooks({ clients: [structuredClone(CLIENT)] }));
  createInvoice({ clientId: 'c1', date: today(), terms: 30, taxRate: 0, lines: [work(1, 50)] });
  createInvoice({ clientId: 'c1', date: today(), terms: 30, taxRate: 0, lines: [work(2, 50)] });
  arrange();
  return structuredClone(db);
}

// Runs fn on the app opened at `view`, answering every confirmation with yes and keeping what it asked.
async function withApp(books, view, fn) {
  const app = await openApp({ books });
  const asked = [];
  app.page.on('dialog', (d) => { asked.push(d.message()); d.accept(); });
  try {
    await app.page.click(`a.nav[data-v=${view}]`);
    await fn({ ...app, asked });
  } finally {
    await app.close();
  }
}

const row = (page, text) => page.locator('#main tbody tr', { hasText: text });
const submit = (page) => page.click('#modal button[type=submit]');
const closed = (page) => page.locator('#modal').waitFor({ state: 'hidden' });

test('a credit memo written for a customer, applied to two invoices, and the rest refunded', async () => {
  await withApp(await booksWith(), 'clients', async ({ page, host }) => {
    await page.click('#main a:text("Harbor Cafe")');
    assert.doesNotMatch(await page.textContent('#main .sub'), /Credit available/);
    await page.click('#main [data-act=creditForm]');
    assert.equal(await page.inputValue('#crClient'), 'c1');
    await page.fill('#crLines [data-f=desc]', 'Goodwill for the late delivery');
    await page.fill('#crLines [data-f=qty]', '1');
    await page.fill('#crLines [data-f=price]', '120');
    await page.fill('#crRate', '0');
    assert.equal(await page.textContent('#crTotal'), 'Total credit $120.00');
    await submit(page);

    // The saved memo opens; its credit goes to the oldest invoice first.
    await page.locator('#modal [data-act=creditApply]').click();
    const amounts = page.locator('#modal input[data-inv]');
    assert.deepEqual([await amounts.nth(0).inputValue(), await amounts.nth(1).inputValue()], ['50', '70']);
    await amounts.nth(1).fill('80');
    await submit(page);
    assert.equal(await page.textContent('#crApErr'), 'That is $130.00, more than the $120.00 credit left on CM-1001.');
    await amounts.nth(1).fill('40');
    await submit(page);
    await closed(page);

    assert.match(await page.textContent('#main .sub'), /Balance owed: \$60\.00 .*Credit available: \$30\.00/);
    await page.click('a.nav[data-v=invoices]');
    assert.match(await row(page, 'INV-1001').textContent(), /\$50\.00\s*\$0\.00\s*Paid/);
    assert.match(await row(page, 'INV-1002').textContent(), /\$100\.00\s*\$60\.00\s*Partial/);

    await page.click('a.nav[data-v=credits]');
    assert.match(await row(page, 'CM-1001').textContent(), /Harbor Cafe\s*Credit memo\s*\$120\.00\s*\$30\.00\s*Open/);
    await row(page, 'CM-1001').locator('[data-act=showCredit]').click();
    assert.match(await page.textContent('#modal'), /INV-1001 · .* · \$50\.00[\s\S]*INV-1002 · .* · \$40\.00/);
    await page.click('#modal [data-act=creditRefund]');
    assert.equal(await page.inputValue('#f_amount'), '30');
    await page.selectOption('#f_method', 'Cash');
    await page.selectOption('#f_acct', '1010');
    await submit(page);
    await closed(page);
    assert.match(await row(page, 'CM-1001').textContent(), /\$120\.00\s*\$0\.00\s*Used/);

    const b = await waitForBooks(host, (x) => x.credits[0]?.refunds.length === 1);
    const [i1, i2] = b.invoices;
    assert.deepEqual([i1.credits.map((c) => c.amount), i2.credits.map((c) => c.amount)], [[50], [40]]);
    assert.deepEqual([b.credits[0].refunds[0].amount, b.credits[0].refunds[0].acct], [30, '1010']);
    const refund = b.journal.find((e) => e.src?.t === 'cmr');
    assert.deepEqual(refund.lines.map((l) => [l.a, l.d, l.c]), [['1100', 30, 0], ['1010', 0, 30]]);
    assert.deepEqual(unbalancedEntries(b), []);
  });
});

test('the payment form takes the customer\'s credit first; credit alone pays, never past the balance', async () => {
  const books = await booksWith(() => createCredit({ clientId: 'c1', date: today(), lines: [work(1, 30)], taxRate: 0 }));
  await withApp(books, 'invoices', async ({ page, host }) => {
    await row(page, 'INV-1002').locator('[data-act=payForm]').click();
    assert.match(await page.textContent('#modal'), /Apply credit \(available \$30\.00\)/);
    assert.deepEqual([await page.inputValue('#f_credit'), await page.inputValue('#f_amount')], ['30', '70']);
    await page.fill('#f_amount', '71');
    await submit(page);
    assert.equal(await page.textContent('#fmerr'), 'Credit and payment come to $101.00, more than the $100.00 balance.');
    await page.fill('#f_amount', '0');
    await submit(page);
    await closed(page);
    assert.match(await row(page, 'INV-1002').textContent(), /\$70\.00\s*Partial/);

    // With no credit left the form is the plain one.
    await row(page, 'INV-1001').locator('[data-act=payForm]').click();
    assert.equal(await page.locator('#f_credit').count(), 0);
    assert.equal(await page.inputValue('#f_amount'), '50');

    const b = await waitForBooks(host, (x) => x.invoices[1].credits?.length === 1);
    assert.deepEqual([b.invoices[1].credits[0].amount, b.invoices[1].payments.length], [30, 0]);
  });
});

test('voiding an invoice with credit applied asks to unapply it first, and the credit goes back', async () => {
  const books = await booksWith(() => {
    const memo = createCredit({ clientId: 'c1', date: today(), lines: [work(1, 30)], taxRate: 0 });
    applyCredit(memo, [{ invoiceId: db.invoices[0].id, amount: 30 }], today());
  });
  await withApp(books, 'invoices', async ({ page, host, asked }) => {
    await page.click('#main [data-act=showInvoice]:text("INV-1001")');
    assert.match(await page.textContent('#modal'), /Credit CM-1001 applied · \$30\.00\s*Unapply/);
    await page.click('#modal [data-act=voidInvoice]');
    await closed(page);
    assert.deepEqual(asked, ['INV-1001 has $30.00 of credit applied from CM-1001. Unapply it and void the invoice?']);
    assert.match(await row(page, 'INV-1001').textContent(), /Void/);
    await page.click('a.nav[data-v=credits]');
    assert.match(await row(page, 'CM-1001').textContent(), /\$30\.00\s*\$30\.00\s*Open/);
    const b = await waitForBooks(host, (x) => x.invoices[0].void);
    assert.deepEqual(b.invoices[0].credits, []);
  });
});

test('a memo for an invoice takes its lines; the goods credited come back into stock', async () => {
  const widget = { id: 'wid', name: 'Widget', type: 'product', sku: '', desc: '', price: 25, cost: 4, qty: 5, track: true,
    reorder: 0, incomeAcct: '4200', taxable: true };
  setDb(await readyBooks({ clients: [structuredClone(CLIENT)], items: [widget] }));
  createInvoice({ clientId: 'c1', date: today(), terms: 30, taxRate: 8, lines: [{ itemId: 'wid', desc: 'Widget', qty: 3, price: 25, tax: true }] });
  await withApp(structuredClone(db), 'credits', async ({ page, host }) => {
    await page.click('#main [data-act=creditForm]');
    await page.selectOption('#crClient', 'c1');
    await page.selectOption('#crSale', { index: 1 });
    assert.deepEqual([await page.inputValue('#crLines [data-f=qty]'), await page.inputValue('#crLines [data-f=back]'),
      await page.inputValue('#crRate')], ['3', 'stock', '8']);
    await page.fill('#crLines [data-f=qty]', '4');
    await submit(page);
    assert.equal(await page.textContent('#crErr'), 'You can credit at most 3 of Widget on INV-1001.');
    await page.fill('#crLines [data-f=qty]', '1');
    await submit(page);
    await page.locator('#modal [data-act=creditApply]').waitFor();
    assert.match(await page.textContent('#modal .doc'), /CREDIT MEMO[\s\S]*For invoice\s*INV-1001[\s\S]*Total credit\s*\$27\.00/);

    const b = await waitForBooks(host, (x) => x.credits?.length === 1);
    const [l] = b.credits[0].lines;
    assert.deepEqual([l.src, l.back, l.cost, b.credits[0].invoiceId], [0, 'stock', 4, b.invoices[0].id]);
    assert.equal(b.items[0].qty, 3, '5 less 3 sold, 1 back');
  });
});
