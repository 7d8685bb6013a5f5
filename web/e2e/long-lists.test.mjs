// Long lists draw their first fifty rows (the invoice list, whose rows carry buttons, twenty-five)
// and offer the rest through "Show more"; searching still reaches every record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readyBooks, withView } from './harness.mjs';

test('the expense list shows 50 rows, then 50 more per click, and search in invoices reaches past them', async () => {
  const expenses = Array.from({ length: 120 }, (_, i) => ({
    id: `e${i}`, date: '2026-01-02', payee: `Payee ${i}`, acct: '6200', paidFrom: '1000', amount: 1, memo: '',
  }));
  const invoices = Array.from({ length: 150 }, (_, i) => ({
    id: `i${i}`, num: `INV-${1001 + i}`, clientId: '', date: '2026-01-02', due: '2026-02-01', terms: 30,
    taxRate: 0, lines: [{ desc: 'Work', qty: 1, price: 10, tax: false }], payments: [], notes: '',
  }));
  await withView(await readyBooks({ expenses, invoices }), 'expenses', async ({ page }) => {
    const rows = () => page.locator('#main tbody tr:has([data-act="expenseForm"])').count();
    assert.equal(await rows(), 50);
    assert.match(await page.locator('td.more').innerText(), /70 more not shown/);
    await page.click('[data-act="showMore"][data-k="expenses"]');
    assert.equal(await rows(), 100);
    await page.click('[data-act="showMore"][data-k="expenses"]');
    assert.equal(await rows(), 120);
    assert.equal(await page.locator('td.more').count(), 0);

    await page.click('a.nav[data-v="invoices"]');
    assert.equal(await page.locator('#main [data-act="showInvoice"].btn').count(), 25);
    await page.click('[data-act="showMore"][data-k="invoices"]');
    assert.equal(await page.locator('#main [data-act="showInvoice"].btn').count(), 75);
    await page.fill('#invQ', 'INV-1001');
    await page.waitForFunction(() => document.querySelectorAll('#main [data-act="showInvoice"].btn').length === 1);
    assert.equal(await page.locator('td.more').count(), 0);
  });
});
