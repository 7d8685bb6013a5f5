import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, readyBooks, unbalancedEntries, waitForBooks } from './harness.mjs';
import { setDb, today, addDays } from '../src/core/books.js';
import { saveBill } from '../src/purchases/bills.js';

const entryOf = (books, t, id) => books.journal.filter((e) => e.src?.t === t && e.src.id === id);
const lines = (e) => e.lines.map((l) => [l.a, l.d, l.c]);
const row = (page, vendor) => page.locator('#main tbody tr', { hasText: vendor });

test('a two-line bill is entered, paid in part, then paid in full', async () => {
  const app = await openApp({ books: await readyBooks() });
  const { page, host } = app;
  try {
    await page.click('#nav [data-v=bills]');
    await page.getByText('No unpaid bills.').waitFor();
    await page.click('[data-act=billForm]');
    const dlg = page.locator('#modal');
    assert.equal(await dlg.locator('[name=due]').inputValue(), addDays(today(), 30));
    await dlg.locator('[name=vendor]').fill('Staples');
    await dlg.locator('[name=ref]').fill('S-77');
    await dlg.locator('#billLines [data-f=amount]').fill('60');
    await dlg.getByText('+ Add line').click();
    await dlg.locator('#billLines select').nth(1).selectOption('6400');
    await dlg.locator('#billLines [data-f=desc]').nth(1).fill('Bookkeeping review');
    await dlg.locator('#billLines [data-f=amount]').nth(1).fill('40');
    assert.equal(await dlg.locator('#billTotal').textContent(), 'Total $100.00');
    await dlg.getByText('Save bill').click();
    await page.locator('#toast', { hasText: 'Bill saved' }).waitFor();

    let books = await waitForBooks(host, (b) => b.bills.length === 1);
    const bill = books.bills[0];
    assert.deepEqual(lines(entryOf(books, 'bill', bill.id)[0]), [['6200', 60, 0], ['6400', 40, 0], ['2000', 0, 100]]);
    assert.match(await row(page, 'Staples').textContent(), /\$100\.00.*\$100\.00.*Open/);

    await row(page, 'Staples').getByText('Pay').click();
    assert.equal(await dlg.locator('[name=amount]').inputValue(), '100');
    await dlg.locator('[name=amount]').fill('30');
    await dlg.locator('[name=acct]').selectOption('1000');
    await dlg.getByText('Save').click();
    await page.locator('#toast', { hasText: 'Bill payment recorded' }).waitFor();
    assert.match(await row(page, 'Staples').textContent(), /\$70\.00.*Partial/);
    assert.equal(await row(page, 'Staples').getByText('Edit').count(), 0, 'a bill with payments is not editable');

    await row(page, 'Staples').getByText('Pay').click();
    assert.equal(await dlg.locator('[name=amount]').inputValue(), '70');
    await dlg.locator('[name=amount]').fill('70.01');
    await dlg.getByText('Save').click();
    assert.equal(await dlg.locator('.err').textContent(), 'That is more than the $70.00 still owed.');
    await dlg.locator('[name=amount]').fill('70');
    await dlg.locator('[name=acct]').selectOption('2100');
    await dlg.getByText('Save').click();
    await page.getByText('No unpaid bills.').waitFor();
    await page.click('[data-act=billFilter][data-k=Paid]');
    assert.match(await row(page, 'Staples').textContent(), /\$0\.00.*Paid/);

    books = await waitForBooks(host, (b) => b.bills[0].payments.length === 2);
    const pays = books.bills[0].payments;
    assert.deepEqual(pays.map((p) => [p.amount, p.acct]), [[30, '1000'], [70, '2100']]);
    assert.deepEqual(lines(entryOf(books, 'billpay', pays[0].id)[0]), [['2000', 30, 0], ['1000', 0, 30]]);
    assert.deepEqual(lines(entryOf(books, 'billpay', pays[1].id)[0]), [['2000', 70, 0], ['2100', 0, 70]]);
    assert.deepEqual(unbalancedEntries(books), []);
    await page.screenshot({ path: '/tmp/u2-bills-paid.png' });
  } finally {
    await app.close();
  }
});

test('an overdue bill is counted in the navigation and voiding reverses its entries and payment', async () => {
  const db = await readyBooks();
  setDb(db);
  const late = addDays(today(), -40);
  const b = saveBill({ vendor: 'Acme Supply', ref: 'A-9', date: late, due: addDays(late, 30), memo: 'Shelving' },
    [{ acct: '1500', desc: 'Shelves', amount: 480 }]);
  saveBill({ vendor: 'Paper Co', ref: '', date: today(), due: today(), memo: '' }, [{ acct: '6200', desc: '', amount: 25 }]);
  db.bills.push({ id: 'ob', vendor: 'Old Vendor', ref: '', date: '2025-01-01', due: addDays(today(), 9), memo: '',
    lines: [{ acct: '2000', desc: '', amount: 300 }], payments: [], void: false, opening: true });
  const app = await openApp({ books: db });
  const { page, host } = app;
  page.on('dialog', (d) => d.accept());
  try {
    assert.equal(await page.locator('#nav [data-v=bills] .cnt').textContent(), '1');
    await page.click('#nav [data-v=bills]');
    assert.match(await row(page, 'Acme Supply').textContent(), /Shelving.*Overdue/);
    assert.match(await row(page, 'Paper Co').textContent(), /Open/);
    assert.match(await row(page, 'Old Vendor').textContent(), /Open Imported/);
    await row(page, 'Old Vendor').getByText('Edit').click();
    await page.locator('#toast.bad', { hasText: 'Imported opening bills cannot be edited.' }).waitFor();
    assert.ok(await page.locator('#modal').evaluate((m) => m.classList.contains('hidden')));
    await row(page, 'Acme Supply').getByText('Pay').click();
    await page.locator('#modal [name=amount]').fill('100');
    await page.locator('#modal').getByText('Save').click();
    await page.locator('#toast', { hasText: 'Bill payment recorded' }).waitFor();
    await page.screenshot({ path: '/tmp/u2-bills.png' });
    await row(page, 'Acme Supply').getByText('Void').click();
    await page.locator('#toast', { hasText: 'Bill voided' }).waitFor();
    assert.equal(await page.locator('#nav [data-v=bills] .cnt').count(), 0);

    const books = await waitForBooks(host, (x) => x.bills.find((y) => y.id === b.id).void);
    const v = books.bills.find((y) => y.id === b.id);
    assert.deepEqual(v.payments, []);
    assert.equal(books.journal.filter((e) => e.src?.t === 'billpay').length, 0);
    assert.equal(entryOf(books, 'bill', b.id).length, 0);
    assert.deepEqual(unbalancedEntries(books), []);
    await page.click('[data-act=billFilter][data-k=Void]');
    assert.match(await row(page, 'Acme Supply').textContent(), /\$480\.00—Void/);
    assert.equal(await row(page, 'Acme Supply').locator('button').count(), 0);
  } finally {
    await app.close();
  }
});
