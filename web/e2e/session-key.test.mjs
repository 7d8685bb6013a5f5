// The session key from the page's side: the window opened from the host's address works, keeps
// working across a reload and no longer shows the key; a page opened without it, or with another,
// shows one line and touches nothing; the goodbye beacon carries the key in its body.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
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
