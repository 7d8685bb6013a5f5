// Books whose values are not of the kinds the page writes, in the real page against the real host:
// they are never drawn and never saved over, the page says what is wrong, and a restore (from the
// notice, or refused when the backup itself is wrong) behaves as for any other books.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { builtPage, launchBrowser, openApp, readyBooks, waitForBooks } from './harness.mjs';

// A set-up book with one expense and one journal entry to spoil.
async function books() {
  return readyBooks({
    expenses: [{ id: 'e1', date: '2025-03-07', amount: 12.5, payee: 'Depot', acct: '6200', paidFrom: '1000', memo: '' }],
    journal: [{ id: 'j1', date: '2025-03-07', memo: 'Depot', ref: '', src: { t: 'exp', id: 'e1' },
      lines: [{ a: '6200', d: 12.5, c: 0 }, { a: '1000', d: 0, c: 12.5 }] }],
  });
}

const beforeCopies = (host) => {
  const dir = join(host.dataDir, 'backups');
  return existsSync(dir) ? readdirSync(dir).filter((f) => f.startsWith('before-restore-')) : [];
};

test('books with a list that is none, an amount as text or a date out of form are held back, named and kept', async () => {
  const cases = [
    [(b) => { b.invoices = { first: {} }; }, 'invoices should be a list, but is a record.'],
    [(b) => { b.expenses[0].amount = '12.50'; }, 'expenses[0].amount should be a number, but is "12.50".'],
    [(b) => { b.journal[0].date = '03/07/2025'; }, 'journal[0].date should be a date written yyyy-mm-dd, but is "03/07/2025".'],
  ];
  for (const [spoil, problem] of cases) {
    const b = await books();
    spoil(b);
    const raw = JSON.stringify(b);
    const app = await openApp({ rawBooks: raw });
    try {
      const { page, host } = app;
      for (let round = 0; round < 2; round++) {
        const notice = page.locator('.alert', { hasText: 'Your books could not be opened' });
        await notice.waitFor();
        assert.ok((await notice.innerText()).includes(problem), problem);
        assert.ok((await notice.innerText()).includes(host.dataDir), 'names the data folder');
        assert.equal(await page.locator('#nav').innerHTML(), '', 'nothing of the books is drawn');
        assert.equal(await page.locator('#main > :not(.alert)').count(), 0, 'nothing of the books is drawn');
        await page.waitForTimeout(500); // a save would have landed by now
        assert.equal(readFileSync(host.booksPath, 'utf8'), raw, 'books.json is untouched');
        await page.reload();
      }
      assert.match(host.readLog(), new RegExp(`app error: books not opened: ${problem.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
    } finally {
      await app.close();
    }
  }
});

test('held-back books are replaced by a backup restored from the notice, and kept as they were', async () => {
  const bad = await books();
  bad.expenses[0].amount = '12.50';
  const raw = JSON.stringify(bad);
  const app = await openApp({ rawBooks: raw });
  try {
    const { page, host } = app;
    page.on('dialog', (d) => d.accept());
    const good = await books();
    good.company.name = 'Restored Shop';
    const chooser = page.waitForEvent('filechooser');
    await page.click('.alert [data-act=restoreBackup]');
    await (await chooser).setFiles({ name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(good)) });
    await page.locator('#toast', { hasText: 'Backup restored' }).waitFor();
    assert.equal(await page.locator('#main h1').innerText(), 'Dashboard');
    assert.equal(await page.locator('#nav .bname').innerText(), 'Restored Shop');
    await waitForBooks(host, (b) => b.company.name === 'Restored Shop');
    const copies = beforeCopies(host);
    assert.equal(copies.length, 1);
    assert.equal(readFileSync(join(host.dataDir, 'backups', copies[0]), 'utf8'), raw, 'the held-back books are kept');
  } finally {
    await app.close();
  }
});

test('a backup with values of the wrong kind is refused with what is wrong, and nothing changes', async () => {
  const app = await openApp({ books: await books() });
  try {
    const { page, host } = app;
    let asked = 0;
    page.on('dialog', (d) => { asked++; d.accept(); });
    const before = readFileSync(host.booksPath, 'utf8');
    const wrong = await books();
    wrong.bills = [{ id: 'b1', vendor: 'Parts Co', lines: [{ acct: '6200', amount: '40' }] }];
    await page.click('a.nav[data-v=settings]');
    await page.setInputFiles('#restoreFile', { name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(wrong)) });
    const box = page.locator('.dialog', { hasText: 'This backup cannot be restored' });
    await box.waitFor();
    assert.ok((await box.innerText()).includes('bills[0].lines[0].amount should be a number, but is "40".'));
    await page.click('.dialog [data-act=closeModal]');
    await page.waitForTimeout(300);
    assert.equal(asked, 0, 'never asked to replace anything');
    assert.equal(readFileSync(host.booksPath, 'utf8'), before);
    assert.deepEqual(beforeCopies(host), []);
    assert.equal(await page.locator('#main h1').innerText(), 'Settings & Backup');
  } finally {
    await app.close();
  }
});

test('opened from disk, wrong books in the browser are held back too, and can be downloaded as they are', async () => {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto('file://' + builtPage);
    await page.waitForFunction(() => localStorage.getItem('tw_books'));
    const bad = await books();
    bad.clients = [{ id: 'c1', name: 'Ada', sites: 'none' }];
    const raw = JSON.stringify(bad);
    await page.evaluate((t) => localStorage.setItem('tw_books', t), raw);
    await page.reload();
    const notice = page.locator('.alert', { hasText: 'Your books could not be opened' });
    await notice.waitFor();
    assert.ok((await notice.innerText()).includes('clients[0].sites should be a list, but is "none".'));
    assert.ok((await notice.innerText()).includes('the copy of your books that this browser keeps'));
    const download = page.waitForEvent('download');
    await page.click('.alert [data-act=heldDownload]');
    assert.equal(readFileSync(await (await download).path(), 'utf8'), raw);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => localStorage.getItem('tw_books')), raw, 'the browser keeps them untouched');
  } finally {
    await browser.close();
  }
});
