// The page under its own policy, against the real host: served with the hashes of exactly the
// scripts it holds, drawn and saved through every view without one violation, never shown inside
// another site's frame, and deaf to a script handler placed in its markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { launchBrowser, readyBooks, startHost, waitForBooks } from './harness.mjs';

// Every violation the page reports, kept where the test can read it (an init script is the
// browser's own, so the policy does not stop it).
const recordViolations = () => {
  window.violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
};

async function withHostAndBrowser(fn) {
  const host = await startHost({ books: await readyBooks() });
  const browser = await launchBrowser();
  try {
    await fn(host, browser);
  } finally {
    await browser.close();
    await host.stop();
  }
}

test('the policy names the hash of every script the served page holds, and framing is refused', async () => {
  await withHostAndBrowser(async (host) => {
    const res = await fetch(host.url);
    const html = await res.text();
    const policy = res.headers.get('content-security-policy');
    assert.equal(res.headers.get('x-frame-options'), 'DENY');
    const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    assert.equal(scripts.length, 2);
    const hashes = scripts.map((s) => `'sha256-${createHash('sha256').update(s).digest('base64')}'`);
    assert.match(policy, new RegExp(`(^|; )script-src ${hashes.join(' ').replace(/[+/]/g, '\\$&')}(;|$)`));
    for (const part of ["frame-ancestors 'none'", "connect-src 'self'", "default-src 'none'"]) assert.ok(policy.includes(part), part);
    assert.doesNotMatch(html, /<[^>]*\son[a-z]+\s*=/i);  // no inline handlers, which the policy would stop
  });
});

test('every view draws and a save goes through without a violation', async () => {
  await withHostAndBrowser(async (host, browser) => {
    const page = await browser.newPage({ viewport: { width: 1360, height: 880 } });
    await page.addInitScript(recordViolations);
    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
    for (const view of await page.$$eval('a.nav[data-v]', (as) => as.map((a) => a.dataset.v))) {
      await page.click(`a.nav[data-v=${view}]`);
      await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
    }
    await page.click('a.nav[data-v=clients]');
    await page.click('#main [data-act=clientForm]');
    await page.fill('#f_name', 'Policy Cafe');
    await page.click('#modal button[type=submit]');
    await waitForBooks(host, (b) => b.clients.some((c) => c.name === 'Policy Cafe'));
    assert.deepEqual(await page.evaluate(() => window.violations), []);

    // A handler slipped into the markup is refused, never run.
    await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<img src="/logo.svg" onload="window.ran = 1">'));
    await page.waitForFunction(() => window.violations.length > 0);
    assert.equal(await page.evaluate(() => window.ran), undefined);
    assert.match((await page.evaluate(() => window.violations))[0], /^script-src/);
  });
});

test('a page of another origin cannot show the app in a frame', async () => {
  await withHostAndBrowser(async (host, browser) => {
    const other = createServer((req, res) => {
      res.setHeader('Content-Type', 'text/html');
      res.end(`<!doctype html><iframe id="f" src="${host.address}"></iframe>`);
    });
    await new Promise((r) => other.listen(0, '127.0.0.1', r));
    try {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${other.address().port}/`);
      const frame = page.frames().find((f) => f !== page.mainFrame());
      assert.ok(frame);
      assert.equal(await frame.$('#app').catch(() => null), null);
      assert.notEqual(frame.url(), host.address);
    } finally {
      other.close();
    }
  });
});
