// A hostile page on the same machine: served from another origin on the loopback, it tries to read
// the books, to write them (fetch in no-cors mode, a form post, beacons), to show the app in a
// frame, and to reach the host under a foreign host name (DNS rebinding: Chromium maps evil.test
// to 127.0.0.1, so evil.test:<port> is the host's own port under another name). Every attempt
// fails and books.json stays as it was. Also measured and printed: the host's peak memory over
// the whole test, and its descriptors while 150 connections stall in the middle of a body.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { readFileSync, readdirSync } from 'node:fs';
import { launchBrowser, readyBooks, startHost } from './harness.mjs';

let host, browser, evil, evilOrigin, booksBefore;
before(async () => {
  host = await startHost({ books: await readyBooks() });
  booksBefore = readFileSync(host.booksPath, 'utf8');
  browser = await launchBrowser(['--host-resolver-rules=MAP evil.test 127.0.0.1']);
  evil = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    res.end('<!doctype html><title>a page on the web</title><iframe name="sink"></iframe>');
  });
  await new Promise((r) => evil.listen(0, '127.0.0.1', r));
  evilOrigin = `http://127.0.0.1:${evil.address().port}`;
});
after(async () => {
  await browser?.close();
  evil?.close();
  await host?.stop();
});

const hostPort = () => new URL(host.address).port;
const proc = (what) => readFileSync(`/proc/${host.proc.pid}/${what}`, 'utf8');
const statusKiB = (field) => Number(proc('status').match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))[1]);
const descriptors = () => readdirSync(`/proc/${host.proc.pid}/fd`).length;

// Runs the attempts inside a page of the given origin; each resolves to what the page got out of it.
async function attemptsFrom(url, target) {
  const page = await browser.newPage();
  try {
    await page.goto(url);
    return await page.evaluate(async (hostUrl) => {
      const out = {};
      const tryIt = async (name, fn) => {
        try { out[name] = await fn(); } catch (e) { out[name] = `refused: ${e.name}`; }
      };
      const api = (path) => new URL(path, hostUrl).href;
      const doc = JSON.stringify({ hacked: true });
      // Reading: with the page's own headers (needs a preflight), and as a plain request.
      await tryIt('read with headers', async () => {
        const r = await fetch(api('/api/data'), { headers: { 'X-TW': '1', 'X-TW-Key': 'guess' } });
        return `${r.status} ${await r.text()}`;
      });
      await tryIt('read plain', async () => { const r = await fetch(api('/api/data')); return `${r.status} ${await r.text()}`; });
      await tryIt('read no-cors', async () => {
        const r = await fetch(api('/api/data'), { mode: 'no-cors' });
        return `${r.type} ${r.status} ${await r.text()}`;
      });
      // Writing.
      await tryIt('save no-cors', async () => {
        const r = await fetch(api('/api/save'), { method: 'POST', mode: 'no-cors', body: doc });
        return `${r.type} ${r.status}`;
      });
      await tryIt('save with headers', async () => {
        const r = await fetch(api('/api/save'), { method: 'POST', headers: { 'X-TW': '1', 'Content-Type': 'application/json' }, body: doc });
        return `${r.status} ${await r.text()}`;
      });
      await tryIt('save beacon', async () => navigator.sendBeacon(api('/api/save'), doc));
      await tryIt('bye beacon', async () => navigator.sendBeacon(api('/api/bye'), 'guess'));
      await tryIt('save form', async () => {
        // The old trick of a text/plain form whose field name and value make up a JSON object.
        const f = document.createElement('form');
        Object.assign(f, { method: 'POST', action: api('/api/save'), enctype: 'text/plain', target: 'sink' });
        const i = document.createElement('input');
        Object.assign(i, { name: '{"hacked":true,"x":"', value: '"}' });
        f.append(i);
        document.body.append(f);
        f.submit();
        await new Promise((r) => setTimeout(r, 700));
        return 'sent';
      });
      // Framing the app and reaching into it.
      await tryIt('frame', async () => {
        const fr = document.createElement('iframe');
        fr.src = hostUrl;
        document.body.append(fr);
        await new Promise((r) => { fr.onload = r; setTimeout(r, 1500); });
        return fr.contentDocument?.body?.innerText ?? 'no access';
      });
      return out;
    }, target);
  } finally {
    await page.close();
  }
}

test('a page of another origin on the loopback can neither read, write nor frame the books', async () => {
  const got = await attemptsFrom(`${evilOrigin}/`, host.address);
  console.log('from another origin:', got);
  for (const k of ['read with headers', 'read plain', 'save with headers']) assert.match(got[k], /^refused/, k);
  assert.equal(got['read no-cors'], 'opaque 0 ', 'an opaque reply shows nothing');
  assert.equal(got['save no-cors'], 'opaque 0');
  assert.equal(got.frame, 'no access');
  assert.equal(readFileSync(host.booksPath, 'utf8'), booksBefore);
});

test('under a rebound name (evil.test on the host\'s port) the host serves neither the page nor the books', async () => {
  const rebound = `http://evil.test:${hostPort()}/`;
  const page = await browser.newPage();
  const res = await page.goto(rebound);
  assert.equal(res.status(), 403);
  assert.equal((await page.locator('body').innerText()).trim(), 'forbidden');
  await page.close();
  // Same origin as the host under that name, so nothing stops the requests but the host itself.
  const got = await attemptsFrom(rebound, rebound);
  console.log('under a rebound name:', got);
  for (const k of ['read with headers', 'read plain', 'save with headers']) assert.match(got[k], /^403 /, k);
  assert.doesNotMatch(JSON.stringify(got), /Test Shop/);
  assert.equal(readFileSync(host.booksPath, 'utf8'), booksBefore);
});

test('stalled bodies hold few descriptors, and the host serves again once they go (figures printed)', async () => {
  const head = `POST /api/save HTTP/1.1\r\nHost: 127.0.0.1:${hostPort()}\r\nX-TW: 1\r\nX-TW-Key: ${host.key}\r\n` +
    'Content-Type: application/json\r\nContent-Length: 10000000\r\n\r\n{"pad":"';
  const idle = descriptors();
  const sockets = [];
  for (let i = 0; i < 150; i++) {
    const s = connect(Number(hostPort()), '127.0.0.1');
    s.on('error', () => {});
    s.write(head);
    sockets.push(s);
  }
  await new Promise((r) => setTimeout(r, 1500));
  const stalled = descriptors();
  const rss = statusKiB('VmRSS');
  for (const s of sockets) s.destroy();
  await new Promise((r) => setTimeout(r, 500));
  console.log(`descriptors: idle ${idle}, with 150 stalled bodies ${stalled}; resident memory then ${(rss / 1024).toFixed(1)} MiB`);
  assert.ok(stalled < idle + 80, `the connection cap bounds the descriptors (${stalled})`);
  const ping = await fetch(new URL('/api/ping', host.address), { headers: { 'X-TW': '1', 'X-TW-Key': host.key } });
  assert.equal(ping.status, 200);
  assert.equal(readFileSync(host.booksPath, 'utf8'), booksBefore);
  console.log(`host peak memory over the hostile page and the stalls (VmHWM): ${(statusKiB('VmHWM') / 1024).toFixed(1)} MiB`);
});
