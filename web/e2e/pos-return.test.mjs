// Returns at the register in the real page against the real host: a card sale, its goods brought
// back in two returns (to the shelf, then written off), refunded to the card at the sale's own tax
// rate after the company's rate has changed, and a return past what is left refused. Each step
// ends by reading books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, readyBooks, unbalancedEntries, waitForBooks } from './harness.mjs';

// Widget: tracked and taxed, 5 on hand at cost 4.
const WIDGET = { id: 'wid', name: 'Widget', type: 'product', sku: 'W-1', desc: '', price: 12, cost: 4, qty: 5,
  track: true, reorder: 0, incomeAcct: '4200', taxable: true };

const bySrc = (b, t, id) => b.journal.filter((e) => e.src?.t === t && e.src.id === id);
const amt = (entries, a, side) => Math.round(entries.flatMap((e) => e.lines).filter((l) => l.a === a)
  .reduce((t, l) => t + l[side], 0) * 100) / 100;

test('a card sale brought back in two returns: refunded to the card at the sale\'s rate, restocked or written off, never past what was sold', async () => {
  const books = await readyBooks({ items: [structuredClone(WIDGET)] });
  books.company.taxRate = 8.25;
  const { page, host, close } = await openApp({ books });
  const dialog = page.locator('#modal:not(.hidden) .dialog');
  // The refund receipt may be up after a return: it goes before the next step.
  const dismiss = async () => { if (await dialog.count()) await page.keyboard.press('Escape'); };
  try {
    await page.click('a.nav[data-v=pos]');
    for (let i = 0; i < 3; i++) await page.click('[data-act=addLine][data-id=wid]');
    await page.selectOption('[data-f=payMethod]', 'Card');
    await page.selectOption('[data-f=payAcct]', '1000');
    await page.click('[data-act=saveCart][data-paid]');
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    const [sale] = (await waitForBooks(host, (x) => x.invoices[0]?.payments.length === 1)).invoices;

    await page.click('a.nav[data-v=settings]');
    await page.fill('#st_taxRate', '10');
    await page.click('#settingsForm button[type=submit]');
    await waitForBooks(host, (x) => x.company.taxRate === 10);

    // Found by its number among the sales; Enter opens the first one listed.
    await page.click('a.nav[data-v=pos]');
    await page.click('[data-act=findReturn]');
    await page.fill('#retQ', sale.num);
    assert.equal(await page.locator('#retFound [data-act=returnForm]').count(), 1);
    await page.press('#retQ', 'Enter');
    await page.locator('#retF').waitFor();
    assert.match(await dialog.textContent(), /Widget\s*3\s*0\s*\$12\.00/);
    await page.fill('#retF [data-q]', '2');
    assert.equal(await page.textContent('#retF [data-amt]'), '$24.00');
    assert.match(await page.textContent('#retSum'),
      /Subtotal\s*\$24\.00\s*Sales tax 8\.25% on \$24\.00\s*\$1\.98\s*Total\s*\$25\.98\s*Refund \$25\.98 to Card \(1000 · Checking Account\)/);
    await page.click('#retF button[type=submit]');
    assert.match(await page.textContent('#toast'), /Return CM-1001: \$25\.98 refunded to Card/);
    let b = await waitForBooks(host, (x) => x.credits?.length === 1);
    assert.equal(b.items[0].qty, 4, 'two back on the shelf');
    await dismiss();

    // One widget is left to come back: two are refused with what is left, and the dialog stays.
    await page.click('[data-act=findReturn]');
    await page.click(`#retFound [data-act=returnForm][data-id="${sale.id}"]`);
    assert.match(await dialog.textContent(), /Widget\s*3\s*2\s*\$12\.00/);
    await page.fill('#retF [data-q]', '2');
    await page.click('#retF button[type=submit]');
    assert.equal(await page.textContent('#retErr'), 'You can return at most 1 of Widget: 3 sold, 2 already returned.');
    await page.fill('#retF [data-q]', '1');
    await page.selectOption('#retF [data-back]', 'damaged');
    assert.match(await page.textContent('#retSum'), /Total\s*\$12\.99\s*Refund \$12\.99 to Card/);
    await page.click('#retF button[type=submit]');
    assert.match(await page.textContent('#toast'), /Return CM-1002: \$12\.99 refunded to Card/);
    b = await waitForBooks(host, (x) => x.credits?.length === 2);
    await dismiss();

    // Everything sold has come back: the sale no longer opens a return.
    await page.click('[data-act=findReturn]');
    await page.click(`#retFound [data-act=returnForm][data-id="${sale.id}"]`);
    assert.match(await page.textContent('#toast'), /Everything sold on INV-1001 has been returned/);
    await page.keyboard.press('Escape');

    await page.click('a.nav[data-v=items]');
    assert.match(await page.textContent('#main tbody tr:has-text("Widget")'), /\$12\.00\s*4\s*\$4\.00/);
    const [first, second] = b.credits;
    assert.deepEqual(b.credits.map((m) => [m.kind, m.invoiceId, m.taxRate, m.lines[0].qty, m.lines[0].back, m.lines[0].cost]),
      [['return', sale.id, 8.25, 2, 'stock', 4], ['return', sale.id, 8.25, 1, 'damaged', 4]]);
    assert.equal(b.items[0].qty, 4, 'the damaged one stays off the shelf');
    const memos = [...bySrc(b, 'cm', first.id), ...bySrc(b, 'cm', second.id)];
    const refunds = [...first.refunds, ...second.refunds].flatMap((r) => bySrc(b, 'cmr', r.id));
    assert.deepEqual([amt(memos, '4200', 'd'), amt(memos, '2200', 'd'), amt(memos, '1100', 'c')], [36, 2.97, 38.97],
      'revenue and the sale\'s tax reversed');
    assert.deepEqual([amt(memos, '1200', 'd'), amt(memos, '6850', 'd'), amt(memos, '5000', 'c')], [8, 4, 12],
      'cost back to stock and written off');
    assert.deepEqual([amt(refunds, '1100', 'd'), amt(refunds, '1000', 'c')], [38.97, 38.97], 'the card refunded');
    assert.deepEqual([first.refunds[0].method, second.refunds[0].method], ['Card', 'Card']);
    assert.deepEqual(unbalancedEntries(b), []);
  } finally {
    await close();
  }
});
