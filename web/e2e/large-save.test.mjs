// Saving a book large enough that only what changed leaves the page: the worker joins the
// changed records to the bytes it was given at start. Whatever was read, sold, paid and reloaded,
// books.json stays one JSON document holding exactly the books, written in ASCII.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openApp, sawSaveWarning, unbalancedEntries, waitForBooks } from './harness.mjs';

const gen = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tools', 'gen-book.mjs');

test('a large book saves its changes through the worker and reads back whole, across a reload', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-large-'));
  const out = join(dir, 'books.json');
  execFileSync(process.execPath, [gen, '--seed', '3', '--scale', '0.06', '--out', out]);
  // As an older version wrote it: characters beyond ASCII as they are.
  const start = JSON.parse(readFileSync(out, 'utf8'));
  const text = JSON.stringify(start);
  assert.ok(text.length > 1_500_000 && /[^\x00-\x7f]/.test(text), 'over a megabyte, with text beyond ASCII');
  const app = await openApp({ rawBooks: text });
  const { page, host } = app;
  page.on('dialog', (d) => d.accept());
  try {
    // A sale at the point of sale.
    await page.click('a.nav[data-v=pos]');
    await page.click('#posTiles .tile.service >> nth=0');
    await page.click('[data-act=saveCart][data-paid]');
    await page.locator('#modal .dialog').waitFor();
    await page.keyboard.press('Escape');
    let b = await waitForBooks(host, (x) => x.invoices.length === start.invoices.length + 1, 20000);
    // A payment on the oldest unpaid invoice.
    await page.click('a.nav[data-v=invoices]');
    await page.click('[data-act=invFilter][data-k=Unpaid]');
    const pays = b.invoices.reduce((n, i) => n + i.payments.length, 0);
    await page.click('#main [data-act=payForm] >> nth=0');
    await page.click('#fm button[type=submit]');
    b = await waitForBooks(host, (x) => x.invoices.reduce((n, i) => n + i.payments.length, 0) === pays + 1, 20000);
    // After a reload the page starts from the file it wrote; one more change.
    await page.reload();
    await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
    await page.click('a.nav[data-v=pos]');
    await page.click('#posTiles .tile.service >> nth=1');
    await page.click('[data-act=saveCart][data-paid]');
    await page.locator('#modal .dialog').waitFor();
    b = await waitForBooks(host, (x) => x.invoices.length === start.invoices.length + 2, 20000);

    const saved = readFileSync(host.booksPath, 'utf8');
    assert.ok(/^[\x00-\x7f]*$/.test(saved), 'written in ASCII');
    assert.deepEqual(unbalancedEntries(b), []);
    for (const k of ['clients', 'expenses', 'bills', 'accounts', 'recurring']) assert.deepEqual(b[k], start[k], `${k} as they were`);
    assert.deepEqual(b.invoices.slice(0, 100), start.invoices.slice(0, 100), 'records nobody touched read back the same');
    assert.equal(b.journal.length, start.journal.length + 2 + 1 + 2, 'two sales with their payments, and one payment');
    assert.equal(await sawSaveWarning(page), '');
  } finally {
    await app.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
