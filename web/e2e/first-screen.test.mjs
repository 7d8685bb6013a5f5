// A large book opens on the first screen the host kept for it, drawn while the whole books are
// still on their way: the same dashboard the whole books give, nothing changeable until they are
// in, and never a first screen of other books than those in books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openApp, sawSaveWarning, waitForBooks, watchSaveStatus } from './harness.mjs';

const gen = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tools', 'gen-book.mjs');
const OPENING = 'Opening your books… one moment.';

// The status of the host's answer for the kept first screen.
const keptStatus = async (host) =>
  (await fetch(`${host.address}api/first-screen`, { headers: { 'X-TW': '1', 'X-TW-Key': host.key } })).status;

async function untilKept(host, want) {
  const end = Date.now() + 15000;
  while ((await keptStatus(host)) !== want) {
    if (Date.now() > end) throw new Error(`the kept first screen never answered ${want}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const dashboardText = (page) => page.locator('#main').innerText();

test('a large book opens on its kept first screen, a save makes a new one, and books that never come are not saved over', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-first-'));
  const out = join(dir, 'books.json');
  execFileSync(process.execPath, [gen, '--seed', '5', '--scale', '0.06', '--out', out]);
  const app = await openApp({ rawBooks: readFileSync(out, 'utf8') });
  const { page, host, browser } = app;
  try {
    // Nothing is kept until the page has read the books and been left alone a moment.
    await untilKept(host, 200);
    const whole = await dashboardText(page);

    // A second window whose books are held up on their way shows the same dashboard at once.
    let letThrough;
    const held = new Promise((r) => { letThrough = r; });
    const ctx = await browser.newContext({ viewport: { width: 1360, height: 880 } });
    const second = await ctx.newPage();
    await watchSaveStatus(second);
    second.on('pageerror', (e) => console.error('page error:', e.message));
    await ctx.route('**/api/data', async (route) => { await held; await route.continue(); });
    await second.goto(host.url);
    await second.locator('body.opening #main h1', { hasText: 'Dashboard' }).waitFor();
    assert.equal(await dashboardText(second), whole);
    assert.match(await second.locator('#savestat').innerText(), /Opening your books/);

    // Nothing can change while only the first screen is in; a view asked for opens once it is all in.
    await second.click('[data-act=expenseForm]');
    await second.locator('#toast', { hasText: OPENING }).waitFor();
    assert.ok(await second.locator('#modal').evaluate((m) => m.classList.contains('hidden')));
    await second.keyboard.press('n');
    await second.click('a.nav[data-v=pos]');
    assert.equal(await second.locator('#main h1').innerText(), 'Dashboard');
    letThrough();
    await second.locator('body:not(.opening) #main h1', { hasText: 'Point of Sale' }).waitFor();

    // A sale: the host forgets the kept first screen with the save, and the page keeps a new one
    // once it is quiet again.
    const before = host.readBooks().invoices.length;
    await second.click('#posTiles .tile.service >> nth=0');
    await second.click('[data-act=saveCart][data-paid]');
    await second.locator('#modal .dialog').waitFor();
    await second.keyboard.press('Escape');
    await waitForBooks(host, (b) => b.invoices.length === before + 1, 20000);
    assert.equal(await keptStatus(host), 404, 'a save leaves no first screen of older books');
    await untilKept(host, 200);

    // A third window opens on the new first screen, which matches the whole books after the sale.
    const third = await ctx.newPage();
    await third.goto(host.url);
    await third.locator('body:not(.opening) #main h1', { hasText: 'Dashboard' }).waitFor();
    const after = await dashboardText(third);
    await third.reload();
    await third.locator('#main h1', { hasText: 'Dashboard' }).waitFor();
    assert.equal(await dashboardText(third), after, 'the first screen drawn is the one the whole books give');
    assert.notEqual(after, whole, 'the sale shows on it');
    assert.equal(await sawSaveWarning(second), '');

    // Books that never come after their first screen was drawn: the page must not take itself for
    // one saving to the host, or it would save a new, empty book over them.
    const bytes = readFileSync(host.booksPath, 'utf8');
    const fourth = await ctx.newPage();
    await ctx.unroute('**/api/data');
    await ctx.route('**/api/data', (route) => route.abort());
    await fourth.addInitScript(() => {
      new MutationObserver(() => {
        if (document.body?.classList.contains('opening')) window.__sawOpening = true;
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
    });
    await fourth.goto(host.url);
    await fourth.waitForFunction(() => window.__sawOpening && !document.body.classList.contains('opening'));
    await fourth.waitForTimeout(1500);
    assert.equal(readFileSync(host.booksPath, 'utf8'), bytes, 'the books on disk stay as they were');
  } finally {
    await app.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
