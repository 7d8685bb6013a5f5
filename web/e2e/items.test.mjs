// Items and stock in the real page against the real host: receiving at average cost, selling
// the stock at the point of sale, counting it down, and the item form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fillForm, openApp, readyBooks, waitForBooks, unbalancedEntries } from './harness.mjs';

const widget = (o = {}) => ({
  id: 'w1', name: 'Widget', type: 'product', sku: 'W-1', desc: 'Blue widget', price: 10, cost: 0, qty: 0,
  track: true, reorder: 2, incomeAcct: '4200', taxable: true, ...o,
});
const itemIn = (b, id = 'w1') => b.items.find((i) => i.id === id);
const stkEntry = (b, mv) => b.journal.find((e) => e.src?.t === 'stk' && e.src.id === mv.id);
const amt = (e, a, side) => e.lines.filter((l) => l.a === a).reduce((t, l) => t + l[side], 0);


test('stock received at average cost is sold at the point of sale with its cost of sale', async () => {
  const app = await openApp({ books: await readyBooks({ items: [widget()] }) });
  const { page, host } = app;
  try {
    await page.click('a.nav[data-v=items]');
    await page.click('[data-act=stockIn][data-id=w1]');
    assert.match(await page.textContent('.dialog'), /Receive stock — Widget[\s\S]*On hand now: 0/);
    await fillForm(page, { qty: 10, unitCost: 2 });
    await waitForBooks(host, (b) => itemIn(b).qty === 10);
    await page.click('[data-act=stockIn][data-id=w1]');
    assert.equal(await page.inputValue('#f_unitCost'), '2');
    await fillForm(page, { qty: 5, unitCost: 3, paidFrom: '2100', memo: 'Acme Supply' });
    let b = await waitForBooks(host, (x) => itemIn(x).qty === 15);
    assert.equal(itemIn(b).cost, 2.3333);
    const [first, second] = b.stock;
    assert.deepEqual([amt(stkEntry(b, first), '1200', 'd'), amt(stkEntry(b, first), '1000', 'c')], [20, 20]);
    const e2 = stkEntry(b, second);
    assert.equal(e2.memo, 'Stock received – Widget – Acme Supply');
    assert.deepEqual([amt(e2, '1200', 'd'), amt(e2, '2100', 'c')], [15, 15]);
    const main = await page.textContent('#main');
    assert.match(main, /Stock value on hand: \$35\.00/);
    assert.match(main, /Stock activity[\s\S]*Widget\s*Received\s*\+5\s*\$3\.00\s*Acme Supply[\s\S]*\+10/);
    await page.screenshot({ path: '/tmp/u1-items-view.png' });

    await page.click('a.nav[data-v=pos]');
    await page.click('[data-act=addLine][data-id=w1]');
    await page.click('[data-act=addLine][data-id=w1]');
    await page.click('[data-act=saveCart][data-paid]');
    b = await waitForBooks(host, (x) => x.invoices.length === 1 && itemIn(x).qty === 13);
    const inv = b.invoices[0];
    const cos = b.journal.filter((e) => e.src?.t === 'inv' && e.src.id === inv.id && e.memo.startsWith('Cost of sale'));
    assert.equal(cos.length, 1);
    // 2 × 2.3333 at the average cost, taken to the cent.
    assert.deepEqual([amt(cos[0], '5000', 'd'), amt(cos[0], '1200', 'c')], [4.67, 4.67]);
    assert.equal(itemIn(b).cost, 2.3333);
    assert.deepEqual(unbalancedEntries(b), []);

    await page.keyboard.press('Escape'); // the sale opens its receipt
    await page.click('a.nav[data-v=items]');
    assert.match(await page.textContent('tr:has-text("Blue widget")'), /13\s*\$2\.33\s*\$30\.33/);
  } finally {
    await app.close();
  }
});

test('counting stock down posts to Inventory Adjustments; a refused date can be corrected in the form', async () => {
  const books = await readyBooks({ items: [widget({ qty: 10, cost: 2.5 })], importStart: '2025-01-01' });
  const app = await openApp({ books });
  const { page, host } = app;
  try {
    await page.click('a.nav[data-v=items]');
    await page.click('[data-act=stockAdj][data-id=w1]');
    assert.match(await page.textContent('.dialog'),
      /Books show 10 on hand at \$2\.50 each\. The difference posts to Inventory Adjustments\./);
    assert.equal(await page.inputValue('#f_newQty'), '10');
    await fillForm(page, { date: '2024-12-31', newQty: 7, memo: 'Breakage' });
    assert.match(await page.textContent('#fmerr'), /before your start date/);
    await fillForm(page, { date: '2025-02-03' });
    const b = await waitForBooks(host, (x) => x.stock.length === 1);
    assert.equal(itemIn(b).qty, 7);
    assert.equal(itemIn(b).cost, 2.5);
    assert.deepEqual(b.stock.map((m) => [m.kind, m.qty, m.unitCost, m.memo, m.date]),
      [['Adjusted', -3, 2.5, 'Breakage', '2025-02-03']]);
    const e = stkEntry(b, b.stock[0]);
    assert.equal(e.memo, 'Inventory adjustment – Widget – Breakage');
    assert.deepEqual([amt(e, '6850', 'd'), amt(e, '1200', 'c')], [7.5, 7.5]);
    assert.equal(b.journal.length, 1);
    assert.deepEqual(unbalancedEntries(b), []);
    assert.match(await page.textContent('#main'), /Widget\s*Adjusted\s*-3\s*\$2\.50\s*Breakage/);
  } finally {
    await app.close();
  }
});

test('the item form picks the income account by type; deletion waits for stock to reach zero', async () => {
  const app = await openApp({ books: await readyBooks({ items: [widget({ qty: 1, cost: 1 })] }) });
  const { page, host } = app;
  try {
    await page.click('a.nav[data-v=items]');
    await page.click('.head [data-act=itemForm]');
    assert.equal(await page.inputValue('#f_type'), 'service');
    await fillForm(page, { name: 'E-book', type: 'digital', price: 12 });
    let b = await waitForBooks(host, (x) => x.items.some((i) => i.name === 'E-book'));
    const ebook = b.items.find((i) => i.name === 'E-book');
    assert.deepEqual([ebook.type, ebook.incomeAcct, ebook.track, ebook.taxable, ebook.qty, ebook.cost],
      ['digital', '4300', false, true, 0, 0]);

    await page.click('[data-act=itemDel][data-id=w1]');
    assert.equal(await page.textContent('#toast'), 'Adjust stock to zero before deleting this item.');
    await page.click('[data-act=itemForm][data-id=w1]');
    await page.uncheck('input[name=track]');
    await page.click('#fm button[type=submit]');
    assert.equal(await page.textContent('#fmerr'), 'Adjust stock to zero before turning off tracking.');
    await page.click('[data-act=closeModal]');

    let asked = '';
    page.once('dialog', (d) => { asked = d.message(); d.accept(); });
    await page.click(`[data-act=itemDel][data-id="${ebook.id}"]`);
    assert.equal(asked, 'Delete "E-book"? Past invoices keep their lines.');
    b = await waitForBooks(host, (x) => !x.items.some((i) => i.name === 'E-book'));
    assert.ok(itemIn(b));

    await page.click('a.nav[data-v=pos]');
    await page.click('[data-act=posFilter][data-k=product]');
    await page.click('[data-act=itemForm][data-pos]');
    assert.equal(await page.inputValue('#f_type'), 'product');
    await page.fill('#f_name', 'Gizmo');
    await page.check('input[name=track]');
    await page.click('#fm button[type=submit]');
    b = await waitForBooks(host, (x) => x.items.some((i) => i.name === 'Gizmo'));
    const gizmo = b.items.find((i) => i.name === 'Gizmo');
    assert.deepEqual([gizmo.type, gizmo.incomeAcct, gizmo.track], ['product', '4200', true]);
    assert.match(await page.textContent('#main'), /Point of Sale[\s\S]*Gizmo/);
    // The point of sale was drawn again with its chip still chosen; the next new item follows it.
    await page.click('[data-act=itemForm][data-pos]');
    assert.equal(await page.inputValue('#f_type'), 'product');
    await page.click('[data-act=closeModal]');
  } finally {
    await app.close();
  }
});
