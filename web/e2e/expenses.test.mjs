// Expenses in the real page against the real host: recording one paid by credit card, editing it
// (one journal entry throughout), a refused amount, and deleting it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fillForm, openApp, readyBooks, waitForBooks, unbalancedEntries } from './harness.mjs';


const entriesOf = (b, e) => b.journal.filter((j) => j.src?.t === 'exp' && j.src.id === e.id);

test('an expense paid from the credit card, edited, refused and deleted', async () => {
  const app = await openApp({ books: await readyBooks() });
  const { page, host } = app;
  const year = new Date().getFullYear();
  try {
    await page.click('a.nav[data-v=expenses]');
    assert.match(await page.textContent('#main'), /No expenses recorded yet\./);
    await page.click('.head [data-act=expenseForm]');
    assert.equal(await page.inputValue('#f_acct'), '6100');
    assert.equal(await page.inputValue('#f_paidFrom'), '1000');
    await fillForm(page, { amount: '120.456', payee: 'Office Depot', acct: '6200', paidFrom: '2100', memo: 'Paper' });
    let b = await waitForBooks(host, (x) => x.expenses.length === 1);
    const [e] = b.expenses;
    assert.equal(e.amount, 120.46);
    let [j, ...more] = entriesOf(b, e);
    assert.equal(more.length, 0);
    assert.equal(j.memo, 'Office Depot – Paper');
    assert.deepEqual(j.lines, [{ a: '6200', d: 120.46, c: 0 }, { a: '2100', d: 0, c: 120.46 }]);
    const main = await page.textContent('#main');
    assert.ok(main.includes(`Spent in ${year}: $120.46`), main);
    assert.match(main, /Office Depot6200 · Office Supplies2100 · Credit Card PayablePaper\$120\.46/);

    await page.click(`[data-act=expenseForm][data-id="${e.id}"]`);
    await fillForm(page, { amount: 0 });
    assert.equal(await page.textContent('#fmerr'), 'Enter an amount.');
    await fillForm(page, { amount: 99.99 });
    b = await waitForBooks(host, (x) => x.expenses[0]?.amount === 99.99);
    [j, ...more] = entriesOf(b, e);
    assert.equal(more.length, 0);
    assert.deepEqual(j.lines, [{ a: '6200', d: 99.99, c: 0 }, { a: '2100', d: 0, c: 99.99 }]);
    assert.equal(b.journal.length, 1);
    assert.deepEqual(unbalancedEntries(b), []);

    page.once('dialog', (d) => d.accept());
    await page.click(`[data-act=expenseDel][data-id="${e.id}"]`);
    b = await waitForBooks(host, (x) => x.expenses.length === 0);
    assert.equal(b.journal.length, 0);
  } finally {
    await app.close();
  }
});
