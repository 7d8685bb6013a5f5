// Shared set-up for the browser tests: a private copy of the real host on a port of its own with a
// temporary data folder, and Debian's Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const hostBinary = join(root, 'build', 'native', 'tillwright');
export const builtPage = join(root, 'build', 'web', 'index.html');

export const CHROMIUM = '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A port well away from the product's own range, so tests never hand over to a real instance
// or to each other.
const randomPort = () => 20000 + Math.floor(Math.random() * 30000);

// Starts the host in a folder of its own (binary copy + config.json), with TW_DATA_DIR set to a
// temporary base and no window. books, when given, is written as books.json first, settings as
// settings.json, and files ({ name: text }) into the data folder beside them. Resolves once the
// host has printed its address: `url` is the window's (the session key in its fragment), `address`
// the bare one, `key` the session key.
export async function startHost({ books, rawBooks, settings, files = {}, port = randomPort(), env = {} } = {}) {
  if (!existsSync(hostBinary)) throw new Error(`${hostBinary} is missing: run tools/build.sh first`);
  const base = mkdtempSync(join(tmpdir(), 'tw-e2e-'));
  const binDir = join(base, 'bin');
  mkdirSync(binDir);
  const exe = join(binDir, 'tillwright');
  copyFileSync(hostBinary, exe);
  writeFileSync(join(binDir, 'config.json'), JSON.stringify({ port }));
  const dataDir = join(base, 'data', 'Tillwright');
  mkdirSync(dataDir, { recursive: true });
  if (books !== undefined) writeFileSync(join(dataDir, 'books.json'), JSON.stringify(books));
  if (rawBooks !== undefined) writeFileSync(join(dataDir, 'books.json'), rawBooks);
  if (settings !== undefined) writeFileSync(join(dataDir, 'settings.json'), JSON.stringify(settings));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dataDir, name), text);

  const proc = spawn(exe, [], {
    env: { ...process.env, TW_DATA_DIR: join(base, 'data'), TW_NO_WINDOW: '1', DISPLAY: '', WAYLAND_DISPLAY: '', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  const [address, key] = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`host did not start: ${out}`)), 10000);
    const onData = (chunk) => {
      out += chunk;
      const m = out.match(/running at (http:\/\/127\.0\.0\.1:\d+\/)#k=([0-9a-f]+)\n/);
      if (m) { clearTimeout(timer); resolve([m[1], m[2]]); }
    };
    proc.stdout.on('data', onData);
    proc.stderr.on('data', (c) => { out += c; });
    proc.on('exit', (code) => { clearTimeout(timer); reject(new Error(`host exited (${code}): ${out}`)); });
  });
  proc.removeAllListeners('exit');

  const booksPath = join(dataDir, 'books.json');
  return {
    url: `${address}#k=${key}`, address, key, base, dataDir, booksPath, proc,
    readBooks: () => JSON.parse(readFileSync(booksPath, 'utf8')),
    readLog: () => {
      const p = join(dataDir, 'logs', 'tillwright.log');
      return existsSync(p) ? readFileSync(p, 'utf8') : '';
    },
    // Stops the host; keep: true leaves the data folder for inspection after the stop.
    async stop({ keep = false } = {}) {
      if (proc.exitCode === null && proc.signalCode === null) {
        const gone = new Promise((r) => proc.once('exit', r));
        proc.kill('SIGTERM');
        await gone;
      }
      if (!keep) rmSync(base, { recursive: true, force: true });
    },
  };
}

// extraArgs: more Chromium switches (a test's own host-name mapping, say).
export function launchBrowser(extraArgs = []) {
  return chromium.launch({ executablePath: CHROMIUM, args: [...CHROMIUM_ARGS, ...extraArgs] });
}

// Host + browser + one page at 1360x880 on the app, waiting until the view has rendered from the
// whole books (a large book first shows the first screen kept for it).
export async function openApp(opts = {}) {
  const host = await startHost(opts);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1360, height: 880 } });
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await watchSaveStatus(page);
    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0 &&
      !document.body.classList.contains('opening'));
    return {
      host, browser, page,
      async close() { await browser.close(); await host.stop(); },
    };
  } catch (e) {
    await browser.close();
    await host.stop();
    throw e;
  }
}

// Runs fn on the app opened at one view (navigation key), confirming every browser dialog, and
// closes it whatever fn does.
export async function withView(books, view, fn) {
  const app = await openApp({ books });
  app.page.on('dialog', (d) => d.accept());
  try {
    await app.page.click(`a.nav[data-v=${view}]`);
    await fn(app);
  } finally {
    await app.close();
  }
}

// Resolves when the host's books.json satisfies pred (saves reach the disk a moment after a click).
export async function waitForBooks(host, pred, timeout = 5000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try { last = host.readBooks(); if (pred(last)) return last; } catch { /* mid-write */ }
    if (Date.now() > end) throw new Error('books.json never reached the expected state');
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A seeded, set-up books document for tests that skip first-run setup.
export async function readyBooks(patch = {}) {
  const { seed, upgrade, starterItems } = await import('../src/core/books.js');
  const db = seed();
  upgrade(db);
  db.setup = true;
  Object.assign(db.company, {
    name: 'Test Shop', address: '1 Main St\nSacramento, CA 95814', city: 'Sacramento',
    state: 'CA', taxRate: 7.25, email: 'shop@example.com',
  });
  db.items = starterItems('both');
  return Object.assign(db, patch);
}

// Fills the open form dialog's fields (ids f_<key>; selects by value) and submits it.
export async function fillForm(page, vals) {
  for (const [k, v] of Object.entries(vals)) {
    const el = page.locator(`#f_${k}`);
    if (await el.evaluate((n) => n.tagName === 'SELECT')) await el.selectOption(String(v));
    else await el.fill(String(v));
  }
  await page.click('#fm button[type=submit]');
}

// Every journal entry balances to the cent.
export function unbalancedEntries(books) {
  return books.journal.filter((e) => {
    const d = e.lines.reduce((s, l) => s + (l.d || 0), 0);
    const c = e.lines.reduce((s, l) => s + (l.c || 0), 0);
    return Math.abs(d - c) >= 0.005;
  });
}

// Makes the page remember whether its save status ever showed a warning, however briefly; read it
// with sawSaveWarning(page). Call before the page loads.
export async function watchSaveStatus(page) {
  await page.addInitScript(() => {
    window.__saveWarned = '';
    const seen = () => {
      const t = document.querySelector('#savestat')?.textContent || '';
      if (t.includes('⚠') && !window.__saveWarned) window.__saveWarned = t;
    };
    new MutationObserver(seen).observe(document, { subtree: true, childList: true, characterData: true });
  });
}
export const sawSaveWarning = (page) => page.evaluate(() => window.__saveWarned);
