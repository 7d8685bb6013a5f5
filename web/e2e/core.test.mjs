// The core in a real browser against the real host: save status, a failed save, browser-only
// mode, the unreadable-books notice, form dialogs, Escape and the click dispatcher.
// Most tests run the core with a tiny fixture feature (core-fixture.js) served in place of the
// page, so they do not depend on any feature's screens.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { builtPage, launchBrowser, openApp, readyBooks, sawSaveWarning, startHost, waitForBooks, watchSaveStatus } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, '..', 'src');
let fixtureHtml;
let browser;
const tmp = mkdtempSync(join(tmpdir(), 'tw-core-'));

before(async () => {
  const bundle = async (entry) => (await esbuild.build({
    entryPoints: [entry], bundle: true, format: 'iife', target: 'es2020', write: false,
  })).outputFiles[0].text;
  const early = await bundle(join(src, 'core', 'early.js'));
  const fixture = await bundle(join(here, 'core-fixture.js'));
  fixtureHtml = readFileSync(join(src, 'index.html'), 'utf8')
    .replace('<!--EARLY-->', () => `<script>${early}</script>`)
    .replace('<!--STYLE-->', () => `<style>${readFileSync(join(src, 'style.css'), 'utf8')}</style>`)
    .replace('<!--SCRIPT-->', () => `<script>${fixture}</script>`);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  rmSync(tmp, { recursive: true, force: true });
});

// The fixture page on a real host: the page itself is swapped in, every /api/ call reaches the host.
async function fixtureOnHost(books) {
  const host = await startHost({ books });
  const page = await browser.newPage({ viewport: { width: 1360, height: 880 } });
  await watchSaveStatus(page);
  await page.route(host.address, (r) => r.fulfill({ body: fixtureHtml, contentType: 'text/html', headers: { 'X-TW-Server': '1.2.0' } }));
  await page.goto(host.url);
  await page.waitForSelector('#fx');
  return { host, page, async close() { await page.close(); await host.stop(); } };
}

const status = (page) => page.locator('#savestat').innerText();

test('the save status reads "✓ Saved to this PC" and a change reaches books.json', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    assert.match(await status(app.page), /✓ Saved to this PC\s+Documents › Tillwright\s+Version 1\.2\.0/);
    await app.page.click('[data-act=fxChange]');
    await waitForBooks(app.host, (b) => b.company.tagline === 'changed 1');
    assert.match(await status(app.page), /✓ Saved to this PC/);
  } finally {
    await app.close();
  }
});

test('a change made just before the window closes still reaches books.json', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    await app.page.click('[data-act=fxChange]');
    await app.page.waitForTimeout(100); // about the quickest a hand moves from a button to the close box
    await app.page.close({ runBeforeUnload: true });
    await waitForBooks(app.host, (b) => b.company.tagline === 'changed 1');
  } finally {
    await app.close();
  }
});

test('thirty changes in a row each reach books.json, and the save status never warns', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    for (let n = 1; n <= 30; n++) {
      await app.page.click('[data-act=fxChange]');
      await waitForBooks(app.host, (b) => b.journal.length === n && b.company.tagline === `changed ${n}`);
    }
    // and thirty more as fast as the clicks come
    for (let n = 31; n <= 60; n++) await app.page.click('[data-act=fxChange]');
    await waitForBooks(app.host, (b) => b.journal.length === 60);
    assert.equal(await sawSaveWarning(app.page), '');
    assert.match(await status(app.page), /✓ Saved to this PC/);
  } finally {
    await app.close();
  }
});

test('the navigation lists only views that exist; title and brand fall back to the product name', async () => {
  const named = await fixtureOnHost(await readyBooks());
  try {
    assert.equal(await named.page.title(), 'Test Shop — Tillwright');
    assert.deepEqual(await named.page.locator('#nav .grp, #nav a.nav').allTextContents(),
      ['Track', 'Customers', 'Setup', 'User Guide']);
    assert.ok(await named.page.locator('#nav a.nav.on[data-v=help]').count());
    // One customer's page keeps "Customers" marked as the current entry.
    await named.page.click('[data-v=client]');
    assert.equal(await named.page.locator('#one').innerText(), 'Customer c1');
    assert.deepEqual(await named.page.locator('#nav a.nav.on').allTextContents(), ['Customers']);
  } finally {
    await named.close();
  }
  const books = await readyBooks();
  books.company.name = '';
  const unnamed = await fixtureOnHost(books);
  try {
    assert.equal(await unnamed.page.title(), 'Tillwright');
    assert.deepEqual(await unnamed.page.locator('.brand .bname, .brand .bsub').allTextContents(), ['Tillwright', 'Tillwright']);
  } finally {
    await unnamed.close();
  }
});

test('a change after the host has gone shows the failed save, and it stays through redraws', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    await app.host.stop();
    await app.page.click('[data-act=fxChange]');
    const want = '⚠ Could not save. Close this window and open Tillwright again.';
    await app.page.waitForFunction((t) => document.querySelector('#savestat')?.innerText.trim() === t, want);
    await app.page.click('[data-act=go][data-v=help]');
    assert.equal((await status(app.page)).trim(), want);
  } finally {
    await app.close();
  }
});

test('opened from disk the core keeps its books in the browser across a reload', async () => {
  const file = join(tmp, 'fixture.html');
  writeFileSync(file, fixtureHtml);
  const page = await browser.newPage();
  try {
    await page.goto('file://' + file);
    await page.waitForSelector('h1');
    assert.equal(await page.locator('h1').innerText(), 'Setup', 'a new document starts in setup');
    await page.waitForFunction(() => localStorage.getItem('tw_books')); // saved once the page has painted
    await page.evaluate(() => {
      const d = JSON.parse(localStorage.getItem('tw_books'));
      d.setup = true;
      localStorage.setItem('tw_books', JSON.stringify(d));
    });
    await page.reload();
    await page.click('[data-act=fxChange]');
    await page.reload();
    assert.equal(await page.locator('#fx').innerText(), 'changed 1');
    assert.match(await status(page), /^Saved in this browser only\s+Use Settings › Backup regularly$/);
  } finally {
    await page.close();
  }
});

test('opened from disk, a browser that refuses to store the books shows a failed save', async () => {
  const file = join(tmp, 'full.html');
  writeFileSync(file, fixtureHtml);
  const page = await browser.newPage();
  try {
    await page.goto('file://' + file);
    await page.waitForFunction(() => localStorage.getItem('tw_books'));
    await page.evaluate(() => {
      localStorage.setItem('tw_books', JSON.stringify({ ...JSON.parse(localStorage.getItem('tw_books')), setup: true }));
    });
    await page.reload();
    await page.evaluate(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await page.click('[data-act=fxChange]');
    // the write happens once the change has been painted, so wait for its outcome
    await page.waitForFunction(() => document.querySelector('#savestat').innerText.startsWith('⚠'), null, { timeout: 5000 });
    const text = await status(page);
    assert.match(text, /^⚠ Could not save in this browser: its storage is full or blocked\./);
    assert.ok(!text.includes('Saved in this browser only'));
  } finally {
    await page.close();
  }
});

test('the real page opened from disk saves a new document in the browser and reloads it', async () => {
  const page = await browser.newPage();
  try {
    await page.goto('file://' + builtPage);
    await page.waitForFunction(() => localStorage.getItem('tw_books'));
    const first = await page.evaluate(() => localStorage.getItem('tw_books'));
    const doc = JSON.parse(first);
    assert.equal(doc.setup, false);
    assert.equal(doc.accounts.length, 41);
    await page.reload();
    await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('tw_books')), first);
  } finally {
    await page.close();
  }
});

test('an unreadable books.json is set aside untouched and the notice names it until dismissed', async () => {
  const raw = '{"company": {"name": "Old Shop"}, "journal": [';
  const app = await openApp({ rawBooks: raw });
  try {
    const { page, host } = app;
    const kept = readdirSync(host.dataDir).filter((f) => /^books-unreadable-.*\.json$/.test(f));
    assert.equal(kept.length, 1);
    const notice = page.locator('.alert');
    await notice.waitFor();
    const text = await notice.innerText();
    assert.ok(text.includes(kept[0]), 'names the kept file');
    assert.ok(text.includes(host.dataDir), 'names the data folder');
    assert.match(text, /restore a backup copy/);
    // The page saves a new document at once; the kept file keeps its bytes.
    await waitForBooks(host, (b) => b.setup === false && b.accounts.length === 41);
    assert.equal(readFileSync(join(host.dataDir, kept[0]), 'utf8'), raw);
    await page.reload();
    await notice.waitFor();
    await page.click('[data-act=unreadableOk]');
    assert.equal(await notice.count(), 0);
    await page.reload();
    await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
    assert.equal(await notice.count(), 0, 'stays dismissed');
    assert.equal(readFileSync(join(host.dataDir, kept[0]), 'utf8'), raw);
  } finally {
    await app.close();
  }
});

test('a form dialog that refuses keeps every value and saves nothing; a good save closes it', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    const { page, host } = app;
    await page.click('[data-act=fxForm]');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'name', 'focus in the first input');
    await page.fill('#f_name', '  Widget  ');
    await page.fill('#f_amount', '0');
    await page.selectOption('#f_kind', 'b');
    await page.check('input[name=ok]');
    await page.fill('#f_notes', 'two\nlines');
    await page.click('.dialog button[type=submit]');
    assert.equal(await page.locator('#fmerr').innerText(), 'Amount must be more than zero.');
    assert.deepEqual(await page.evaluate(() => {
      const f = document.getElementById('fm').elements;
      return [f.name.value, f.amount.value, f.kind.value, f.ok.checked, f.notes.value];
    }), ['  Widget  ', '0', 'b', true, 'two\nlines']);
    assert.equal(host.readBooks().company.tagline, '');
    await page.fill('#f_amount', '12.5');
    await page.click('.dialog button[type=submit]');
    assert.ok(await page.locator('#modal').evaluate((m) => m.classList.contains('hidden')));
    await waitForBooks(host, (b) => b.company.tagline === 'Widget|12.5|b|true|two\nlines');
    assert.equal(await page.locator('#fx').innerText(), 'Widget|12.5|b|true|two lines');
  } finally {
    await app.close();
  }
});

test('Escape closes a dialog and drops its input; without a dialog it changes nothing', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    const { page } = app;
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#fx').innerText(), 'no change yet');
    await page.click('[data-act=fxForm]');
    await page.fill('#f_name', 'typed');
    await page.keyboard.press('Escape');
    assert.ok(await page.locator('#modal').evaluate((m) => m.classList.contains('hidden') && m.innerHTML === ''));
    await page.mouse.click(5, 5);
    await page.click('[data-act=fxForm]');
    assert.equal(await page.inputValue('#f_name'), '');
  } finally {
    await app.close();
  }
});

test('links without an action, or naming no known action, do what the browser does', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    const { page } = app;
    for (const [id, hash] of [['plain', '#plain'], ['nope', '#moved']]) {
      await page.click('#' + id);
      assert.equal(await page.evaluate(() => location.hash), hash);
    }
    assert.equal(await page.locator('#toast.show').count(), 0);
  } finally {
    await app.close();
  }
});

test('a failing action shows "Something went wrong" and reaches the host log', async () => {
  const app = await fixtureOnHost(await readyBooks());
  try {
    await app.page.click('[data-act=fxBoom]');
    const t = app.page.locator('#toast.show.bad');
    assert.equal(await t.innerText(), 'Something went wrong: boom');
    await waitForLog(app.host, /app error: boom/);
  } finally {
    await app.close();
  }
});

async function waitForLog(host, re) {
  for (let i = 0; i < 100 && !re.test(host.readLog()); i++) await new Promise((r) => setTimeout(r, 50));
  assert.match(host.readLog(), re);
}
