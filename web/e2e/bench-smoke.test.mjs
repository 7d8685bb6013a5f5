// The large-book generator at a tiny scale: the same seed gives the same book, every entry
// balances, every record carries its postings, and the real app opens the book without an error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openApp, unbalancedEntries } from './harness.mjs';

const gen = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tools', 'gen-book.mjs');

function generate(dir, name, seed) {
  const out = join(dir, name);
  execFileSync(process.execPath, [gen, '--seed', String(seed), '--scale', '0.01', '--out', out]);
  return readFileSync(out, 'utf8');
}

test('a small generated book is reproducible, balanced, fully posted and opens in the app', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-gen-'));
  try {
    const text = generate(dir, 'a.json', 7);
    assert.equal(generate(dir, 'b.json', 7), text, 'same seed, same bytes');
    assert.notEqual(generate(dir, 'c.json', 8), text, 'another seed, another book');

    const books = JSON.parse(text);
    assert.equal(books.setup, true);
    for (const k of ['invoices', 'expenses', 'bills', 'clients', 'items', 'stock', 'recurring', 'projects', 'tasks', 'time']) {
      assert.ok(books[k].length > 0, `${k} present`);
    }
    assert.deepEqual(unbalancedEntries(books), []);
    const trial = books.journal.flatMap((e) => e.lines).reduce((s, l) => s + l.d - l.c, 0);
    assert.ok(Math.abs(trial) < 0.005, `trial balance nets to zero (${trial})`);

    const posted = new Set(books.journal.map((e) => `${e.src?.t}:${e.src?.id}`));
    const want = [
      ...books.invoices.filter((i) => !i.void).map((i) => `inv:${i.id}`),
      ...books.invoices.flatMap((i) => i.payments.map((p) => `pay:${p.id}`)),
      ...books.expenses.map((x) => `exp:${x.id}`),
      ...books.stock.map((m) => `stk:${m.id}`),
      ...books.bills.filter((b) => !b.void).map((b) => `bill:${b.id}`),
      ...books.bills.flatMap((b) => b.payments.map((p) => `billpay:${p.id}`)),
    ];
    assert.deepEqual(want.filter((k) => !posted.has(k)), [], 'every record has its journal entry');
    const invs = new Map(books.invoices.map((i) => [i.id, i]));
    const billed = books.time.filter((t) => t.invoiceId);
    assert.ok(billed.length > 0, 'some time is billed');
    assert.deepEqual(billed.filter((t) => invs.get(t.invoiceId)?.projectId !== t.projectId), [],
      'billed time is on an invoice of its project');
    const nums = books.invoices.map((i) => Number(i.num.replace(books.company.invPrefix, '')));
    assert.equal(Math.max(...nums) + 1, books.company.nextInv, 'the counter follows the last number');

    const app = await openApp({ rawBooks: text });
    const errors = [];
    app.page.on('pageerror', (e) => errors.push(e.message));
    try {
      assert.ok(await app.page.locator('a.nav').count() > 3, 'the set-up navigation shows');
      await app.page.click('a.nav[data-v=invoices]');
      assert.ok(await app.page.locator('#main tbody tr').count() > 0, 'the invoices list shows');
      assert.deepEqual(errors, []);
    } finally {
      await app.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
