// What keeping the history of changes costs the host on the five-year book (figures, not
// pass/fail): start-up to listening and the first hand-over of the books, with and without the
// generated history beside them, and a save of the whole book without events (as before the
// history) against the same save carrying one event.
//   usage: node tools/bench-history-host.mjs [--book build/bench/books.json] [--runs N] [--binary path]
// Run tools/gen-book.mjs first: it writes history.jsonl beside the book.
import { existsSync, readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import { dirname, join } from 'node:path';
import { startBenchHost, stopBenchHost } from './bench-host-process.mjs';

const root = new URL('..', import.meta.url).pathname;
const o = { book: join(root, 'build/bench/books.json'), runs: 9, binary: join(root, 'build/native/tillwright') };
for (let i = 2; i < process.argv.length; i += 2) {
  const k = process.argv[i].replace(/^--/, '');
  if (!(k in o) || process.argv[i + 1] === undefined) throw new Error('usage: bench-history-host.mjs [--book file] [--runs N] [--binary path]');
  o[k] = k === 'runs' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
const historyFile = join(dirname(o.book), 'history.jsonl');
if (!existsSync(historyFile)) throw new Error(`${historyFile} is missing: run tools/gen-book.mjs first`);
const books = readFileSync(o.book);
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// A private host on a copy of the books, with the history beside them or not.
const startHost = (withHistory) => startBenchHost(o.binary, {
  'books.json': books, ...(withHistory ? { 'history.jsonl': readFileSync(historyFile) } : {}),
});

function call(h, path, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: h.port, path, method: body ? 'POST' : 'GET',
      headers: { 'X-TW': '1', 'X-TW-Key': h.key, ...headers, ...(body ? { 'Content-Length': body.length } : {}) } }, (res) => {
      res.on('data', () => {});
      res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`${path}: HTTP ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const event = (i) => Buffer.from(`${JSON.stringify({ id: `bench${i}-${Date.now()}`, at: '2026-12-18T10:00:00-08:00', do: 'edited',
  act: 'Invoice INV-1042 edited', recs: [['invoices', 'x', 'INV-1042']], ch: [{ k: 'invoices', id: 'x', f: 'notes', was: '', now: 'call first' }] })}\n`);

const rows = [];
for (const withHistory of [false, true]) {
  const listen = [];
  const handOver = [];
  const save = [];
  for (let r = 0; r < o.runs; r++) {
    const h = await startHost(withHistory);
    listen.push(h.startMs);
    await call(h, '/api/data');
    handOver.push(ms(h.t0));
    // The day's first save also keeps the day's copy of the books (and of the history): the saves
    // timed are the ones after it, as through the rest of a working day.
    for (let i = 0; i < 4; i++) {
      const ev = withHistory ? event(r * 10 + i) : Buffer.alloc(0);
      const t = process.hrtime.bigint();
      await call(h, '/api/save', Buffer.concat([ev, books]), withHistory ? { 'X-TW-History': String(ev.length) } : {});
      if (i) save.push(ms(t));
    }
    stopBenchHost(h);
  }
  const label = withHistory ? `with the history (${(statSync(historyFile).size / 1048576).toFixed(1)} MB)` : 'without a history';
  rows.push([label, listen, handOver, save]);
}
console.log(`book ${o.book}: ${(books.length / 1048576).toFixed(1)} MB; ${o.runs} starts each, 3 saves per start after the day's first; p50 / p95 in ms`);
for (const [label, listen, handOver, save] of rows) {
  console.log(`${label.padEnd(34)} listening ${pct(listen, 0.5).toFixed(0)} / ${pct(listen, 0.95).toFixed(0)}` +
    `   books handed over ${pct(handOver, 0.5).toFixed(0)} / ${pct(handOver, 0.95).toFixed(0)}` +
    `   save ${pct(save, 0.5).toFixed(0)} / ${pct(save, 0.95).toFixed(0)}`);
}
