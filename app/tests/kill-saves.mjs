// Saves under sudden death: 200 saves to the real host, which is killed (SIGKILL) at a random
// moment again and again and started afresh on the same data folder. After every kill:
//   - books.json is one whole document that was sent, never a mix or a cut one, and never older
//     than the last save the host acknowledged;
//   - the daily copy, made by the first save after each start (the test removes it before each
//     start, as a new day would), is whole and one of the documents sent;
//   - settings.json, if there, is whole JSON.
// Each save carries an event naming its number; a save that got no answer is sent again, events
// and all, after the restart, as the page does. After every restart:
//   - history.jsonl holds the event of every save the host acknowledged, each event once;
//   - its lines are one chain from line 1 (n 1, 2, 3... without a gap, each prev the hash of the
//     line before, each hash that of its line), and no line is unfinished.
//
//   node app/tests/kill-saves.mjs build/native/tillwright [saves]
//
// Prints the figures and "kill test passed", or the failures; exits non-zero on any failure.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const binary = process.argv[2] || 'build/native/tillwright';
const SAVES = Number(process.argv[3] || 200);
const TIME_LIMIT_MS = 150_000;

const base = mkdtempSync(join(tmpdir(), 'tw-kill-'));
mkdirSync(join(base, 'bin'));
const exe = join(base, 'bin', 'tillwright');
copyFileSync(binary, exe);
writeFileSync(join(base, 'bin', 'config.json'), JSON.stringify({ port: 20000 + Math.floor(Math.random() * 30000) }));
const dataDir = join(base, 'data', 'Tillwright');
const backups = join(dataDir, 'backups');

// Documents of very different sizes (a kill during a large one lands inside its write), each
// telling its number.
const docs = [];
function nextDoc() {
  const seq = docs.length;
  const size = Math.random() < 0.3 ? 1_000_000 + Math.floor(Math.random() * 3_000_000) : Math.floor(Math.random() * 20_000);
  const text = JSON.stringify({ seq, company: { name: `Shop ${seq} – café` }, pad: 'x'.repeat(size) });
  docs.push(text);
  return text;
}
const whole = (text) => {
  try {
    const v = JSON.parse(text);
    return Number.isInteger(v?.seq) && docs[v.seq] === text ? v.seq : -1;
  } catch {
    return -1;
  }
};

function startHost() {
  const proc = spawn(exe, [], {
    env: { ...process.env, TW_DATA_DIR: join(base, 'data'), TW_NO_WINDOW: '1', DISPLAY: '', WAYLAND_DISPLAY: '' },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      const m = out.match(/running at (http:\/\/127\.0\.0\.1:\d+\/)#k=([0-9a-f]+)/);
      if (m) resolve({ proc, url: m[1], key: m[2] });
    });
    proc.on('exit', (code) => reject(new Error(`host exited (${code}) before serving: ${out}`)));
  });
}

// The event of save number seq; some are long, so that a kill can land inside their append.
function eventOf(seq) {
  const r = Math.random();
  const size = r < 0.04 ? 1_000_000 + Math.floor(Math.random() * 2_000_000)
    : r < 0.25 ? Math.floor(Math.random() * 300_000) : 0;
  const pad = 'e'.repeat(size);
  return JSON.stringify({ id: `save-${seq}`, save: seq, pad }) + '\n';
}

// Sends the books with the events before them.
function save(host, events, books) {
  return new Promise((resolve) => {
    const req = http.request(new URL('/api/save', host.url), {
      method: 'POST', agent: false,
      headers: {
        'X-TW': '1', 'X-TW-Key': host.key, 'Content-Type': 'application/json',
        'X-TW-History': String(Buffer.byteLength(events)),
      },
    }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
      res.on('error', () => resolve(0));
    });
    req.on('error', () => resolve(0));
    req.end(events + books);
  });
}

// What is wrong with history.jsonl, given the saves acknowledged so far; lines checked in all.
const hashMark = Buffer.from(',"hash":"');
function historyFaults(acked) {
  const file = join(dataDir, 'history.jsonl');
  const bytes = existsSync(file) ? readFileSync(file) : Buffer.alloc(0);
  const faults = [];
  if (bytes.length && bytes[bytes.length - 1] !== 0x0a) faults.push('history.jsonl ends in an unfinished line');
  const seen = new Set();
  let prev = '', n = 0;
  for (let start = 0; start < bytes.length;) {
    let end = bytes.indexOf(0x0a, start);
    if (end < 0) end = bytes.length;
    const line = bytes.subarray(start, end);
    start = end + 1;
    n++;
    const at = line.lastIndexOf(hashMark);
    const hash = at < 0 ? '' : line.subarray(at + hashMark.length, line.length - 2).toString();
    let event;
    try { event = JSON.parse(line.toString('utf8')); } catch { event = null; }
    const sealed = at >= 0 && line.length - at === hashMark.length + 66 &&
      createHash('sha256').update(line.subarray(0, at)).digest('hex') === hash;
    if (!event || !sealed || event.n !== n || event.prev !== prev || event.hash !== hash) {
      faults.push(`history.jsonl line ${n} does not follow line ${n - 1} in the chain`);
      break;
    }
    if (seen.has(event.id)) faults.push(`history.jsonl holds ${event.id} twice`);
    seen.add(event.id);
    prev = hash;
  }
  const lost = [...acked].filter((seq) => !seen.has(`save-${seq}`));
  if (lost.length) faults.push(`history.jsonl lacks the events of acknowledged saves ${lost.slice(0, 5).join(', ')}`);
  return { faults, lines: n, seen };
}

const failures = [];
let sent = 0, acknowledged = 0, kills = 0, lastAck = -1, dailyChecked = 0, historyLines = 0, cutLines = 0;
const acked = new Set();
let unanswered = null;  // the save the last kill left without an answer: { seq, events }
let resentKept = 0;     // of those, the ones whose event was in the history already
// Checks the history as the host left it at its start.
const checkHistory = (when) => {
  const { faults, lines, seen } = historyFaults(acked);
  historyLines = lines;
  if (unanswered && seen.has(`save-${unanswered.seq}`)) resentKept++;
  failures.push(...faults.map((f) => `${when}: ${f}`));
};
const started = Date.now();
try {
  while (sent < SAVES && Date.now() - started < TIME_LIMIT_MS) {
    rmSync(backups, { recursive: true, force: true });  // a new day: the next save makes a copy
    const host = await startHost();
    if (kills) checkHistory(`after kill ${kills} and restart`);
    let alive = true;
    const gone = new Promise((r) => host.proc.once('exit', () => { alive = false; r(); }));
    setTimeout(() => { kills++; host.proc.kill('SIGKILL'); }, Math.random() * 400);
    // Saves one after another, as the page sends them, until the kill; first the one left
    // without an answer, again.
    while (alive && sent < SAVES) {
      const next = unanswered ?? { seq: docs.length, events: eventOf(docs.length) };
      if (!unanswered) nextDoc();
      sent++;
      if ((await save(host, next.events, docs[next.seq])) === 200) {
        acknowledged++;
        acked.add(next.seq);
        lastAck = Math.max(lastAck, next.seq);
        unanswered = null;
      } else {
        unanswered = next;
      }
    }
    host.proc.kill('SIGKILL');
    await gone;

    const books = join(dataDir, 'books.json');
    if (existsSync(books)) {
      const seq = whole(readFileSync(books, 'utf8'));
      if (seq < 0) failures.push(`after kill ${kills}: books.json is not one whole document that was sent`);
      else if (seq < lastAck) failures.push(`after kill ${kills}: books.json holds save ${seq}, older than acknowledged ${lastAck}`);
    } else if (lastAck >= 0) {
      failures.push(`after kill ${kills}: books.json is gone`);
    }
    for (const f of existsSync(backups) ? readdirSync(backups).filter((n) => n.startsWith('books-') && n.endsWith('.json')) : []) {
      dailyChecked++;
      if (whole(readFileSync(join(backups, f), 'utf8')) < 0) failures.push(`after kill ${kills}: the daily copy ${f} is not whole`);
    }
    const settings = join(dataDir, 'settings.json');
    if (existsSync(settings)) {
      try { JSON.parse(readFileSync(settings, 'utf8')); } catch { failures.push(`after kill ${kills}: settings.json is not whole`); }
    }
  }
  if (sent < SAVES) failures.push(`only ${sent} of ${SAVES} saves sent within ${TIME_LIMIT_MS / 1000} s`);
  // The history as the last kill left it, once a start has cut what the kill cut short.
  const last = await startHost();
  checkHistory(`after the last kill and restart`);
  const lastGone = new Promise((r) => last.proc.once('exit', r));
  last.proc.kill('SIGKILL');
  await lastGone;
  const log = join(dataDir, 'logs', 'tillwright.log');
  if (existsSync(log)) cutLines = readFileSync(log, 'utf8').split('cut off an unfinished last line').length - 1;
} catch (e) {
  failures.push(String(e.stack || e));
} finally {
  rmSync(base, { recursive: true, force: true });
}

console.log(`kill test: ${sent} saves sent, ${acknowledged} acknowledged, ${kills} kills and restarts, ` +
  `${dailyChecked} daily copies checked, ${historyLines} history lines (${cutLines} unfinished cut at a start, ` +
  `${resentKept} events sent again already there), in ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (failures.length) {
  console.log(`kill test FAILED (${failures.length}):\n  ` + failures.slice(0, 20).join('\n  '));
  process.exit(1);
}
console.log('kill test passed');
