// The large-book generator at a tiny scale: the same seed gives the same book and statement, every
// entry balances, every record carries its postings, the real app opens the book without an error,
// and the statement beside it reads as the bank's view of the books' checking account.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openApp, unbalancedEntries } from './harness.mjs';
import { readStatement } from '../src/banking/statement.js';

const gen = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tools', 'gen-book.mjs');

// The book's text; the statement written beside it is kept in `statements` under the same name.
const statements = new Map();
function generate(dir, name, seed) {
  const out = join(dir, name);
  execFileSync(process.execPath, [gen, '--seed', String(seed), '--scale', '0.01', '--out', out]);
  statements.set(name, readFileSync(join(dir, 'checking.ofx')));
  return readFileSync(out, 'utf8');
}

// Each checking-account posting of the books as the bank shows it: "date amount" (cents summed
// over the entry's lines on the account, money in positive), from the day `from` on.
function checkingPostings(books, from) {
  const out = [];
  for (const e of books.journal) {
    const cents = e.lines.filter((l) => l.a === '1000').reduce((s, l) => s + Math.round(l.d * 100) - Math.round(l.c * 100), 0);
    if (cents && e.date >= from) out.push(`${e.date} ${cents}`);
  }
  return out;
}

test('a small generated book is reproducible, balanced, fully posted and opens in the app', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-gen-'));
  try {
    const text = generate(dir, 'a.json', 7);
    assert.equal(generate(dir, 'b.json', 7), text, 'same seed, same bytes');
    assert.notEqual(generate(dir, 'c.json', 8), text, 'another seed, another book');
    assert.ok(statements.get('a.json').equals(statements.get('b.json')), 'same seed, same statement');
    assert.ok(!statements.get('a.json').equals(statements.get('c.json')), 'another seed, another statement');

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
      // Goods back in stock from a return are posted with their credit memo.
      ...books.stock.map((m) => (m.kind === 'Returned' ? `cm:${m.id.split(':')[0]}` : `stk:${m.id}`)),
      ...books.credits.filter((m) => !m.void).map((m) => `cm:${m.id}`),
      ...books.credits.flatMap((m) => m.refunds.map((r) => `cmr:${r.id}`)),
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

    const st = readStatement(new Uint8Array(statements.get('a.json')), 'checking.ofx');
    assert.equal(st.format, 'ofx');
    assert.equal(st.accounts.length, 1);
    const [acct] = st.accounts;
    assert.equal(acct.type, 'checking');
    assert.ok(acct.acctId && acct.bankId, 'the bank and account ids are given');
    const { lines } = acct;
    assert.ok(lines.length > 500, `a statement of some length (${lines.length} lines)`);
    assert.deepEqual(lines.map((l) => l.date), lines.map((l) => l.date).sort(), 'lines in date order');
    assert.equal(new Set(lines.map((l) => l.fitid)).size, lines.length, 'every FITID is its own');
    assert.ok(lines.every((l) => l.payee), 'every line names a payee');
    assert.ok(lines.some((l) => l.check), 'checks carry their numbers');
    // Whole days of the books' postings, each once, and about one line in twenty of the bank's own.
    const ours = checkingPostings(books, acct.start);
    const left = new Map();
    for (const k of ours) left.set(k, (left.get(k) || 0) + 1);
    const extra = lines.filter((l) => {
      const k = `${l.date} ${Math.round(l.amount * 100)}`;
      if (!left.get(k)) return true;
      left.set(k, left.get(k) - 1);
      return false;
    });
    assert.equal(lines.length - extra.length, ours.length, 'every posting of the period is on the statement');
    assert.ok(extra.length > 0 && extra.length < lines.length / 10, `a few lines the books do not have (${extra.length})`);
    const before = books.journal.flatMap((e) => (e.date < acct.start ? e.lines : [])).filter((l) => l.a === '1000')
      .reduce((s, l) => s + Math.round(l.d * 100) - Math.round(l.c * 100), 0);
    const sum = lines.reduce((s, l) => s + Math.round(l.amount * 100), 0);
    assert.equal(Math.round(acct.balance.amount * 100), before + sum, 'the closing balance is the books’ before the period plus the lines');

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
