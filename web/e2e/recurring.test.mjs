// Recurring billing in the real page against the real host: a repeat started at the point of sale,
// generating due invoices, a run stopped by the ledger, and editing, pausing and deleting schedules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addMonths, today } from '../src/core/util.js';
import { openApp, readyBooks, waitForBooks, unbalancedEntries } from './harness.mjs';

const plan = (o) => ({
  id: 'r1', clientId: 'c1', lines: [{ itemId: '', desc: 'Lawn care', qty: 1, price: 80, tax: false }],
  taxRate: 7.25, notes: 'Monthly visit', terms: 10, freq: 'monthly', next: addMonths(today(), -2), active: true, ...o,
});
const CLIENT = { id: 'c1', name: 'Green Acres', contact: '', phone: '', email: '', address: '', notes: '', sites: [] };

async function withApp(patch, fn) {
  const app = await openApp({ books: await readyBooks({ clients: [structuredClone(CLIENT)], ...patch }) });
  try {
    await fn(app);
  } finally {
    await app.close();
  }
}

test('a monthly repeat from 2025-01-31 starts a schedule whose next invoice is 2025-02-28', () => withApp({}, async ({ page, host }) => {
  await page.click('a.nav[data-v=pos]');
  await page.click('[data-act=customLine]');
  await page.keyboard.type('Website hosting');
  await page.fill('tr[data-li="0"] [data-l=price]', '25');
  await page.fill('[data-f=date]', '2025-01-31');
  await page.selectOption('[data-f=clientId]', 'c1');
  await page.selectOption('[data-f=repeat]', 'monthly');
  await page.click('[data-act=saveCart][data-paid]');
  await page.locator('#modal .dialog').waitFor();
  const b = await waitForBooks(host, (x) => x.recurring.length === 1);
  const [s] = b.recurring;
  assert.deepEqual([s.next, s.freq, s.active, s.clientId, s.terms], ['2025-02-28', 'monthly', true, 'c1', 15]);
  assert.deepEqual(s.lines, [{ itemId: '', desc: 'Website hosting', qty: 1, price: 25, tax: true }]);

  await page.click('#modal [data-act=closeModal]');
  await page.click('a.nav[data-v=recurring]');
  const row = await page.textContent('#main tbody tr');
  assert.match(row, /Green Acres\s*Website hosting\s*Monthly\s*\$26\.81\s*02\/28\/2025\s*Due now/);
  assert.match(await page.textContent('#nav [data-v=recurring]'), /Recurring Billing\s*1/);
}));

test('"Generate" makes one invoice per missed period and shows the invoice list', () => withApp({ recurring: [plan()] }, async ({ page, host }) => {
  await page.click('a.nav[data-v=recurring]');
  await page.click('[data-act=runRecurring]');
  assert.match(await page.textContent('#toast'), /^3 invoices generated$/);
  assert.match(await page.textContent('#main h1'), /Invoices/);
  const b = await waitForBooks(host, (x) => x.invoices.length === 3);
  const start = addMonths(today(), -2);
  assert.deepEqual(b.invoices.map((i) => i.date), [start, addMonths(start, 1), addMonths(start, 2)]);
  assert.deepEqual(b.invoices.map((i) => i.num), ['INV-1001', 'INV-1002', 'INV-1003']);
  assert.ok(b.invoices.every((i) => i.kind === 'invoice' && i.clientId === 'c1' && i.notes === 'Monthly visit'));
  assert.equal(b.recurring[0].next, addMonths(start, 3));
  assert.deepEqual(unbalancedEntries(b), []);
  const sale = b.journal.find((e) => e.src?.id === b.invoices[0].id);
  assert.deepEqual(sale.lines, [{ a: '1100', d: 80, c: 0 }, { a: '4000', d: 0, c: 80 }]);

  await page.click('a.nav[data-v=recurring]');
  assert.equal(await page.locator('[data-act=runRecurring]').count(), 0, 'nothing is due any more');
}));

test('a run stopped by the ledger keeps and saves the invoices made before it', () => withApp({
  importStart: '2025-01-01',
  recurring: [plan({ id: 'ok', next: addMonths(today(), -1) }), plan({ id: 'early', next: '2024-11-15' })],
}, async ({ page, host }) => {
  await page.click('a.nav[data-v=recurring]');
  assert.match(await page.textContent('[data-act=runRecurring]'), /Generate 2 due/);
  await page.click('[data-act=runRecurring]');
  assert.match(await page.textContent('#toast'), /^Something went wrong: That date is before your start date/);
  const b = await waitForBooks(host, (x) => x.invoices.length === 2);
  assert.deepEqual(b.recurring.map((s) => s.next), [addMonths(today(), 1), '2024-11-15']);
  assert.deepEqual(unbalancedEntries(b), []);
}));

test('editing, pausing and deleting a schedule', () => withApp({
  recurring: [plan({ lines: [plan().lines[0], { itemId: '', desc: 'Hedge trim', qty: 1, price: 30, tax: false }] })],
}, async ({ page, host }) => {
  page.on('dialog', (d) => d.accept());
  await page.click('a.nav[data-v=recurring]');
  await page.click('[data-act=recEdit]');
  assert.match(await page.textContent('.dialog'), /Edit recurring schedule[\s\S]*Green Acres[\s\S]*Price of first line/);
  await page.selectOption('#f_freq', 'quarterly');
  await page.fill('#f_next', '2099-03-01');
  await page.fill('#f_price', '95');
  await page.fill('#f_terms', '5');
  await page.click('#fm button[type=submit]');
  let b = await waitForBooks(host, (x) => x.recurring[0].next === '2099-03-01');
  assert.deepEqual([b.recurring[0].freq, b.recurring[0].terms, b.recurring[0].lines.map((l) => l.price)], ['quarterly', 5, [95, 30]]);
  assert.match(await page.textContent('#main tbody tr'), /Quarterly\s*\$125\.00\s*03\/01\/2099\s*Active/);

  await page.click('[data-act=recToggle]');
  b = await waitForBooks(host, (x) => x.recurring[0].active === false);
  assert.match(await page.textContent('#main tbody tr'), /Paused\s*Edit\s*Resume/);
  await page.click('[data-act=recDel]');
  b = await waitForBooks(host, (x) => x.recurring.length === 0);
  assert.match(await page.textContent('#main tbody'), /No recurring invoices set up yet\./);
}));
