#!/usr/bin/env node
// Audit Trail benchmark on a long history: starts the real host with the generated book and its
// history.jsonl (tools/gen-book.mjs writes both), the history made up to --events events (150,000
// by default) by taking its events again, chained on, by three users in turn. It drives Chromium
// and prints, in milliseconds: the first opening of the view while the history is read, the view opened again,
// a filter changed, a key typed in the search (each from the input event's time stamp until the
// frame after the handler has painted: requestAnimationFrame, then a MessageChannel message), the
// check of the whole chain, and the longest task the page ran while reading and while checking.
// It also times SHA-256 over 60 MB in the page.
//
//   node tools/bench-history.mjs [--runs N] [--events N]
// Run tools/build.sh and tools/gen-book.mjs first.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chainLine } from '../web/src/core/history-chain.js';
import { launchBrowser, startHost } from '../web/e2e/harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const bench = join(root, 'build', 'bench');
const arg = (name, or) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : or;
};
const runs = arg('--runs', 10);
const EVENTS = arg('--events', 150000);
const GOAL = { action: 100, verify: 2000, hash: 1500 };

// Runs in the page before its own script: the per-event meter and the long tasks.
function pageMeter() {
  const tw = { lat: [], what: '', tasks: [] };
  window.__tw = tw;
  const meter = (ev) => {
    if (!tw.what || !ev.target?.closest?.('#main, #nav')) return;
    if (ev.type === 'keydown' && ev.key !== 'Enter') return;
    const t0 = ev.timeStamp;
    const what = tw.what;
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => tw.lat.push([what, ev.type, performance.now() - t0]);
      ch.port2.postMessage(0);
    });
  };
  for (const t of ['click', 'input', 'change', 'keydown']) window.addEventListener(t, meter, true);
  new PerformanceObserver((l) => { for (const e of l.getEntries()) tw.tasks.push([e.startTime, e.duration]); })
    .observe({ type: 'longtask', buffered: true });
}

const pct = (xs, p) => xs.slice().sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const fmt = (x) => x.toFixed(0).padStart(6);
function line(name, xs, goal) {
  const p95 = pct(xs, 95);
  console.log(`${name.padEnd(34)} n=${String(xs.length).padStart(3)} p50 ${fmt(pct(xs, 50))} p95 ${fmt(p95)} max ${fmt(Math.max(...xs))}` +
    (goal ? `   goal ${goal}: ${p95 <= goal ? 'met' : 'MISSED'}` : ''));
}

for (const f of ['books.json', 'history.jsonl']) {
  if (!existsSync(join(bench, f))) throw new Error(`${join(bench, f)} is missing: run tools/gen-book.mjs`);
}

// The generated history taken round again until it holds `count` events, each chained on.
function longHistory(text, count) {
  const events = text.split('\n').filter(Boolean).map((line) => {
    const { n, prev, user, hash, ...ev } = JSON.parse(line);
    return JSON.stringify(ev);
  });
  const users = ['pat', 'sam', 'lee'];
  let prev = '';
  const out = [];
  for (let n = 1; n <= count; n++) {
    const line = chainLine(prev, n, users[n % 3], events[(n - 1) % events.length]);
    prev = line.slice(-66, -2);
    out.push(line);
  }
  return `${out.join('\n')}\n`;
}

const history = longHistory(readFileSync(join(bench, 'history.jsonl'), 'utf8'), EVENTS);
console.log(`history.jsonl ${EVENTS.toLocaleString('en-US')} events, ${Buffer.byteLength(history).toLocaleString('en-US')} bytes`);
const host = await startHost({ rawBooks: readFileSync(join(bench, 'books.json')), files: { 'history.jsonl': history } });
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1360, height: 880 } });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.addInitScript(pageMeter);
  await page.goto(host.url);
  await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0 && !document.body.classList.contains('opening'),
    null, { timeout: 120000 });
  const now = () => page.evaluate(() => performance.now());
  const taskMax = (from, to) => page.evaluate(([a, b]) => Math.max(0, ...window.__tw.tasks
    .filter(([s]) => s >= a && s <= b).map(([, d]) => d)), [from, to]);
  const measured = async (what, type, act) => {
    await page.evaluate((w) => { window.__tw.what = w; }, what);
    const before = await page.evaluate(() => window.__tw.lat.length);
    await act();
    await page.waitForFunction((n) => window.__tw.lat.length > n, before);
    await page.waitForTimeout(30);
    return page.evaluate(([w, t]) => window.__tw.lat.filter(([x, y]) => x === w && y === t).at(-1)[2], [what, type]);
  };

  // The first opening reads the whole history, before the background read would have.
  let t0 = await now();
  await page.click('a.nav[data-v=history]');
  await page.waitForSelector('#main table.history', { timeout: 120000 });
  let t1 = await now();
  console.log(`first opening, history read          ${fmt(t1 - t0)} ms (longest task ${fmt(await taskMax(t0, t1))} ms)`);

  const open = [];
  for (let i = 0; i < runs; i++) {
    await page.click('a.nav[data-v=reports]');
    await page.waitForSelector('#main #report');
    open.push(await measured('open', 'click', () => page.click('a.nav[data-v=history]')));
  }
  // Each filter goes through its first choices and back to all.
  const filter = [];
  const choices = {};
  for (const sel of ['#hvUser', '#hvKind', '#hvAct']) {
    const values = await page.locator(`${sel} option`).evaluateAll((os) => os.map((o) => o.value));
    choices[sel] = [...values.slice(1, 4), ''];
  }
  for (let i = 0; i < runs; i++) {
    for (const [sel, vals] of Object.entries(choices)) {
      filter.push(await measured('filter', 'change', () => page.selectOption(sel, vals[i % vals.length])));
    }
  }
  await page.click('[data-act=hvTab][data-k=closed]');
  await page.click('[data-act=hvTab][data-k=all]');
  const keys = [];
  for (const word of ['invoice inv-12', 'rent', 'diego', '555-09']) {
    await page.fill('#hvQ', '');
    await page.click('#hvQ');
    for (const ch of word) keys.push(await measured('key', 'input', () => page.keyboard.type(ch)));
  }
  await page.fill('#hvQ', '');

  line('Audit Trail opened again', open, GOAL.action);
  line('a filter changed', filter, GOAL.action);
  line('a key typed in the search', keys, GOAL.action);

  t0 = await now();
  await page.click('[data-act=hvVerify]');
  await page.waitForSelector('.hvcheck:not(:has(progress))', { timeout: 60000 });
  t1 = await now();
  const said = await page.textContent('.hvcheck');
  console.log(`Verify history                       ${fmt(t1 - t0)} ms (longest task ${fmt(await taskMax(t0, t1))} ms, ` +
    `goal ${GOAL.verify}): ${said.trim()}`);

  const sha = readFileSync(join(root, 'web', 'src', 'core', 'sha256.js'), 'utf8').replace('export function', 'function');
  const hashMs = await page.evaluate(`(() => { ${sha}
    const bytes = new Uint8Array(60e6);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
    const t = performance.now();
    sha256Hex(bytes);
    return performance.now() - t; })()`);
  console.log(`SHA-256 of 60 MB in the page         ${fmt(hashMs)} ms (goal under ${GOAL.hash})`);
} finally {
  await browser.close();
  await host.stop();
}
