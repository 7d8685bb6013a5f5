// The point of sale in the real page against the real host: building carts from tiles, charging,
// invoicing a customer made on the spot, the stock question, editing an invoice, and an edit whose
// invoice was voided meanwhile. Every flow ends by reading books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, readyBooks, sawSaveWarning, waitForBooks, unbalancedEntries } from './harness.mjs';

// Pen: taxed product; Widget: tracked, untaxed, 2 on hand at cost 4.
const ITEMS = [
  { id: 'pen', name: 'Pen', type: 'product', sku: 'P-1', desc: 'Blue ink', price: 19.99, cost: 0, qty: 0,
    track: false, reorder: 0, incomeAcct: '4200', taxable: true },
  { id: 'wid', name: 'Widget', type: 'product', sku: 'W-1', desc: '', price: 10, cost: 4, qty: 2,
    track: true, reorder: 0, incomeAcct: '4200', taxable: false },
  { id: 'fix', name: 'Repair', type: 'service', sku: 'SVC', desc: '', price: 0, cost: 0, qty: 0,
    track: false, reorder: 0, incomeAcct: '4000', taxable: true },
];

async function books() {
  const b = await readyBooks({ items: structuredClone(ITEMS) });
  b.company.taxRate = 8.25;
  return b;
}
const bySrc = (b, t, id) => b.journal.filter((e) => e.src?.t === t && e.src.id === id);
const amt = (e, a, side) => e.lines.filter((l) => l.a === a).reduce((t, l) => t + l[side], 0);

async function withApp(fn, patch) {
  const b = await books();
  const app = await openApp({ books: patch ? patch(b) : b });
  try {
    await app.page.click('a.nav[data-v=pos]');
    await fn(app);
  } finally {
    await app.close();
  }
}

test('tiles and a custom line, charged in full, make a paid sales receipt', () => withApp(async ({ page, host }) => {
  for (let i = 0; i < 3; i++) await page.click('[data-act=addLine][data-id=pen]');
  await page.click('[data-act=addLine][data-id=wid]');
  assert.equal(await page.locator('#posCart tr[data-li]').count(), 2, 'the same item three times is one line');
  assert.equal(await page.inputValue('tr[data-li="0"] [data-l=qty]'), '3');
  assert.match(await page.textContent('#posTotals'), /Subtotal\s*\$69\.97[\s\S]*Sales tax 8\.25% on \$59\.97\s*\$4\.95[\s\S]*Total\s*\$74\.92/);

  await page.click('[data-act=customLine]');
  await page.keyboard.type('Gift wrap');
  await page.fill('tr[data-li="2"] [data-l=price]', '5');
  await page.click('[data-act=customLine]'); // left blank: dropped on saving
  assert.equal(await page.textContent('tr[data-li="2"] [data-amt]'), '$5.00');
  assert.match(await page.textContent('#posTotals'), /Total\s*\$80\.33/);
  await page.selectOption('[data-f=payMethod]', 'Cash');
  await page.selectOption('[data-f=payAcct]', '1010');
  await page.click('[data-act=saveCart][data-paid]');

  const dialog = page.locator('#modal .dialog');
  await dialog.waitFor();
  const text = await dialog.textContent();
  assert.match(text, /SALES RECEIPT/);
  assert.match(text, /PAID/);
  assert.match(await page.textContent('#main'), /Invoices/);
  // The list behind the receipt is laid out once the receipt is on screen.
  await page.locator('#main tbody tr').first().waitFor({ state: 'visible' });

  const b = await waitForBooks(host, (x) => x.invoices.length === 1);
  const [inv] = b.invoices;
  assert.deepEqual([inv.kind, inv.terms, inv.due, inv.date], ['receipt', 0, inv.date, inv.date]);
  assert.deepEqual(inv.lines.map((l) => [l.desc, l.qty, l.price, l.tax]),
    [['Pen — Blue ink', 3, 19.99, true], ['Widget', 1, 10, false], ['Gift wrap', 1, 5, true]]);
  assert.deepEqual(inv.payments.map((p) => [p.amount, p.method, p.acct]), [[80.33, 'Cash', '1010']]);
  assert.deepEqual(unbalancedEntries(b), []);
  const [sale, cost] = bySrc(b, 'inv', inv.id);
  assert.deepEqual([amt(sale, '1100', 'd'), amt(sale, '4200', 'c'), amt(sale, '4000', 'c'), amt(sale, '2200', 'c')],
    [80.33, 69.97, 5, 5.36]);
  assert.deepEqual([amt(cost, '5000', 'd'), amt(cost, '1200', 'c')], [4, 4]);
  const [pay] = bySrc(b, 'pay', inv.payments[0].id);
  assert.deepEqual([amt(pay, '1010', 'd'), amt(pay, '1100', 'c')], [80.33, 80.33]);
  assert.equal(b.items.find((i) => i.id === 'wid').qty, 1);
}));

test('ten sales rung up quickly all reach books.json without a save warning', () => withApp(async ({ page, host }) => {
  for (let i = 0; i < 10; i++) {
    await page.click('a.nav[data-v=pos]');
    await page.click('[data-act=addLine][data-id=pen]');
    await page.click('[data-act=saveCart][data-paid]');
    await page.locator('#modal .dialog').waitFor();
    await page.keyboard.press('Escape');
  }
  const b = await waitForBooks(host, (x) => x.invoices.length === 10 && x.invoices.every((inv) => inv.payments.length === 1));
  assert.deepEqual(unbalancedEntries(b), []);
  assert.equal(await sawSaveWarning(page), '');
}));

test('an invoice for a customer added with "+ New" keeps the lines already in the cart', () => withApp(async ({ page, host }) => {
  await page.click('[data-act=addLine][data-id=fix]');
  await page.fill('tr[data-li="0"] [data-l=price]', '120');
  await page.fill('[data-f=terms]', '30');
  await page.click('#posCart [data-act=clientForm]');
  await page.fill('#f_name', 'Harbor Cafe');
  await page.click('#fm button[type=submit]');
  await page.locator('#modal.hidden').waitFor({ state: 'attached' });
  const chosen = await page.$eval('[data-f=clientId]', (s) => s.options[s.selectedIndex].text);
  assert.equal(chosen, 'Harbor Cafe');
  assert.equal(await page.inputValue('tr[data-li="0"] [data-l=price]'), '120');
  await page.click('[data-act=saveCart]:not([data-paid])');
  await page.locator('#modal .dialog').waitFor();
  assert.match(await page.textContent('#modal .dialog'), /INVOICE[\s\S]*Harbor Cafe/);

  const b = await waitForBooks(host, (x) => x.invoices.length === 1);
  const [inv] = b.invoices;
  const cafe = b.clients.find((c) => c.name === 'Harbor Cafe');
  assert.deepEqual([inv.clientId, inv.kind, inv.terms, inv.payments.length], [cafe.id, 'invoice', 30, 0]);
  const [sale] = bySrc(b, 'inv', inv.id);
  assert.equal(sale.memo, `Invoice ${inv.num} – Harbor Cafe`);
  assert.deepEqual([amt(sale, '1100', 'd'), amt(sale, '4000', 'c'), amt(sale, '2200', 'c')], [129.9, 120, 9.9]);
  assert.deepEqual(unbalancedEntries(b), []);
}));

test('selling more than is on hand asks first; declining keeps the cart, accepting sells below zero', () => withApp(async ({ page, host }) => {
  for (let i = 0; i < 3; i++) await page.click('[data-act=addLine][data-id=wid]');
  const answers = [false, true];
  const asked = [];
  page.on('dialog', (d) => { asked.push(d.message()); return answers.shift() ? d.accept() : d.dismiss(); });
  await page.click('[data-act=saveCart]:not([data-paid])');
  assert.equal(await page.locator('#posCart tr[data-li]').count(), 1, 'declined: the cart stays');
  await page.click('[data-act=saveCart]:not([data-paid])');
  await page.locator('#modal .dialog').waitFor();
  assert.deepEqual(asked, Array(2).fill('Not enough stock for: Widget. Sell anyway?'));
  const b = await waitForBooks(host, (x) => x.invoices.length === 1);
  assert.equal(b.items.find((i) => i.id === 'wid').qty, -1);
}));

test('editing an invoice replaces its entries and keeps its number and payments', () => withApp(async ({ page, host }) => {
  await page.click('[data-act=addLine][data-id=wid]');
  await page.click('[data-act=addLine][data-id=pen]');
  await page.click('[data-act=saveCart]:not([data-paid])');
  await page.locator('#modal .dialog').waitFor();
  const before = await waitForBooks(host, (x) => x.invoices.length === 1);
  const inv0 = before.invoices[0];
  const oldIds = bySrc(before, 'inv', inv0.id).map((e) => e.id);

  await page.click('#modal [data-act=editInvoice]');
  assert.match(await page.textContent('#main h1'), /Edit invoice/);
  assert.match(await page.textContent('#main .head'), /Cancel edit/);
  assert.equal(await page.locator('[data-act=saveCart][data-paid]').count(), 0);
  await page.fill('tr[data-li="0"] [data-l=qty]', '2');
  await page.click('#posCart tr[data-li="1"] [data-act=delLine]');
  await page.click('[data-act=saveCart]');
  await page.locator('#modal .dialog').waitFor();

  const b = await waitForBooks(host, (x) => x.invoices[0].lines.length === 1);
  const inv = b.invoices[0];
  assert.deepEqual([b.invoices.length, inv.id, inv.num, inv.kind, b.company.nextInv], [1, inv0.id, inv0.num, 'invoice', 1002]);
  const entries = bySrc(b, 'inv', inv.id);
  assert.equal(entries.length, 2);
  assert.ok(entries.every((e) => !oldIds.includes(e.id)), 'the old entries are gone');
  assert.deepEqual([amt(entries[0], '1100', 'd'), amt(entries[0], '4200', 'c')], [20, 20]);
  assert.deepEqual([amt(entries[1], '5000', 'd'), amt(entries[1], '1200', 'c')], [8, 8]);
  assert.equal(b.items.find((i) => i.id === 'wid').qty, 0);
  assert.deepEqual(unbalancedEntries(b), []);
}));

test('an invoice voided while it is open for editing is not posted again', () => withApp(async ({ page, host }) => {
  page.on('dialog', (d) => d.accept());
  await page.click('[data-act=addLine][data-id=wid]');
  await page.click('[data-act=saveCart]:not([data-paid])');
  await page.locator('#modal .dialog').waitFor();
  await page.click('#modal [data-act=editInvoice]');
  await page.fill('tr[data-li="0"] [data-l=qty]', '2');

  await page.click('a.nav[data-v=invoices]');
  await page.click('#main [data-act=showInvoice] >> nth=0');
  await page.click('#modal [data-act=voidInvoice]');
  await waitForBooks(host, (x) => x.invoices[0]?.void);
  await page.click('a.nav[data-v=pos]');
  await page.click('[data-act=saveCart]');
  assert.match(await page.textContent('#toast'), /voided while you were editing it/);
  assert.match(await page.textContent('#main h1'), /Invoices/);

  await page.waitForTimeout(300);
  const b = host.readBooks();
  assert.equal(b.invoices[0].void, true);
  assert.deepEqual(b.journal, []);
  assert.equal(b.items.find((i) => i.id === 'wid').qty, 2);
  await page.click('a.nav[data-v=pos]');
  assert.match(await page.textContent('#main h1'), /Point of Sale/, 'the edit was dropped');
}));

test('a sale dated before the start date is refused and leaves nothing behind', () => withApp(async ({ page, host }) => {
  await page.click('[data-act=addLine][data-id=wid]');
  await page.fill('[data-f=date]', '2024-06-30');
  await page.selectOption('[data-f=repeat]', 'monthly');
  await page.click('[data-act=saveCart][data-paid]');
  assert.match(await page.textContent('#toast'), /before your start date/);
  assert.equal(await page.locator('#posCart tr[data-li]').count(), 1, 'the cart stays for correction');
  await page.waitForTimeout(300);
  const b = host.readBooks();
  assert.deepEqual([b.invoices.length, b.recurring.length, b.journal.length, b.company.nextInv], [0, 0, 0, 1001]);
  assert.equal(b.items.find((i) => i.id === 'wid').qty, 2);
}, (b) => Object.assign(b, { importStart: '2025-01-01' })));

test('chips and search narrow the tiles; "+ New item" takes the chosen type', () => withApp(async ({ page }) => {
  const names = () => page.$$eval('#posTiles .tile b', (bs) => bs.map((b) => b.textContent));
  await page.click('[data-act=posFilter][data-k=service]');
  assert.deepEqual(await names(), ['Repair']);
  assert.equal(await page.getAttribute('[data-act=posFilter][data-k=service]', 'class'), 'chip on');
  await page.click('#posNewItem');
  assert.equal(await page.inputValue('#f_type'), 'service');
  await page.keyboard.press('Escape');
  await page.click('[data-act=posFilter][data-k=all]');
  await page.fill('#posQ', 'w-1');
  assert.deepEqual(await names(), ['Widget'], 'the SKU is searched');
  await page.fill('#posQ', 'zzz');
  assert.match(await page.textContent('#posTiles'), /No items match/);
  await page.fill('#posQ', '');
  assert.match(await page.textContent('#posTiles .tile >> nth=1'), /Widget\s*Physical product · 2 in stock\s*\$10\.00/);
  assert.match(await page.textContent('#posTiles .tile >> nth=2'), /Set price at sale/);
}));

test('a shop of sixty more items gets every tile in order; a search typed as the counter opens shows only its matches', () => withApp(async ({ page }) => {
  const names = () => page.$$eval('#posTiles .tile b', (bs) => bs.map((b) => b.textContent));
  const gadgets = Array.from({ length: 60 }, (_, i) => `Gadget ${i}`);
  await page.waitForFunction(() => document.querySelectorAll('#posTiles .tile').length === 63);
  assert.deepEqual(await names(), ['Pen', 'Widget', 'Repair', ...gadgets]);
  await page.click('a.nav[data-v=invoices]');
  // In one task with opening the counter, before its later tiles would come in.
  await page.evaluate(() => {
    document.querySelector('a.nav[data-v=pos]').click();
    const q = document.getElementById('posQ');
    q.value = 'gadget 5';
    q.dispatchEvent(new Event('input'));
  });
  await page.waitForTimeout(300);
  assert.deepEqual(await names(), gadgets.filter((g) => g.startsWith('Gadget 5')));
}, (b) => {
  for (let i = 0; i < 60; i++) {
    b.items.push({ ...ITEMS[2], id: `g${i}`, name: `Gadget ${i}`, sku: `G-${i}` });
  }
  return b;
}));

test('"all lines" taxes every line; the point of sale at 1360x880', () => withApp(async ({ page }) => {
  await page.click('[data-act=addLine][data-id=pen]');
  await page.click('[data-act=addLine][data-id=wid]');
  await page.click('[data-act=customLine]');
  await page.keyboard.type('Delivery');
  await page.fill('tr[data-li="2"] [data-l=price]', '4');
  await page.click('#posAllTax');
  assert.deepEqual(await page.$$eval('[data-l=tax]', (bs) => bs.map((b) => b.checked)), [true, true, true]);
  assert.equal(await page.isChecked('#posAllTax'), false, '"all lines" is drawn unticked again');
  assert.match(await page.textContent('#posTotals'), /on \$33\.99\s*\$2\.80[\s\S]*Total\s*\$36\.79/);
  await page.screenshot({ path: '/tmp/shots/pos-1360.png' });
}));
