#!/usr/bin/env node
// Page benchmark on a large book: starts the real host with the book, drives Chromium and prints
// p50/p95/max in milliseconds for start-up and for the owner's everyday clicks and keys. Every
// figure is taken inside the page: from the input event's time stamp until the frame after the
// handler has painted (requestAnimationFrame, then a MessageChannel message). The Event Timing
// API's duration for the same event is shown beside it as a cross-check (it reports 16 ms and up,
// in 8 ms steps). Views and reports are found in the page, so new ones are measured as they appear.
// The start is also measured with nothing attached to the page while it loads (unwatchedBrowser),
// as an owner has it. The bank group reads checking.ofx, the statement tools/gen-book.mjs writes
// beside the book, and imports it into the checking account; the recon group reconciles the month
// of the checking account after the last one the book has reconciled.
//
// The docs group opens estimates and credit memos and their forms, takes returns at the register,
// and prints the statements of every customer with a balance.
//
//   node tools/bench-page.mjs [--book file] [--runs N] [--only start,views,reports,projects,pos,rush,pay,search,bank,recon,docs] [--raw yes]
// --raw yes adds each measure's figures in the order they were taken, to tell a steady cost from
// a single stall.
// Run tools/build.sh first; a missing book is generated with tools/gen-book.mjs.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_ARGS, launchBrowser, startHost } from '../web/e2e/harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const GROUPS = ['start', 'views', 'reports', 'projects', 'pos', 'rush', 'pay', 'search', 'bank', 'recon', 'docs'];
// A change to the books (a sale, a payment) must paint, and let the next click in, sooner than a
// view: the counter's queue waits on it. The start's stretch goal is 1,000 ms. A statement of a
// quarter's lines is read and matched within a second and accepted within half of one, and no
// single task of that import holds the page longer than 200 ms. The parts of a total ('part') are
// shown without a goal of their own. A tick while reconciling repaints the difference within one
// frame; finishing a reconciliation, which keeps every record it cleared, within 200 ms. The
// statements of every customer with a balance are ready to print within two seconds.
const GOAL = {
  start: 1200, action: 100, change: 50, rush: 2000, import: 1000, accept: 500, longest: 200, tick: 16, finish: 200, statements: 2000,
};
// Measures that time no single event, so the Event Timing column stays empty for them.
const NO_EVENT = new Set(['start', 'ready', 'import', 'accept', 'longest', 'statements']);

function parseArgs(argv) {
  const o = { book: join(root, 'build', 'bench', 'books.json'), runs: 10, only: GROUPS.join(','), raw: 'no' };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i].replace(/^--/, '');
    const v = argv[++i];
    if (!(k in o) || v === undefined) throw new Error(`usage: bench-page.mjs [--book file] [--runs N] [--only ${GROUPS.join(',')}] [--raw yes]`);
    o[k] = k === 'runs' ? Number(v) : k === 'book' ? resolve(v) : v;
  }
  if (!(Number.isInteger(o.runs) && o.runs > 0)) throw new Error('--runs must be a whole number above 0');
  o.only = new Set(o.only.split(','));
  for (const g of o.only) if (!GROUPS.includes(g)) throw new Error(`unknown group ${g} (${GROUPS.join(', ')})`);
  return o;
}

// Runs in the page before its own script: the start-up mark and the per-event meter.
function pageMeter() {
  const afterPaint = (fn) => requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = fn;
    ch.port2.postMessage(0);
  });
  const tw = { events: [], saving: 0 };
  window.__tw = tw;
  // Counts the saves in flight, so the next measurement waits for the last one to land.
  const fetch0 = window.fetch;
  window.fetch = (url, init) => {
    if (!String(url).endsWith('/api/save')) return fetch0(url, init);
    tw.saving++;
    return fetch0(url, init).finally(() => { tw.saving--; });
  };
  // The page uploads its saves from a worker, which answers each upload (a message with an id)
  // once; the books handed over at start get no answer.
  const post0 = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (...args) {
    const id = args[0]?.id;
    if (id) {
      tw.saving++;
      const done = (e) => {
        if (e.data?.id !== id) return;
        tw.saving--;
        this.removeEventListener('message', done);
      };
      this.addEventListener('message', done);
    }
    return post0.apply(this, args);
  };
  // Start: navigation start until the frame after the first view's markup is in #main (for a
  // large book, the first screen kept with the host, drawn while the books arrive); ready: until
  // the frame after the whole books are in and drawn (the page no longer marked as opening).
  let first = false;
  const mo = new MutationObserver(() => {
    const main = document.getElementById('main');
    if (!main || !main.childElementCount) return;
    if (!first) {
      first = true;
      const view = document.querySelector('a.nav.on')?.dataset.v || '(none)';
      afterPaint(() => { tw.start = { ms: performance.now(), view }; });
    }
    if (document.body.classList.contains('opening')) return;
    mo.disconnect();
    afterPaint(() => { tw.ready = { ms: performance.now() }; });
  });
  mo.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tw.events.push({ name: e.name, start: e.startTime, duration: e.duration });
    }).observe({ type: 'event', buffered: true, durationThreshold: 16 });
  } catch { /* no Event Timing: the cross-check column stays empty */ }
  tw.long = [];
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tw.long.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask' });
  } catch { /* no Long Tasks API */ }
  /** The longest task that started after time t (0 when none): how long a click then would wait. */
  tw.longestAfter = (t) => Math.max(0, ...tw.long.filter((e) => e.start >= t).map((e) => e.duration));
  /** The longest task that ran (in part) between times t0 and t1 (0 when none). */
  tw.longestBetween = (t0, t1) => Math.max(0, ...tw.long.filter((e) => e.start < t1 && e.start + e.duration > t0).map((e) => e.duration));
  // The next event of this type, measured from its time stamp to after the next paint.
  tw.arm = (type) => {
    tw.pending = new Promise((resolve) => {
      addEventListener(type, (ev) => {
        const t0 = ev.timeStamp;
        afterPaint(() => resolve({ t0, ms: performance.now() - t0, painted: performance.now() }));
      }, { capture: true, once: true });
    });
  };
  // The next event of this type, measured until the frame after done() first holds: work that goes
  // on after the handler (a file read, a request to the host) is waited for.
  const armUntilDone = (type, done) => {
    tw.pending = new Promise((resolve) => {
      addEventListener(type, (ev) => {
        const t0 = ev.timeStamp;
        const finish = () => afterPaint(() => resolve({ t0, ms: performance.now() - t0, painted: performance.now() }));
        if (done()) return finish();
        const mo = new MutationObserver(() => {
          if (!done()) return;
          mo.disconnect();
          finish();
        });
        mo.observe(document, { childList: true, subtree: true, characterData: true });
      }, { capture: true, once: true });
    });
  };
  // Until the element at `sel` is in the page with `text` in it.
  tw.armUntil = (type, sel, text = '') => armUntilDone(type, () => document.querySelector(sel)?.textContent.includes(text));
  // Until the text of the element at `sel` is no longer what it is now.
  tw.armUntilChanged = (type, sel) => {
    const was = document.querySelector(sel)?.textContent;
    armUntilDone(type, () => document.querySelector(sel)?.textContent !== was);
  };
  tw.result = async () => {
    const r = await tw.pending;
    // Event Timing entries arrive a little after the paint they describe.
    await new Promise((res) => setTimeout(res, 50));
    const et = tw.events.find((e) => Math.abs(e.start - r.t0) < 1);
    return { t0: r.t0, ms: r.ms, et: et ? et.duration : null, painted: r.painted };
  };
}

const opts = parseArgs(process.argv.slice(2));
if (!existsSync(opts.book)) {
  console.error(`${opts.book} is missing: generating it`);
  const r = spawnSync(process.execPath, [join(root, 'tools', 'gen-book.mjs'), '--out', opts.book], { stdio: 'inherit' });
  if (r.status !== 0) process.exit(1);
}

const results = new Map(); // label → { kind, samples: [{ ms, et }] }
function record(label, kind, s) {
  if (!results.has(label)) results.set(label, { kind, samples: [] });
  results.get(label).samples.push(s);
}

// The history of changes the generator wrote beside the book goes with it, as an owner has both.
const historyFile = join(dirname(opts.book), 'history.jsonl');
const host = await startHost({
  rawBooks: readFileSync(opts.book, 'utf8'),
  files: existsSync(historyFile) ? { 'history.jsonl': readFileSync(historyFile, 'utf8') } : {},
});
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1360, height: 880 } });
await context.addInitScript(pageMeter);

async function openPage() {
  const page = await context.newPage();
  page.setDefaultTimeout(180000);
  page.on('dialog', (d) => d.accept());
  page.on('pageerror', (e) => console.error('page error:', e.message));
  page.on('crash', () => console.error('page crashed'));
  await page.goto(host.url);
  await page.waitForFunction(() => window.__tw.ready, null, { polling: 50 });
  return page;
}

// Waits until the host holds a first screen for the books as they stand.
async function untilFirstScreenKept(page) {
  const kept = async () => {
    const r = await fetch(`${host.address}api/first-screen`, { headers: { 'X-TW': '1', 'X-TW-Key': host.key } });
    await r.arrayBuffer();
    return r.ok;
  };
  for (let t = Date.now(); !(await kept()); await page.waitForTimeout(100)) {
    if (Date.now() - t > 30000) throw new Error('the page never kept its first screen');
  }
}

// Lets the page finish what a click left behind (the deferred save and its request) so the
// next measurement starts from a quiet page.
async function settle(page) {
  await page.waitForTimeout(150);
  await page.waitForFunction(() => !window.__tw.saving, null, { polling: 50 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** Measures one input under `label`: arms the meter for the event type, performs the input,
 *  records the figure. A function label is called once the input's result is on screen. With
 *  `blocked` (a change to the books), holds it to the goal for changes and also records the
 *  longest task the page ran after that paint (the deferred save): a click made then waits that long. */
async function measure(page, label, type, act, blocked = false) {
  await page.evaluate((t) => window.__tw.arm(t), type);
  await act();
  const r = await page.evaluate(() => window.__tw.result());
  const name = typeof label === 'function' ? await label() : label;
  record(name, blocked ? 'change' : 'action', r);
  await settle(page);
  if (blocked) {
    const ms = await page.evaluate((t) => window.__tw.longestAfter(t), r.painted);
    record(`${name} · longest task after`, 'change', { ms, et: null });
  }
}

const navTo = async (page, v) => { await page.click(`a.nav[data-v="${v}"]`); await settle(page); };
const present = (page, sel) => page.locator(sel).count().then((n) => n > 0);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The start as an owner has it, with nothing attached to the page while it loads. Driven through
// DevTools, Chromium records the script stack of every request, and the page's first request from
// its main script then costs it 70-100 ms of working out source positions for the whole script,
// which a start without DevTools never pays. So a second Chromium opens each page through its
// list of tabs (/json/new, which attaches nothing), the page is attached to only once it has drawn
// (its title names the company from then on), and the figure is the browser's own paint timing:
// the first contentful paint, as nothing is drawn before the first view.
async function unwatchedBrowser() {
  const dir = mkdtempSync(join(tmpdir(), 'tw-bench-'));
  const proc = spawn(CHROMIUM, [...CHROMIUM_ARGS, '--headless=new', '--remote-debugging-port=0', `--user-data-dir=${dir}`,
    '--window-size=1360,880', 'about:blank'], { stdio: 'ignore', detached: true });
  let port = '';
  for (const t = Date.now(); !port; await sleep(50)) {
    if (Date.now() - t > 30000) throw new Error('Chromium did not start');
    try { port = readFileSync(join(dir, 'DevToolsActivePort'), 'utf8').split('\n')[0]; } catch { /* not yet */ }
  }
  const list = async (path, method = 'GET') => (await fetch(`http://127.0.0.1:${port}/json/${path}`, { method })).json();
  // Measures one start; the tab is closed afterwards.
  async function start() {
    const { id } = await list(`new?${encodeURIComponent(host.url)}`, 'PUT');
    // Books without a company name keep the page's own title: attached to after 20 s regardless.
    const drawn = async () => (await list('list')).some((p) => p.id === id && p.title.endsWith(' — Tillwright'));
    for (const t = Date.now(); Date.now() - t < 20000 && !(await drawn()); await sleep(50));
    await sleep(1000);
    const cdp = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    try {
      const page = cdp.contexts()[0].pages().find((p) => p.url().startsWith(host.address));
      await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length, null, { timeout: 180000 });
      return await page.evaluate(() => ({
        ms: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
        view: document.querySelector('a.nav.on')?.dataset.v || '(none)',
      }));
    } finally {
      await cdp.close();
      await list(`close/${id}`).catch(() => {});
    }
  }
  async function stop() {
    // The browser and the processes it started, which write to its folder until they end.
    const exited = new Promise((r) => proc.once('exit', r));
    process.kill(-proc.pid);
    await exited;
    rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
  return { start, stop };
}

// The page's JavaScript heap once start-up is over and garbage is collected, in MB.
const heapMB = [];
async function benchStart() {
  // The first opening of books the host holds no first screen for; the page keeps one once it has
  // been left alone a moment after reading them.
  const cold = await openPage();
  const c = await cold.evaluate(() => window.__tw);
  record(`start, no first screen kept → first paint (${c.start.view})`, 'start', { ms: c.start.ms, et: null });
  await untilFirstScreenKept(cold);
  await cold.close();
  for (let i = 0; i < opts.runs; i++) {
    const page = await openPage();
    const s = await page.evaluate(() => window.__tw);
    record(`start → first paint (${s.start.view})`, 'start', { ms: s.start.ms, et: null });
    record('start → whole books in and drawn', 'ready', { ms: s.ready.ms, et: null });
    await settle(page);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    heapMB.push((await cdp.send('Runtime.getHeapUsage')).usedSize / 1048576);
    await cdp.detach();
    await page.close();
  }
  const unwatched = await unwatchedBrowser();
  try {
    await sleep(2000); // the browser's own start-up settles first
    for (let i = 0; i < opts.runs; i++) {
      const s = await unwatched.start();
      record(`start → first paint (${s.view}), nothing attached`, 'start', { ms: s.ms, et: null });
    }
  } finally {
    await unwatched.stop();
  }
}

async function benchViews(page) {
  const views = await page.$$eval('a.nav[data-v]', (as) => as.map((a) => [a.dataset.v, a.textContent.replace(/\d+$/, '').trim()]));
  for (let i = 0; i < opts.runs; i++) {
    for (const [v, label] of views) {
      await measure(page, `open view: ${label}`, 'click', () => page.click(`a.nav[data-v="${v}"]`));
    }
  }
}

async function benchReports(page) {
  if (!(await present(page, 'a.nav[data-v="reports"]'))) return;
  await navTo(page, 'reports');
  const reports = await page.$$eval('[data-act="repPick"]', (els) => els.map((e) => [e.dataset.k, e.textContent.trim()]));
  const chip = (k) => `[data-act="repPick"][data-k="${k}"]`;
  const preset = (k) => `[data-act="repPreset"][data-k="${k}"]`;
  for (let i = 0; i < opts.runs; i++) {
    for (const [k, name] of reports) {
      if (await present(page, preset('year'))) { await page.click(preset('year')); await settle(page); }
      // Picking a report again draws it again; pick another first when it is already shown.
      if (await page.locator(`${chip(k)}.on`).count()) {
        await page.click(chip(reports.find(([x]) => x !== k)[0]));
        await settle(page);
      }
      // Reports with a period open under "This year"; the as-of ones and the valuation have no presets.
      const withPresets = () => present(page, preset('all'));
      await measure(page, async () => `report: ${name}${(await withPresets()) ? ' · This year' : ''}`, 'click',
        () => page.click(chip(k)));
      if (await withPresets()) {
        await measure(page, `report: ${name} · All time`, 'click', () => page.click(preset('all')));
      }
    }
  }
}

async function benchPos(page) {
  for (let i = 0; i < opts.runs; i++) {
    await navTo(page, 'pos');
    // A service never runs short of stock, so no "sell anyway?" question interrupts the sale.
    await page.click('#posTiles .tile.service >> nth=0');
    await settle(page);
    await measure(page, 'point of sale: charge now — paid in full', 'click', () => page.click('[data-act="saveCart"][data-paid]'), true);
    await page.keyboard.press('Escape');
    await settle(page);
  }
}

// Twenty sales rung up as fast as the clicks come: from the first click to the frame after the
// last receipt is on screen, the queue at a busy counter. The clicks are made inside the page, each
// once the screen shows what the one before did, so the figure is the page's own and not the
// browser driver's (which takes longer per click than the page does).
async function benchRush(page) {
  for (let i = 0; i < Math.max(1, Math.ceil(opts.runs / 5)); i++) {
    await navTo(page, 'pos');
    const ms = await page.evaluate(async () => {
      const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const click = async (sel) => {
        const el = document.querySelector(sel);
        if (!el) throw new Error(`nothing to click at ${sel}`);
        el.click();
        await painted();
      };
      const t0 = performance.now();
      for (let n = 0; n < 20; n++) {
        if (n) await click('a.nav[data-v="pos"]');
        await click('#posTiles .tile.service');
        await click('[data-act="saveCart"][data-paid]');
        if (!document.querySelector('#modal .dialog')) throw new Error('no receipt after a sale');
        if (n < 19) await click('#modal [data-act="closeModal"]');
      }
      return performance.now() - t0;
    });
    record('twenty sales back to back: first click → last receipt', 'rush', { ms, et: null });
    await page.keyboard.press('Escape');
    await settle(page);
  }
}

// A project's page opened from the list, the list of every project, the time list over all time
// and the board filtered to one project.
async function benchProjects(page) {
  if (!(await present(page, 'a.nav[data-v="projects"]'))) return;
  for (let i = 0; i < opts.runs; i++) {
    await navTo(page, 'projects');
    await measure(page, 'project page: open from the list', 'click', () => page.click('#main [data-act="go"][data-v="project"] >> nth=0'));
    await measure(page, 'project page: open board', 'click', () => page.click('#main [data-v="tasks"][data-id]'));
    await navTo(page, 'projects');
    await measure(page, 'projects: All chip', 'click', () => page.click('[data-act="pjFilter"][data-k="All"]'));
    await page.click('[data-act="pjFilter"][data-k="Active"]');
    await navTo(page, 'time');
    await measure(page, 'time tracking: All time chip', 'click', () => page.click('[data-act="tmRange"][data-k="all"]'));
    await page.click('[data-act="tmRange"][data-k="week"]');
    await navTo(page, 'tasks');
    await page.click('[data-act="tbProj"][data-k=""]');
    await settle(page);
  }
}

async function benchPay(page) {
  await navTo(page, 'invoices');
  await page.click('[data-act="invFilter"][data-k="Unpaid"]');
  await settle(page);
  for (let i = 0; i < opts.runs; i++) {
    await measure(page, 'payment: open the dialog', 'click', () => page.click('#main [data-act="payForm"] >> nth=0'));
    await measure(page, 'payment: save', 'click', () => page.click('#fm button[type=submit]'), true);
  }
  await page.click('[data-act="invFilter"][data-k="All"]');
  await settle(page);
}

async function benchSearch(page) {
  await navTo(page, 'invoices');
  const keys = '2ae9r1n5o7';
  for (let i = 0; i < opts.runs; i++) {
    await page.fill('#invQ', '');
    await settle(page);
    await page.focus('#invQ');
    await measure(page, 'invoice search: type one character', 'keydown', () => page.keyboard.type(keys[i % keys.length]));
  }
  await page.fill('#invQ', '');
  await settle(page);
}

// The checking account's register (the Banking view opens on it, the largest of the registers):
// opened from another view, searched, and cut to a period by its date boxes. Then the bank's
// statement of it imported whole, as the owner does it: the file chosen on the register, the link
// step's Continue, every ticked line of the review grid accepted. Each import is undone afterwards
// (the register's "Undo this import"), so every run reads, matches and records the same lines
// into the same books.
async function benchBank(page) {
  if (!(await present(page, 'a.nav[data-v="banking"]'))) return;
  const statement = join(dirname(opts.book), 'checking.ofx');
  if (!existsSync(statement)) throw new Error(`${statement} is missing: run node tools/gen-book.mjs --out ${opts.book}`);
  for (let i = 0; i < opts.runs; i++) {
    await navTo(page, 'help');
    await measure(page, 'banking: open the checking register', 'click', () => page.click('#nav a.nav[data-v=banking]'));
  }
  const shown = await page.textContent('#bankReg h2');
  if (!/Checking/.test(shown)) throw new Error(`the Banking view opened on ${shown}, not the checking account`);
  const keys = '2ae9r1n5o7';
  for (let i = 0; i < opts.runs; i++) {
    await page.fill('#regQ', '');
    await settle(page);
    await page.focus('#regQ');
    await measure(page, 'banking: register search, type one character', 'input', () => page.keyboard.type(keys[i % keys.length]));
  }
  await page.fill('#regQ', '');
  await settle(page);
  const daysAgo = (n) => new Date(Date.now() - n * 864e5).toISOString().slice(0, 10);
  for (let i = 0; i < opts.runs; i++) {
    await measure(page, 'banking: register From date set', 'change', () => page.fill('#regFrom', daysAgo(400 - 30 * i)));
    await measure(page, 'banking: register To date set', 'change', () => page.fill('#regTo', daysAgo(100 - 10 * i)));
    for (const box of ['#regFrom', '#regTo']) {
      await page.fill(box, '');
      await settle(page);
    }
  }
  // The import is the heaviest work measured here: at most three runs.
  for (let i = 0; i < Math.min(3, opts.runs); i++) {
    await navTo(page, 'banking');
    const read = await timed(page, ['change', '[data-act=bankMatch]'], () => page.setInputFiles('#bankFile', statement));
    const matched = await timed(page, ['click', 'table.review'], () => page.click('[data-act=bankMatch]'));
    record('statement: file chosen → link step (read)', 'part', read);
    record('statement: Continue → review grid (match)', 'part', matched);
    record('statement: read and match, together', 'import', { ms: read.ms + matched.ms, et: null });
    const accept = (await page.textContent('#bankAccept')).trim();
    if (!i) console.error(`statement review: ${(await page.textContent('#main .card .row .mut')).trim()}; ${accept}`);
    const accepted = await timed(page, ['click', '#toast', 'Imported'], () => page.click('#bankAccept'));
    record(`statement: ${accept} → imported`, 'accept', { ms: accepted.ms, et: null });
    const longest = await page.evaluate(([t0, t1]) => window.__tw.longestBetween(t0, t1), [read.t0, accepted.painted]);
    record('statement: longest task, file chosen → imported', 'longest', { ms: longest, et: null });
    await settle(page);
    record('statement: accepted · longest task after', 'part',
      { ms: await page.evaluate((t) => window.__tw.longestAfter(t), accepted.painted), et: null });
    // Timed without a goal, the confirmation (accepted by the page's dialog handler) included.
    record('statement: undo the import (with its confirmation)', 'part',
      await timed(page, ['click', '#toast', 'Import undone'], () => page.click('[data-act=bankUndo]')));
    await settle(page);
    if (await present(page, '[data-act=bankUndo]')) throw new Error('the import was not undone');
  }
}

// Runs `act` with the page's meter armed to stop at the paint that shows `until` ([event type,
// selector, text]; with `changed`, the selector's text changing) and gives the meter's result.
async function timed(page, until, act, changed = false) {
  await page.evaluate(([u, c]) => (c ? window.__tw.armUntilChanged(...u) : window.__tw.armUntil(...u)), [until, changed]);
  await act();
  return page.evaluate(() => window.__tw.result());
}

// The month after the checking account's last reconciliation in the book: { end, ending }, the
// ending balance being what every record up to the end makes, so the difference comes to zero
// once all are ticked.
function nextReconMonth(book) {
  const last = (book.recons || []).filter((r) => r.acct === '1000').map((r) => r.end).sort().at(-1);
  if (!last) throw new Error('the book has no reconciliation of checking: run node tools/gen-book.mjs again');
  const [y, m] = last.split('-').map(Number);
  const end = new Date(Date.UTC(y, m + 1, 0)).toISOString().slice(0, 10);
  let cents = 0;
  for (const e of book.journal) {
    if (e.date > end) continue;
    for (const l of e.lines) if (l.a === '1000') cents += Math.round(l.d * 100) - Math.round(l.c * 100);
  }
  return { end, ending: (cents / 100).toFixed(2) };
}

// The checking account's next month reconciled, as the owner does it: Reconcile on the register,
// the statement's end date and ending balance entered and begun, records ticked one at a time,
// the rest ticked with "Tick all" and finished; then a past reconciliation's report opened from
// the register. The finished one is undone afterwards (the register's "Undo last reconciliation",
// its confirmation accepted), so every run reconciles the same records.
async function benchRecon(page, book) {
  if (!(await present(page, 'a.nav[data-v="banking"]'))) return;
  const { end, ending } = nextReconMonth(book);
  const ticks = Math.max(4, Math.ceil(20 / opts.runs));
  for (let i = 0; i < opts.runs; i++) {
    await navTo(page, 'banking');
    await measure(page, 'reconcile: Reconcile → begin form', 'click', () => page.click('#main [data-act=reconBegin]'));
    await page.fill('#rcEnd', end);
    await page.fill('#rcEnding', ending);
    await settle(page);
    record('reconcile: Start reconciling → work screen', 'action',
      await timed(page, ['click', '#rcDiff'], () => page.click('#reconF button.primary')));
    await settle(page);
    if (!i) console.error(`reconcile: ${end}, ${await page.locator('[data-tick]').count()} records to tick`);
    for (let k = 0; k < ticks; k++) {
      record('reconcile: a tick → difference repainted', 'tick',
        await timed(page, ['click', '#rcDiff'], () => page.click(`[data-tick] >> nth=${k * 7}`), true));
      await settle(page);
    }
    for (const side of ['1', '-1']) {
      await page.check(`[data-tickall="${side}"]`);
      await settle(page);
    }
    const diff = (await page.textContent('#rcDiff')).trim();
    if (diff !== '$0.00') throw new Error(`everything ticked leaves a difference of ${diff}`);
    const report = ['click', '#main h1', 'Reconciliation report'];
    record('reconcile: Finish → report', 'finish', await timed(page, report, () => page.click('[data-act=reconFinish]')));
    await settle(page);
    await page.click('#main [data-act=go][data-v=banking]');
    await settle(page);
    record('reconcile: a past reconciliation’s report opened', 'action',
      await timed(page, report, () => page.click('#main [data-act=go][data-v=reconReport] >> nth=1')));
    await settle(page);
    await page.click('#main [data-act=go][data-v=banking]');
    await settle(page);
    record('reconcile: undo the last (with its confirmation)', 'part',
      await timed(page, ['click', '#toast', 'undone'], () => page.click('[data-act=reconUndo]')));
    await settle(page);
  }
}

// Estimates, credit memos and statements as the owner reaches them: one opened from its list, the
// forms that write them, and every customer's statement printed in one run (the browser's print
// dialog stubbed: the run is timed until the documents are handed to it).
async function benchDocs(page) {
  if (!(await present(page, 'a.nav[data-v="estimates"]'))) return;
  const close = async () => { await page.keyboard.press('Escape'); await settle(page); };
  for (let i = 0; i < opts.runs; i++) {
    await navTo(page, 'estimates');
    await measure(page, 'estimates: open one', 'click', () => page.click(`#main [data-act=showEstimate] >> nth=${i}`));
    if (await present(page, '#modal [data-act=estInvoiceForm]')) {
      await measure(page, 'estimates: Make invoice → form', 'click', () => page.click('#modal [data-act=estInvoiceForm]'));
    }
    await close();
    await measure(page, 'estimates: + New estimate → editor', 'click', () => page.click('#main [data-act=estNew]'));
    await navTo(page, 'credits');
    await measure(page, 'credits: + New credit memo → form', 'click', () => page.click('#main [data-act=creditForm]'));
    await close();
    await page.click('#main [data-act=creditFilter][data-k=Open]');
    await settle(page);
    // The book holds only a few memos with credit left: they are taken in turn.
    const memo = i % (await page.locator('#main [data-act=showCredit]').count());
    await measure(page, 'credits: open one with credit left', 'click', () => page.click(`#main [data-act=showCredit] >> nth=${memo}`));
    for (const [act, label] of [['creditApply', 'Apply to invoices'], ['creditRefund', 'Refund']]) {
      if (!(await present(page, `#modal [data-act=${act}]`))) continue;
      await measure(page, `credits: ${label} → form`, 'click', () => page.click(`#modal [data-act=${act}]`));
      await close();
      await page.click(`#main [data-act=showCredit] >> nth=${memo}`);
      await settle(page);
    }
    await close();
  }
  // Returns at the register: the sale found among the newest, one of its first line brought back,
  // timed from the click on "Make the return" to the refund receipt on screen.
  for (let i = 0; i < opts.runs; i++) {
    await navTo(page, 'pos');
    await measure(page, 'return: Return → find the sale', 'click', () => page.click('#main [data-act=findReturn]'));
    await measure(page, 'return: a sale chosen → return form', 'click', () => page.click(`#retFound [data-act=returnForm] >> nth=${i % 20}`));
    await page.fill('#retF [data-q] >> nth=0', '1');
    await settle(page);
    const r = await timed(page, ['click', '#modal .doc-title', 'REFUND RECEIPT'], () => page.click('#retF button[type=submit]'));
    record('return: Make the return → refund receipt', 'change', r);
    await settle(page);
    // The save and the redraw behind the receipt, put off until it has painted: a click then waits this long.
    record('return: Make the return · longest task after', 'change',
      { ms: await page.evaluate((t) => window.__tw.longestAfter(t), r.painted), et: null });
    await close();
  }
  await page.evaluate(() => { window.print = () => { document.body.dataset.printed = String(Number(document.body.dataset.printed || 0) + 1); }; });
  for (let i = 0; i < Math.min(3, opts.runs); i++) {
    await navTo(page, 'statements');
    const n = (await page.textContent('#stmCount')).trim();
    record(`statements: Print / Save PDF for all (${n}) → handed to print`, 'statements',
      await timed(page, ['click', `body[data-printed="${i + 1}"]`], () => page.click('#main [data-act=stmPrint]')));
    await settle(page);
  }
}

function pct(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function report() {
  const f = (x) => (x == null ? '' : x.toFixed(0));
  const rows = [];
  for (const [label, { kind, samples }] of results) {
    const ms = samples.map((s) => s.ms).sort((a, b) => a - b);
    const et = samples.map((s) => s.et).filter((x) => x != null).sort((a, b) => a - b);
    const goal = GOAL[kind];
    const p95 = pct(ms, 95);
    rows.push([label, String(ms.length), f(pct(ms, 50)), f(p95), f(ms[ms.length - 1]),
      NO_EVENT.has(kind) || label.endsWith(' after') ? '' : et.length ? `${f(pct(et, 95))}${et.length < ms.length ? ` (${et.length})` : ''}` : '<16', goal ? `< ${goal}` : '', !goal ? '' : p95 < goal ? 'ok' : 'MISS']);
  }
  const head = ['measure', 'n', 'p50', 'p95', 'max', 'ET p95', 'goal', ''];
  const w = head.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(w[i]) : c.padStart(w[i]))).join('  ').trimEnd();
  console.log(line(head));
  console.log(w.map((n) => '-'.repeat(n)).join('  '));
  for (const r of rows) console.log(line(r));
  if (opts.raw === 'yes') {
    console.log('\nfigures in the order taken:');
    for (const [label, { samples }] of results) console.log(`${label}: ${samples.map((s) => s.ms.toFixed(0)).join(' ')}`);
  }
  const misses = rows.filter((r) => r[7] === 'MISS').length;
  console.log(`\n${misses} of ${rows.length} measures miss their goal (start < ${GOAL.start} ms, views and reports < ${GOAL.action} ms, sales and payments < ${GOAL.change} ms, ` +
    `a statement read and matched < ${GOAL.import} ms and accepted < ${GOAL.accept} ms with no task over ${GOAL.longest} ms, ` +
    `a reconciliation's tick < ${GOAL.tick} ms and its finish < ${GOAL.finish} ms, statements for all < ${GOAL.statements} ms, at p95).`);
}

try {
  const book = JSON.parse(readFileSync(opts.book, 'utf8'));
  console.log(`book ${opts.book}: ${(statSync(opts.book).size / 1048576).toFixed(1)} MB, ` +
    `${book.journal.length} journal entries, ${book.invoices.length} invoices`);
  console.log(`runs ${opts.runs}; ${cpus().length} cores, load ${loadavg().map((x) => x.toFixed(1)).join(' ')}; ` +
    'times in ms, from the input event to the frame after its handler painted\n');
  if (opts.only.has('start')) await benchStart();
  const page = await openPage();
  await settle(page);
  // A page that has just read a large book keeps its first screen with the host a moment later:
  // measured from then on, the clicks are not timed against that one-off work.
  await untilFirstScreenKept(page);
  const groups = {
    views: benchViews, reports: benchReports, projects: benchProjects, search: benchSearch, pay: benchPay, pos: benchPos, rush: benchRush,
    bank: benchBank, recon: benchRecon, docs: benchDocs,
  };
  for (const [g, fn] of Object.entries(groups)) {
    if (!opts.only.has(g)) continue;
    const t = Date.now();
    await fn(page, book);
    console.error(`${g} done in ${((Date.now() - t) / 1000).toFixed(0)} s`);
  }
  report();
  if (heapMB.length) {
    const file = statSync(opts.book).size / 1048576;
    const mb = heapMB.sort((a, b) => a - b);
    console.log(`page memory after start (JS heap, after garbage collection): p50 ${pct(mb, 50).toFixed(0)} MB, ` +
      `max ${mb[mb.length - 1].toFixed(0)} MB; the file is ${file.toFixed(1)} MB (${(mb[mb.length - 1] / file).toFixed(1)}×, goal under 4×)`);
  }
} finally {
  await browser.close();
  await host.stop();
}
