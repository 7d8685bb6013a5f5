// The session key from the page's side: the window opened from the host's address works, keeps
// working across a reload and no longer shows the key; a page opened without it, or with another,
// shows one line and touches nothing; the goodbye beacon carries the key in its body; the
// browser's storage for the host's address holds no copy of the books another page there could
// read; and the browser the host starts never has the key among its arguments.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, readyBooks, startHost, waitForBooks } from './harness.mjs';

let host;
let browser;
before(async () => {
  host = await startHost({ books: await readyBooks() });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const drawn = (page) => page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);

test('the window on the host\'s address works, hides the key and keeps it across a reload', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(host.url);
    await drawn(page);
    assert.equal(page.url(), host.address);
    await page.reload();
    await drawn(page);
    await page.click('a.nav[data-v=clients]');
    await page.click('#main [data-act=clientForm]');
    await page.fill('#f_name', 'Reloaded Cafe');
    await page.click('#modal button[type=submit]');
    await waitForBooks(host, (b) => b.clients.some((c) => c.name === 'Reloaded Cafe'));
  } finally {
    await page.close();
  }
});

test('the browser keeps no copy of the books under the host, and one left there before is removed', async () => {
  const page = await browser.newPage();
  const stored = () => page.evaluate(() => Object.keys(localStorage).map((k) => `${k}=${localStorage.getItem(k)}`).join('\n'));
  try {
    await page.goto(host.url);
    await drawn(page);
    await page.evaluate(() => localStorage.setItem('tw_books', '{"company":{"name":"Left by an older version"}}'));
    await page.reload();
    await drawn(page);
    assert.equal(await page.evaluate(() => localStorage.getItem('tw_books')), null);
    await page.click('a.nav[data-v=clients]');
    for (const name of ['Stored Nowhere Cafe', 'Second Stored Nowhere']) {
      await page.click('#main [data-act=clientForm]');
      await page.fill('#f_name', name);
      await page.click('#modal button[type=submit]');
    }
    await page.click('a.nav[data-v=settings]');
    await waitForBooks(host, (b) => b.clients.some((c) => c.name === 'Second Stored Nowhere'));
    const left = await stored();
    for (const text of ['Test Shop', 'Stored Nowhere', 'tw_books']) assert.ok(!left.includes(text), left);
  } finally {
    await page.close();
  }
});

test('opened without the key, or with a wrong one, the page shows one line and nothing else', async () => {
  const before = readFileSync(host.booksPath, 'utf8');
  const wrong = host.key.replace(/^./, (c) => (c === 'a' ? 'b' : 'a'));
  for (const url of [host.address, `${host.address}#k=${wrong}`, `${host.address}#k=`]) {
    const ctx = await browser.newContext();  // a fresh session: no key kept from another window
    const page = await ctx.newPage();
    try {
      await page.goto(url);
      await page.waitForSelector('.turned-away');
      await page.waitForTimeout(300);
      assert.equal((await page.locator('body').innerText()).trim(), 'Open Tillwright from its shortcut.', url);
      assert.equal(await page.locator('#nav, #main, #modal').count(), 0, url);
    } finally {
      await ctx.close();
    }
  }
  assert.equal(readFileSync(host.booksPath, 'utf8'), before, 'no page without the key saved anything');
});

test('the goodbye beacon carries the key as its body, not in its address, and the host takes it', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(host.url);
    await drawn(page);
    const bye = page.waitForRequest((r) => r.url().includes('/api/bye'), { timeout: 5000 });
    await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
    const req = await bye;
    assert.equal(req.postData(), host.key);
    assert.equal(new URL(req.url()).search, '');
    assert.equal((await req.response())?.status(), 204);
  } finally {
    await page.close();
  }
});

// On Linux every account sees every process's arguments, so the browser is never started on the
// address with the key: it gets a page in the private data folder that forwards there. Shown with
// a second start on a desktop whose "chromium" only writes down its arguments.
test('the browser\'s arguments never hold the key: a private page forwards the window to it', async () => {
  const bin = mkdtempSync(join(tmpdir(), 'tw-fake-browser-'));
  const argsFile = join(bin, 'args');
  writeFileSync(join(bin, 'chromium'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${argsFile}'\n`, { mode: 0o755 });
  try {
    const second = spawnSync(join(host.base, 'bin', 'tillwright'), [], {
      env: { ...process.env, TW_DATA_DIR: join(host.base, 'data'), DISPLAY: ':99', PATH: `${bin}:/usr/bin:/bin` },
      timeout: 20000,
    });
    assert.equal(second.status, 0);
    for (let i = 0; i < 100 && !existsSync(argsFile); i++) await new Promise((r) => setTimeout(r, 50));
    const args = readFileSync(argsFile, 'utf8');
    assert.ok(!args.includes(host.key), args);
    const page = join(host.dataDir, 'window.html');
    assert.equal(args.split('\n')[0], `--app=file://${page}`);
    assert.equal(statSync(page).mode & 0o777, 0o600);

    const win = await browser.newPage();
    try {
      await win.goto(`file://${page}`);
      await win.waitForURL(host.address);
      await drawn(win);
      assert.equal(await win.locator('.turned-away').count(), 0);
    } finally {
      await win.close();
    }
  } finally {
    rmSync(bin, { recursive: true, force: true });
  }
});
