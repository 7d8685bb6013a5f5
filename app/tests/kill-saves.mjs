// Saves under sudden death: 200 saves to the real host, which is killed (SIGKILL) at a random
// moment again and again and started afresh on the same data folder. After every kill:
//   - books.json is one whole document that was sent, never a mix or a cut one, and never older
//     than the last save the host acknowledged;
//   - the daily copy, made by the first save after each start (the test removes it before each
//     start, as a new day would), is whole and one of the documents sent;
//   - settings.json, if there, is whole JSON.
//
//   node app/tests/kill-saves.mjs build/native/tillwright [saves]
//
// Prints the figures and "kill test passed", or the failures; exits non-zero on any failure.
import { spawn } from 'node:child_process';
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

function save(host, body) {
  return new Promise((resolve) => {
    const req = http.request(new URL('/api/save', host.url), {
      method: 'POST', agent: false,
      headers: { 'X-TW': '1', 'X-TW-Key': host.key, 'Content-Type': 'application/json' },
    }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
      res.on('error', () => resolve(0));
    });
    req.on('error', () => resolve(0));
    req.end(body);
  });
}

const failures = [];
let sent = 0, acknowledged = 0, kills = 0, lastAck = -1, dailyChecked = 0;
const started = Date.now();
try {
  while (sent < SAVES && Date.now() - started < TIME_LIMIT_MS) {
    rmSync(backups, { recursive: true, force: true });  // a new day: the next save makes a copy
    const host = await startHost();
    let alive = true;
    const gone = new Promise((r) => host.proc.once('exit', () => { alive = false; r(); }));
    setTimeout(() => { kills++; host.proc.kill('SIGKILL'); }, Math.random() * 400);
    // Saves one after another, as the page sends them, until the kill.
    while (alive && sent < SAVES) {
      const doc = nextDoc();
      sent++;
      if ((await save(host, doc)) === 200) {
        acknowledged++;
        lastAck = docs.length - 1;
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
} catch (e) {
  failures.push(String(e.stack || e));
} finally {
  rmSync(base, { recursive: true, force: true });
}

console.log(`kill test: ${sent} saves sent, ${acknowledged} acknowledged, ${kills} kills and restarts, ` +
  `${dailyChecked} daily copies checked, in ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (failures.length) {
  console.log(`kill test FAILED (${failures.length}):\n  ` + failures.slice(0, 20).join('\n  '));
  process.exit(1);
}
console.log('kill test passed');
