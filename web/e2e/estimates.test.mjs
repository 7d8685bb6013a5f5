// Estimates in the real page against the real host: one written in the editor, accepted,
// invoiced in two halves (50 %, then the whole of what is left, with a double click), the invoice
// document's estimate columns, the estimate at 100 % / Invoiced, and the project's card. The flow
// ends by reading books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { today } from '../src/core/books.js';
import { readyBooks, unbalancedEntries, waitForBooks, withView } from './harness.mjs';

const WIDGET = { id: 'wid', name: 'Widget', type: 'product', sku: 'W-1', desc: '', price: 25, cost: 4, qty: 5,
  track: true, reorder: 0, incomeAcct: '4200', taxable: true };
const CLIENT = { id: 'c1', name: 'Harbor Cafe', contact: 'Mia Lopez', phone: '', email: '', address: '', notes: '', sites: [] };
const PROJECT = { id: 'p1', created: 1, name: 'Patio', clientId: 'c1', status: 'Active', start: '', due: '', rate: 60, budget: 0, notes: '' };
const TIME = { id: 't1', created: 1, invoiceId: '', projectId: 'p1', taskId: '', date: today(), hours: 2, desc: 'Survey', billable: true, rate: 60 };

const modalText = (page) => page.textContent('#modal');

test('an estimate written, accepted and invoiced in two halves ends at 100 % and Invoiced, with one invoice per submit', async () => {
  const books = await readyBooks({ items: [WIDGET], clients: [CLIENT], projects: [PROJECT], time: [TIME] });
  await withView(books, 'estimates', async ({ page, host }) => {
    await page.click('[data-act=estNew]');
    await page.selectOption('#estClient', 'c1');
    await page.selectOption('#estProject', 'p1');
    await page.selectOption('#estItem', 'wid');
    await page.click('[data-act=estAddLine]');
    const design = page.locator('#estForm tr[data-li="1"]');
    await design.locator('[data-l=desc]').fill('Design work');
    await design.locator('[data-l=qty]').fill('3');
    await design.locator('[data-l=price]').fill('33.33');
    assert.match(await page.textContent('#estTotals'), /Subtotal\$124\.99/);
    await page.click('[data-act=estSave]');

    assert.match(await modalText(page), /ESTIMATE[\s\S]*EST-1001[\s\S]*Valid until[\s\S]*Design work/);
    await page.click('#modal [data-act=estMark][data-k=accepted]');
    assert.match(await modalText(page), /Accepted/);

    await page.click('#modal [data-act=estInvoiceForm]');
    await page.check('#estInvF input[name=how][value=pct]');
    await page.fill('#estPct', '50');
    assert.equal(await page.inputValue('[data-amount="1"]'), '50');
    await page.click('#estInvF button[type=submit]');
    assert.match(await modalText(page), /INV-1001[\s\S]*Estimate EST-1001 · 50 % invoiced to date/);
    await page.keyboard.press('Escape');

    await page.click('#main [data-act=showEstimate]');
    await page.click('#modal [data-act=estInvoiceForm]');
    assert.equal(await page.inputValue('[data-amount="1"]'), '49.99', 'the whole of what is left');
    await page.dblclick('#estInvF button[type=submit]');
    const doc = page.locator('#modal .doc');
    assert.match(await doc.locator('thead').textContent(), /Estimate[\s\S]*Invoiced before[\s\S]*This invoice/);
    assert.match(await doc.locator('tr', { hasText: 'Design work' }).textContent(), /\$99\.99\s*\$50\.00\s*\$49\.99/);
    assert.match(await doc.textContent(), /Estimate EST-1001 · 100 % invoiced to date/);
    await page.keyboard.press('Escape');

    const b = await waitForBooks(host, (x) => x.invoices.length === 2 && x.estimates[0]?.status === 'accepted');
    await page.waitForTimeout(300);
    const after = host.readBooks();
    assert.equal(after.invoices.length, 2, 'the double click made one invoice');
    assert.ok(after.invoices.every((inv) => !inv.void), 'and its second click did nothing to it');
    const subs = b.invoices.map((inv) => inv.lines.map((l) => [l.est, l.qty * l.price, !!l.part]));
    assert.deepEqual(subs, [[[0, 12.5, true], [1, 50, true]], [[0, 12.5, true], [1, 49.99, true]]]);
    assert.ok(b.invoices.every((inv) => inv.estimateId === b.estimates[0].id && inv.projectId === 'p1' && inv.clientId === 'c1'));
    assert.equal(b.items.find((it) => it.id === 'wid').qty, 5, 'shares move no stock');
    assert.deepEqual(unbalancedEntries(b), []);

    await page.click('a.nav[data-v=estimates]');
    assert.match(await page.textContent('#main tbody tr'), /EST-1001[\s\S]*100 %[\s\S]*Invoiced/);

    await page.click('a.nav[data-v=projects]');
    await page.click('#main a[data-v=project]');
    const card = page.locator('#main .card', { hasText: 'Estimates against actual' });
    assert.match(await card.textContent(), /2 hours logged, worth \$120\.00[\s\S]*EST-1001[\s\S]*\$124\.99/);
  });
});
