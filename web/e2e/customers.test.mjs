// Customers in the real page against the real host: adding one with a record, finding it by the
// record's name, starting a sale for it, and the deletion rules. Every flow ends by reading
// books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, today } from '../src/core/books.js';
import { createInvoice, voidInvoice } from '../src/sales/invoices.js';
import { readyBooks, waitForBooks, withView } from './harness.mjs';

const withApp = (books, fn) => withView(books, 'clients', fn);

test('a new customer with a record is found by the record name and can be invoiced', async () => {
  await withApp(await readyBooks(), async ({ page, host }) => {
    assert.match(await page.textContent('#main tbody'), /No customers yet\. Add your first one\./);
    await page.click('#main [data-act=clientForm]');
    await page.fill('#f_name', '  Harbor Cafe ');
    await page.fill('#f_contact', 'Mia Lopez');
    await page.fill('#f_email', 'mia@harbor.test');
    await page.fill('#f_address', '9 Pier Rd\nMonterey, CA');
    await page.click('#modal button[type=submit]');
    await page.click('#main a:text("Harbor Cafe")');
    assert.match(await page.textContent('#main'), /Balance owed: \$0\.00 · Billed to date: \$0\.00/);
    assert.match(await page.textContent('#main'), /No records yet\./);

    await page.click('#main [data-act=siteForm]');
    assert.equal(await page.inputValue('#f_status'), 'Active');
    await page.fill('#f_domain', 'Espresso machine lease');
    await page.fill('#f_platform', 'Lease');
    await page.fill('#f_domainRenew', '2026-03-01');
    await page.click('#modal button[type=submit]');
    assert.match(await page.textContent('#main tbody'), /Espresso machine lease\s*Active\s*Lease[\s\S]*03\/01\/2026/);

    await page.click('#main a:text("← All customers")');
    await page.fill('#cliQ', 'espresso');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'cliQ');
    assert.deepEqual(await page.locator('#main tbody tr td:first-child').allTextContents(), ['Harbor Cafe']);
    await page.fill('#cliQ', 'bakery');
    assert.match(await page.textContent('#main tbody'), /No customers yet/);

    const b = await waitForBooks(host, (x) => x.clients[0]?.sites?.length === 1);
    const [c] = b.clients;
    assert.deepEqual([c.name, c.contact, c.address, c.sites[0].domain, c.sites[0].status, c.sites[0].domainRenew],
      ['Harbor Cafe', 'Mia Lopez', '9 Pier Rd\nMonterey, CA', 'Espresso machine lease', 'Active', '2026-03-01']);

    await page.fill('#cliQ', '');
    await page.click('#main a:text("Harbor Cafe")');
    await page.click('#main [data-act=invoiceFor]');
    assert.equal(await page.inputValue('[data-f=clientId]'), c.id);
  });
});

test('a customer with an invoice, even a void one, cannot be deleted; one without goes with its schedules', async () => {
  setDb(await readyBooks({
    clients: [{ id: 'c1', name: 'Kept Co', sites: [] }, { id: 'c2', name: 'Gone Co', sites: [{ domain: 'Plan', status: 'Ended' }] }],
  }));
  voidInvoice(createInvoice({ clientId: 'c1', date: today(), lines: [{ desc: 'Work', qty: 1, price: 10, tax: false }] }));
  db.recurring = [
    { id: 'r1', clientId: 'c2', lines: [{ itemId: '', desc: 'Plan', qty: 1, price: 9, tax: false }], taxRate: 0, notes: '', terms: 0, freq: 'monthly', next: '2099-01-01', active: true },
    { id: 'r2', clientId: '', lines: [{ itemId: '', desc: 'Walk-in plan', qty: 1, price: 9, tax: false }], taxRate: 0, notes: '', terms: 0, freq: 'monthly', next: '2099-01-01', active: true },
  ];
  await withApp(structuredClone(db), async ({ page, host }) => {
    await page.click('#main a:text("Kept Co")');
    await page.click('#main [data-act=clientDel]');
    assert.equal(await page.textContent('#toast'), 'This customer has invoices, so it cannot be deleted.');
    assert.match(await page.textContent('#main h1'), /Kept Co/);

    await page.click('#main a:text("← All customers")');
    await page.click('#main a:text("Gone Co")');
    await page.click('#main [data-act=clientDel]');
    await page.waitForSelector('#main h1:text("Customers")');
    const b = await waitForBooks(host, (x) => x.clients.length === 1);
    assert.deepEqual(b.clients.map((c) => c.id), ['c1']);
    assert.deepEqual(b.recurring.map((r) => r.id), ['r2']);
  });
});
