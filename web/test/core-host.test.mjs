// The page's link to the host: loading, the one-in-flight save loop, host calls, error records,
// `ago` and the support report. The host and the browser's storage are replaced by fakes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, seed, upgrade } from '../src/core/books.js';
import { post } from '../src/core/ledger.js';
import { ago } from '../src/core/util.js';
import { io, refreshSys, serverMode, sys, turnedAway } from '../src/core/host-link.js';
import { load } from '../src/core/load.js';
import { SAVE_FAILED, keepBooksBefore, save, saveRetry } from '../src/core/save.js';
import { ERRS, logErr } from '../src/core/errors.js';
import { supportCard, supportInfo } from '../src/core/support-report.js';

const store = new Map();
io.storage = () => ({
  getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v), removeItem: (k) => store.delete(k),
});

// Requests the page sent, and a queue of handlers answering them in order.
const sent = [];
let answer = () => new Response('{"ok":true}', { status: 200 });
io.fetch = async (url, opts = {}) => {
  sent.push({ url, method: opts.method || 'GET', headers: opts.headers, body: opts.body });
  return answer(url, opts);
};
const saves = () => sent.filter((r) => r.url === '/api/save');
// A save's body is the events of its changes (as many bytes as X-TW-History says), then the books.
const historyBytes = (r) => Number(r.headers['X-TW-History'] || 0);
const booksSent = (r) => JSON.parse(r.body.slice(historyBytes(r)));
const eventsSent = (r) => r.body.slice(0, historyBytes(r)).split('\n').filter(Boolean).map((l) => JSON.parse(l));
const settle = () => new Promise((r) => setTimeout(r, 0));

// The session key index.html's first script would have taken from the window's address.
globalThis.twKey = 'k1';

// Loaded once, from a fake host: from then on the module is in server mode.
const stored = Object.assign(upgrade(seed()), { setup: true });
stored.company.name = 'Fake Shop';
test('load takes the host\'s books, enters server mode and removes the copy the browser kept', async () => {
  store.set('tw_books', JSON.stringify({ ...stored, company: { name: 'Copy in the browser' } }));
  answer = () => new Response(JSON.stringify(stored), { status: 200, headers: { 'X-TW-Server': '1.2.0' } });
  await load();
  assert.equal(serverMode, true);
  assert.equal(store.has('tw_books'), false);
  assert.equal(db.company.name, 'Fake Shop');
  assert.deepEqual(db.bills, [], 'the upgrade ran');
  assert.deepEqual(sent[0].headers, { 'X-TW': '1', 'X-TW-Key': 'k1' });
});

test('saves of one task make one request; changes while it is in flight go out together in one more', async () => {
  sent.length = 0;
  let release;
  const gate = new Promise((r) => { release = r; });
  answer = async (url) => {
    if (url === '/api/save' && saves().length === 1) await gate;
    return new Response('{"ok":true}', { status: 200 });
  };
  db.company.name = 'zero';
  save();
  db.company.name = 'one';
  save();
  await settle();
  db.company.name = 'two';
  save();
  db.company.tagline = 'three';
  save();
  await settle();
  assert.equal(saves().length, 1, 'one request in flight');
  release();
  await settle(); await settle(); await settle();
  const bodies = saves().map(booksSent);
  assert.equal(bodies.length, 2);
  assert.equal(bodies[0].company.name, 'one');
  assert.deepEqual([bodies[1].company.name, bodies[1].company.tagline], ['two', 'three']);
  // Each request carries the events of the changes its books hold, and only those.
  const events = saves().map((r) => eventsSent(r).flatMap((e) => e.ch.map((c) => [e.act, c.f, c.was, c.now])));
  assert.deepEqual(events[0].slice(-1), [['Company details edited', 'name', 'zero', 'one']]);
  assert.deepEqual(events[1], [['Company details edited', 'name', 'one', 'two'], ['Company details edited', 'tagline', '', 'three']]);
  const { 'X-TW-History': told, ...headers } = saves()[0].headers;
  assert.deepEqual(headers, { 'Content-Type': 'application/json', 'X-TW': '1', 'X-TW-Key': 'k1' });
  assert.equal(Number(told), eventsSent(saves()[0]).map((e) => JSON.stringify(e) + '\n').join('').length);
  assert.equal(store.size, 0, 'the browser keeps no copy under the host');
});

// Waits until cond() holds, a real timer tick at a time (the retries run on timers).
async function until(cond) {
  for (let i = 0; i < 200 && !cond(); i++) await new Promise((r) => setTimeout(r, 5));
  assert.ok(cond(), 'condition never held');
}
const savestat = { innerHTML: '' };
globalThis.document = { getElementById: (id) => (id === 'savestat' ? savestat : null) };
const failedShown = () => savestat.innerHTML.includes(SAVE_FAILED);

test('every save reply is read, and a kept-alive save the browser refuses is sent again as a plain one', async () => {
  sent.length = 0;
  const replies = [];
  answer = (url, opts) => {
    if (opts.keepalive) return Promise.reject(new TypeError('Failed to fetch'));
    const r = new Response('{"ok":true}', { status: 200 });
    replies.push(r);
    return r;
  };
  const errs = ERRS.length;
  db.company.name = 'retried';
  save();
  await until(() => saves().length === 2 && replies[0]?.bodyUsed);
  assert.deepEqual(saves().map((r) => booksSent(r).company.name), ['retried', 'retried']);
  assert.equal(ERRS.length, errs, 'a save a retry delivers is no error');
  assert.ok(!failedShown());
});

test('a failing save is retried after a pause, shows its failure only once the retries failed, and clears when one lands', async () => {
  saveRetry.delays = [10, 20];
  sent.length = 0;
  let refuse = true;
  answer = (url) => new Response(refuse && url === '/api/save' ? '{"ok":false,"error":"x"}' : '{"ok":true}', { status: refuse ? 500 : 200 });
  db.company.name = 'refused';
  save();
  await until(() => saves().length === 2);
  assert.ok(!failedShown(), 'not after the first pass');
  await until(() => failedShown());
  assert.ok(saves().length >= 3, 'the pause brought another pass without a change');
  assert.match(ERRS.at(-1), /^\d\d:\d\d:\d\d save failed: HTTP 500$/);
  assert.deepEqual(JSON.parse(sent.find((r) => r.url === '/api/log').body), { message: 'save failed: HTTP 500' });
  assert.equal(sent.filter((r) => r.url === '/api/log').length, 1, 'logged once, not on every retry');
  refuse = false;
  await until(() => !failedShown());
  assert.match(savestat.innerHTML, /Saved to this PC/);
  assert.equal(booksSent(saves().at(-1)).company.name, 'refused');
  const n = saves().length;
  await new Promise((r) => setTimeout(r, 60));
  assert.equal(saves().length, n, 'no retry once it landed');
});

test('sys gives the reply, or throws the host\'s message or the fallback text', async () => {
  const cases = [
    [200, '{"ok":true,"v":1}', { ok: true, v: 1 }],
    [500, '{"ok":false,"error":"disk full"}', 'disk full'],
    [200, '{"ok":false,"error":"nothing to open"}', 'nothing to open'],
    [502, '<html>bad gateway</html>', 'Tillwright could not do that (HTTP 502).'],
    [404, 'null', 'Tillwright could not do that (HTTP 404).'],
  ];
  for (const [status, body, want] of cases) {
    answer = () => new Response(body, { status });
    if (typeof want === 'string') await assert.rejects(sys('state'), { message: want });
    else assert.deepEqual(await sys('state'), want);
  }
  sent.length = 0;
  answer = () => new Response('{"ok":true}');
  await sys('open', { what: 'data' });
  assert.deepEqual([sent[0].url, sent[0].method, JSON.parse(sent[0].body)], ['/api/open', 'POST', { what: 'data' }]);
});

test('before the books are replaced, a change not yet sent goes out, then the host keeps a copy', async () => {
  sent.length = 0;
  answer = (url) => new Response(url === '/api/backup/before' ? '{"ok":true,"file":"before-restore-x.json"}' : '{"ok":true}');
  db.company.tagline = 'last change';
  save();
  await keepBooksBefore('restore');
  assert.deepEqual(sent.map((r) => r.url), ['/api/save', '/api/backup/before']);
  assert.equal(booksSent(sent[0]).company.tagline, 'last change');
  assert.deepEqual(JSON.parse(sent[1].body), { what: 'restore' });
  answer = () => new Response('{"ok":false,"error":"Could not keep a copy of the current books: disk full"}', { status: 500 });
  await assert.rejects(keepBooksBefore('import'), { message: 'Could not keep a copy of the current books: disk full' });
});

test('logErr keeps the last 20 errors cut to 300 characters and sends each whole', () => {
  sent.length = 0;
  const long = 'x'.repeat(400);
  logErr(long);
  assert.equal(ERRS.at(-1).length, 9 + 300);
  assert.equal(JSON.parse(sent[0].body).message, long);
  for (let i = 1; i <= 21; i++) logErr('e' + i);
  assert.equal(ERRS.length, 20);
  assert.match(ERRS[0], / e2$/);
  assert.match(ERRS[19], / e21$/);
});

test('ago', () => {
  const at = (ms) => new Date(Date.now() - ms).toISOString();
  const min = 60000;
  assert.equal(ago(at(29000)), 'just now');
  assert.equal(ago(at(-5 * min)), 'just now');
  assert.equal(ago(at(59 * min)), '59 min ago');
  assert.equal(ago(at(90 * min)), '2 h ago');
  assert.equal(ago(at(23 * 60 * min + 40 * min)), new Date(Date.now() - 1420 * min).toLocaleDateString());
  assert.equal(ago('0001-01-01T00:00:00Z'), 'never');
  assert.equal(ago(''), 'never');
});

test('supportInfo has its thirteen lines', async () => {
  answer = () => new Response(JSON.stringify({
    ok: true, os: 'Windows 11', data_dir: 'C:\\Docs\\Tillwright', data_size: 4096,
    last_save_at: '0001-01-01T00:00:00Z', backup: { folder: 'D:\\Backup', last_at: '0001-01-01T00:00:00Z', error: 'denied' },
    log_tail: Array.from({ length: 10 }, (_, i) => 'log ' + i),
  }));
  await refreshSys();
  db.company.state = 'CA';
  db.company.taxRate = 7.25;
  post('2025-01-01', 'm', [{ a: '1000', d: 10 }, { a: '3000', c: 10 }]);
  const lines = supportInfo().split('\n');
  const [head, ...rest] = lines;
  assert.match(head, /^Tillwright support info — /);
  const text = rest.join('\n');
  for (const want of [
    'Business: refused', 'Version: 1.2.0', 'Windows: Windows 11', 'Data folder: C:\\Docs\\Tillwright',
    'Data file: 4 KB, last saved never', 'Automatic backup: D:\\Backup — last never — ERROR: denied',
    'Books in balance: yes', 'Records: 41 accounts, 0 invoices, 0 customers, 0 items, 0 expenses, 1 journal entries, 0 recurring',
    'Location / tax: CA · Sales tax 7.25%', 'Recent app errors: \n  ', 'Recent log: \n  log 2\n  log 3',
  ]) assert.ok(text.includes(want), want);
  assert.ok(text.endsWith('  log 9'));
  assert.ok(!text.includes('log 1\n'));
  assert.deepEqual(lines.filter((l) => !l.startsWith('  ')).length, 13);
});

test('supportInfo reports books out of balance with the difference', () => {
  db.journal.push({ id: 'bad', date: '2025-01-01', lines: [{ a: '1000', d: 5, c: 0 }] });
  assert.ok(supportInfo().includes('Books in balance: NO (difference 5)'));
  db.journal.pop();
});

test('the support card offers e-mail and the web page only when the host names them', async () => {
  const card = async (state) => {
    answer = () => new Response(JSON.stringify({ ok: true, os: 'Windows 11', ...state }));
    await refreshSys();
    const html = supportCard();
    return {
      acts: [...html.matchAll(/data-act="(\w+)"/g)].map((m) => m[1]),
      foot: html.match(/<p class="mut" style="[^"]*">([^<]*)<\/p><\/div>$/)[1],
    };
  };
  assert.deepEqual(await card({ support_email: 'help@tw.test', support_url: 'https://tw.test/help' }), {
    acts: ['go', 'supportCopy', 'supportEmail', 'supportSite'], foot: 'Tillwright 1.2.0 · Windows 11 · help@tw.test',
  });
  assert.deepEqual(await card({ support_email: '', support_url: '' }), {
    acts: ['go', 'supportCopy'], foot: 'Tillwright 1.2.0 · Windows 11',
  });
});

// Last in this file: a page once turned away stays so.
test('a save the host refuses for want of the key turns the page away: no retry, no further save', async () => {
  sent.length = 0;
  saveRetry.delays = [10];
  answer = () => new Response('{"ok":false,"error":"Open Tillwright from its shortcut."}', { status: 403 });
  db.company.name = 'after the host restarted';
  save();
  await new Promise((r) => setTimeout(r, 150));
  assert.equal(turnedAway, true);
  assert.equal(saves().length, 1, 'refused once, never sent again');
  db.company.name = 'another change';
  save();
  await new Promise((r) => setTimeout(r, 150));
  assert.equal(saves().length, 1);
});
