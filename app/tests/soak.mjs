// Soak test of a running host: 2,000 mixed requests (pings, state, log lines, the page and its
// fonts, saves of a small and of a 5 MB book), first one connection per request, then from eight
// keep-alive connections at once. Every reply is checked, the log must hold every line sent, and
// the process must still run at the end. While it runs, the process's threads, open descriptors
// and memory are sampled from /proc (for a Windows host under Wine: the Wine process).
//
//   node app/tests/soak.mjs --url http://127.0.0.1:PORT/#k=KEY --log LOGFILE --books BOOKSFILE --pid PID
//   node app/tests/soak.mjs --start build/native/tillwright     (starts a private native host)
//
// Prints the figures and "soak passed" or the failures; exits non-zero on any failure.
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const TOTAL = 2000;
const PARALLEL = 8;
const FONTS = readdirSync(join(root, 'web', 'assets', 'fonts')).filter((f) => f.endsWith('.woff2'));
const fontBytes = Object.fromEntries(FONTS.map((f) => [f, readFileSync(join(root, 'web', 'assets', 'fonts', f)).length]));

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => {
  if (a.startsWith('--')) acc.push([a.slice(2), all[i + 1]]);
  return acc;
}, []));

// A books-like document of about `bytes` bytes.
function book(bytes, tag) {
  const invoices = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const inv = { id: `i${i}`, no: 1000 + i, date: '2026-01-01', clientId: 'c1',
      lines: [{ desc: `Line for ${tag} ${i} – café`, qty: 1, price: 12.5 }], payments: [] };
    size += JSON.stringify(inv).length + 1;
    invoices.push(inv);
  }
  return JSON.stringify({ company: { name: `Soak ${tag}` }, v: 1, invoices });
}

// One request to the host at url (its window's address, the session key in the fragment); resolves
// with { status, headers, body (Buffer) } or rejects on a connection failure.
function request(url, agent, method, path, body) {
  const key = new URL(url).hash.replace(/^#k=/, '');
  return new Promise((resolve, reject) => {
    const req = http.request(new URL(path, url), {
      method, agent,
      headers: { 'X-TW': '1', 'X-TW-Key': key, ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
        ...(agent ? {} : { Connection: 'close' }) },
      timeout: 60000,
    }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
      res.on('error', reject);
    });
    req.on('timeout', () => req.destroy(new Error('no reply within 60 s')));
    req.on('error', reject);
    req.end(body);
  });
}

const okJson = (r) => r.status === 200 && JSON.parse(r.body).ok === true;

// The kinds of request, each with its share of the mix and its check of the reply.
function kinds(pageBytes, small, large) {
  let logNo = 0;
  return [
    { name: 'ping', share: 30, send: (c) => c('GET', '/api/ping'),
      check: (r) => okJson(r) && JSON.parse(r.body).version === '1.2.0' && r.headers['x-tw-server'] === '1.2.0' },
    { name: 'state', share: 15, send: (c) => c('GET', '/api/state'),
      check: (r) => okJson(r) && typeof JSON.parse(r.body).os === 'string' },
    { name: 'log', share: 20, send: (c) => {
      const n = ++logNo;
      sentLines.push(`soak line ${n} `);
      return c('POST', '/api/log', JSON.stringify({ message: `soak line ${n} ` + 'x'.repeat(470) }));
    }, check: okJson },
    { name: 'page', share: 10, send: (c) => c('GET', '/'),
      check: (r) => r.status === 200 && r.body.length === pageBytes && /text\/html/.test(r.headers['content-type']) },
    { name: 'font', share: 15, send: (c, i) => {
      const f = FONTS[i % FONTS.length];
      return c('GET', `/fonts/${f}`).then((r) => Object.assign(r, { want: fontBytes[f] }));
    }, check: (r) => r.status === 200 && r.body.length === r.want },
    { name: 'save', share: 9, send: (c) => c('POST', '/api/save', small), check: okJson },
    { name: 'save 5 MB', share: 1, send: (c) => c('POST', '/api/save', large), check: okJson },
  ];
}
const sentLines = [];

// The process's threads, descriptors and resident memory now, or null once it is gone.
function sample(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (k) => Number(status.match(new RegExp(`^${k}:\\s+(\\d+)`, 'm'))?.[1] || 0);
    return { threads: field('Threads'), fds: readdirSync(`/proc/${pid}/fd`).length, rssKiB: field('VmRSS') };
  } catch {
    return null;
  }
}

async function startNative(binary) {
  const base = mkdtempSync(join(tmpdir(), 'tw-soak-'));
  mkdirSync(join(base, 'bin'));
  const exe = join(base, 'bin', 'tillwright');
  copyFileSync(binary, exe);
  writeFileSync(join(base, 'bin', 'config.json'), JSON.stringify({ port: 20000 + Math.floor(Math.random() * 30000) }));
  const proc = spawn(exe, [], { env: { ...process.env, TW_DATA_DIR: join(base, 'data'), TW_NO_WINDOW: '1', DISPLAY: '' }, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      const m = out.match(/running at (http:\/\/127\.0\.0\.1:\d+\/#k=[0-9a-f]+)/);
      if (m) resolve(m[1]);
    });
    proc.on('exit', (code) => reject(new Error(`host exited (${code})`)));
  });
  const data = join(base, 'data', 'Tillwright');
  return { url, pid: proc.pid, log: join(data, 'logs', 'tillwright.log'), books: join(data, 'books.json'),
    stop: () => { proc.kill(); rmSync(base, { recursive: true, force: true }); } };
}

async function main() {
  const target = args.start ? await startNative(args.start) : { url: args.url, pid: Number(args.pid), log: args.log, books: args.books, stop: () => {} };
  const failures = [];
  const peak = { threads: 0, fds: 0, rssKiB: 0 };
  const sampler = setInterval(() => {
    const s = sample(target.pid);
    if (s) for (const k of Object.keys(peak)) peak[k] = Math.max(peak[k], s[k]);
  }, 20);
  const started = Date.now();
  let served = 0;
  let connFailures = 0;
  try {
    const pageBytes = readFileSync(join(root, 'build', 'web', 'index.html')).length;
    const small = book(20_000, 'small');
    const large = book(5_000_000, 'large');
    const mix = kinds(pageBytes, small, large);
    // A fixed, interleaved order: each kind appears as often as its share says, spread evenly.
    const order = [];
    for (let i = 0; i < TOTAL; i++) {
      let best = mix[0], bestLag = -Infinity;
      for (const k of mix) {
        const lag = (k.share / 100) * (i + 1) - (k.done = k.done || 0);
        if (lag > bestLag) { best = k; bestLag = lag; }
      }
      best.done++;
      order.push(best);
    }
    const run = async (kind, i, call) => {
      try {
        const r = await kind.send(call, i);
        served++;
        let good = false;
        try { good = kind.check(r); } catch { /* not JSON */ }
        if (!good) failures.push(`${kind.name} #${i}: HTTP ${r.status} ${r.body.subarray(0, 120)}`);
      } catch (e) {
        connFailures++;
        failures.push(`${kind.name} #${i}: connection failed: ${e.message}`);
      }
    };
    // First half: one connection per request, one after another.
    const half = TOTAL / 2;
    for (let i = 0; i < half; i++) await run(order[i], i, (m, p, b) => request(target.url, undefined, m, p, b));
    // Second half: eight keep-alive connections at once.
    let next = half;
    await Promise.all(Array.from({ length: PARALLEL }, async () => {
      const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
      while (next < TOTAL) {
        const i = next++;
        await run(order[i], i, (m, p, b) => request(target.url, agent, m, p, b));
      }
      agent.destroy();
    }));
    // The log is written before each reply, so it is complete now.
    const log = readFileSync(target.log, 'utf8');
    const missing = sentLines.filter((l) => !log.includes(`app error: ${l}`));
    if (missing.length) failures.push(`${missing.length} of ${sentLines.length} log lines missing, first: ${missing[0]}`);
    const books = readFileSync(target.books, 'utf8');
    if (books !== small && books !== large) failures.push('books.json holds neither of the saved books');
    if (!sample(target.pid)) failures.push('the host process is gone');
    else if (!okJson(await request(target.url, undefined, 'GET', '/api/ping'))) failures.push('the host no longer answers');
  } catch (e) {
    failures.push(String(e.stack || e));
  } finally {
    clearInterval(sampler);
    target.stop();
  }
  const secs = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`soak: ${served} of ${TOTAL} requests served in ${secs} s (${TOTAL / 2} one connection each, ` +
    `${TOTAL / 2} over ${PARALLEL} connections at once); connection failures: ${connFailures}; ` +
    `peak threads ${peak.threads}, descriptors ${peak.fds}, resident memory ${(peak.rssKiB / 1024).toFixed(0)} MiB`);
  if (failures.length) {
    console.log(`soak FAILED (${failures.length}):\n  ` + failures.slice(0, 20).join('\n  '));
    process.exit(1);
  }
  console.log('soak passed');
}

if (!existsSync(join(root, 'build', 'web', 'index.html'))) {
  console.error('soak: build/web/index.html is missing: run tools/build.sh first');
  process.exit(2);
}
main();
