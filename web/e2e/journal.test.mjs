import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, readyBooks, unbalancedEntries, waitForBooks } from './harness.mjs';

const lines = (e) => e.lines.map((l) => [l.a, l.d, l.c]);

test('manual entries post when balanced and are refused by the ledger when not; transfers need two accounts', async () => {
  const app = await openApp({ books: await readyBooks() });
  const { page, host } = app;
  page.on('dialog', (d) => d.accept());
  const dlg = page.locator('#modal');
  const setLine = async (i, acct, d, c) => {
    await dlg.locator(`#jeLines select[data-i="${i}"]`).selectOption(acct);
    if (d) await dlg.locator(`#jeLines [data-f=d][data-i="${i}"]`).fill(d);
    if (c) await dlg.locator(`#jeLines [data-f=c][data-i="${i}"]`).fill(c);
  };
  try {
    await page.click('#nav [data-v=journal]');
    await page.getByText('No entries yet.').waitFor();

    await page.click('[data-act=jeForm]');
    await dlg.locator('#jeMemo').fill('Loan from the bank');
    await setLine(0, '1000', '2500', '');
    await setLine(1, '2500', '', '2500');
    assert.equal(await dlg.locator('#jeTot').textContent(), 'Debits $2,500.00 · Credits $2,500.00 · Balanced ✓');
    await dlg.getByText('Post entry').click();
    await page.locator('#toast', { hasText: 'Entry posted' }).waitFor();
    let books = await waitForBooks(host, (b) => b.journal.length === 1);
    assert.deepEqual(lines(books.journal[0]), [['1000', 2500, 0], ['2500', 0, 2500]]);
    assert.equal(books.journal[0].src.t, 'je');

    await page.click('[data-act=jeForm]');
    await dlg.locator('#jeMemo').fill('Unbalanced');
    await setLine(0, '1000', '100', '');
    await setLine(1, '6900', '100', '');
    assert.match(await dlg.locator('#jeTot').textContent(), /Out by \$200\.00$/);
    await dlg.getByText('+ Add line').click();
    await dlg.locator('#jeLines [data-act=jeRm]').nth(2).click();
    await dlg.locator('#jeLines [data-act=jeRm]').nth(0).click();
    assert.equal(await dlg.locator('#jeLines tr').count(), 2, '✕ does nothing with two lines left');
    await dlg.getByText('Post entry').click();
    assert.equal(await dlg.locator('.err').textContent(), 'Entry is out of balance: debits must equal credits.');
    assert.equal(await dlg.locator('#jeLines [data-f=d][data-i="1"]').inputValue(), '100', 'the dialog keeps its lines');
    await dlg.getByText('Cancel').click();

    await page.click('[data-act=quickJE][data-k=transfer]');
    await dlg.locator('[name=amount]').fill('300');
    await dlg.locator('[name=to]').selectOption('1000');
    await dlg.getByText('Save').click();
    assert.equal(await dlg.locator('.err').textContent(), 'Choose two different accounts.');
    await dlg.locator('[name=to]').selectOption('1020');
    await dlg.locator('[name=memo]').fill('rainy-day fund');
    await dlg.getByText('Save').click();
    await page.locator('.je', { hasText: 'Transfer between accounts – rainy-day fund' }).waitFor();

    await page.click('[data-act=quickJE][data-k=draw]');
    await dlg.locator('[name=amount]').fill('75');
    await dlg.getByText('Save').click();
    await page.locator('.je', { hasText: 'Owner draw' }).waitFor();
    await page.screenshot({ path: '/tmp/u2-journal.png' });

    books = await waitForBooks(host, (b) => b.journal.length === 3);
    const byMemo = Object.fromEntries(books.journal.map((e) => [e.memo, e]));
    assert.deepEqual(lines(byMemo['Transfer between accounts – rainy-day fund']), [['1020', 300, 0], ['1000', 0, 300]]);
    assert.deepEqual(lines(byMemo['Owner draw']), [['3100', 75, 0], ['1000', 0, 75]]);
    assert.deepEqual(unbalancedEntries(books), []);

    await page.locator('.je', { hasText: 'Loan from the bank' }).getByText('Delete').click();
    books = await waitForBooks(host, (b) => b.journal.length === 2);
    assert.ok(!books.journal.some((e) => e.memo === 'Loan from the bank'));
  } finally {
    await app.close();
  }
});

test('entries made by other records carry their source badge and no Delete button', async () => {
  const books = await readyBooks();
  books.journal.push(
    { id: 'e1', date: '2025-03-01', memo: 'Bill – Staples', ref: '', src: { t: 'bill', id: 'b1' },
      lines: [{ a: '6200', d: 20, c: 0 }, { a: '2000', d: 0, c: 20 }] },
    { id: 'e2', date: '2025-03-01', memo: 'Old entry', ref: '', src: null,
      lines: [{ a: '1000', d: 5, c: 0 }, { a: 'gone', d: 0, c: 5 }] },
  );
  const app = await openApp({ books });
  try {
    await app.page.click('#nav [data-v=journal]');
    const bill = app.page.locator('.je', { hasText: 'Bill – Staples' });
    const old = app.page.locator('.je', { hasText: 'Old entry' });
    assert.equal(await bill.locator('.badge').textContent(), 'Bill');
    assert.equal(await old.locator('.badge').textContent(), 'Manual entry');
    assert.equal(await app.page.locator('[data-act=jeDel]').count(), 0);
    assert.match(await old.textContent(), /\(deleted account\)/);
    assert.match(await app.page.locator('.je').first().textContent(), /Old entry/, 'later-posted first on one date');
  } finally {
    await app.close();
  }
});
