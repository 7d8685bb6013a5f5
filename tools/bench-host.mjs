// Benchmark of the native host (figures, not pass/fail): a 20 MB /api/save against writing the
// same bytes with a flush, /api/ping throughput and p99 latency, start-to-listening time, idle
// memory and the size of both executables. Loopback only, bounded loops.
//   usage: node tools/bench-host.mjs [path/to/tillwright]   (build first: tools/build.sh --windows)
import { closeSync, fsyncSync, openSync, readFileSync, statSync, writeSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { startBenchHost, stopBenchHost } from './bench-host-process.mjs';

const root = new URL('..', import.meta.url).pathname;
const binary = process.argv[2] ?? join(root, 'build/native/tillwright');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

// A private copy of the host; the session key of the one started last is what every /api/
// request carries.
async function startHost() {
  const h = await startBenchHost(binary);
  key = h.key;
  return h;
}
const stopHost = stopBenchHost;

let key = '';
const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
function call(port, path, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, method: body ? 'POST' : 'GET', agent,
      headers: { 'X-TW': '1', 'X-TW-Key': key, ...(body ? { 'Content-Length': Buffer.byteLength(body) } : {}) } }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(parts).toString() }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

function rssKiB(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(m[1]);
}

// A books-like document of about 20 MB.
function bigDocument() {
  const invoices = [];
  for (let i = 0; invoices.length * 182 < 20e6; i++)
    invoices.push({ id: `inv${i}`, no: i, date: '2025-03-04', clientId: `c${i % 500}`, lines: [{ desc: 'Widget', qty: 2, price: 12.5 }], notes: 'x'.repeat(60) });
  return JSON.stringify({ v: 3, setup: true, company: { name: 'Bench Shop' }, invoices });
}

const out = [];
const say = (s) => { console.log(s); out.push(s); };

// Start-up and idle memory.
const starts = [];
let rss = 0;
for (let i = 0; i < 9; i++) {
  const h = await startHost();
  starts.push(h.startMs);
  if (i === 0) {
    await new Promise((r) => setTimeout(r, 1000));
    rss = rssKiB(h.child.pid);
  }
  stopHost(h);
}
say(`start to listening (spawn to address printed), median of 9: ${median(starts).toFixed(1)} ms (goal <= 50 ms)`);
say(`idle RSS after 1 s: ${(rss / 1024).toFixed(1)} MiB (goal <= 15 MiB)`);

const h = await startHost();
try {
  // Save of 20 MB against the same bytes written and flushed by hand.
  // Encoded once: both sides then handle the same bytes, and the text-to-UTF-8 conversion of the
  // client is not counted against either.
  const doc = Buffer.from(bigDocument());
  const saves = [], writes = [];
  const plain = join(h.dataDir, 'plain.json');
  for (let i = 0; i < 7; i++) {
    let t0 = process.hrtime.bigint();
    const r = await call(h.port, '/api/save', doc);
    if (r.status !== 200) throw new Error(`save answered ${r.status} ${r.body}`);
    saves.push(ms(t0));
    t0 = process.hrtime.bigint();
    const fd = openSync(plain, 'w');
    writeSync(fd, doc);
    fsyncSync(fd);
    closeSync(fd);
    writes.push(ms(t0));
  }
  const ratio = median(saves) / median(writes);
  say(`/api/save of ${(doc.length / 1e6).toFixed(1)} MB, median of 7: ${median(saves).toFixed(1)} ms; ` +
      `write + fsync of the same bytes: ${median(writes).toFixed(1)} ms; ratio ${ratio.toFixed(2)} (goal <= 2)`);

  // Ping: 8 keep-alive connections, 20,000 requests.
  const lat = [];
  const total = 20000;
  let next = 0;
  const t0 = process.hrtime.bigint();
  await Promise.all(Array.from({ length: 8 }, async () => {
    while (next < total) {
      next++;
      const t = process.hrtime.bigint();
      await call(h.port, '/api/ping');
      lat.push(ms(t));
    }
  }));
  const secs = ms(t0) / 1000;
  say(`/api/ping over 8 keep-alive connections: ${(total / secs).toFixed(0)} requests/s, ` +
      `p50 ${pct(lat, 0.5).toFixed(3)} ms, p99 ${pct(lat, 0.99).toFixed(3)} ms`);
} finally {
  stopHost(h);
  agent.destroy();
}

for (const exe of [binary, join(root, 'build/windows/Tillwright.exe')]) {
  try {
    say(`size of ${exe.replace(root, '')}: ${(statSync(exe).size / 1048576).toFixed(2)} MiB`);
  } catch {
    say(`size of ${exe.replace(root, '')}: not built`);
  }
}
