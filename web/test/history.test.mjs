// The history of changes: the hash, the chain's lines and their check, and the Audit Trail's list:
// filters, search, the changes to closed periods, the CSV export and reading the history.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { sha256Hex } from '../src/core/sha256.js';
import { ChainCheck, HISTORY_KEY, atWords, chainLine, hashOfLine, readLine } from '../src/core/history-chain.js';
import { recordKind } from '../src/core/record-kinds.js';
import { enterServerMode, io } from '../src/core/host-link.js';
import {
  HistoryList, changeWords, closedPeriodChange, filterEntries, historyCsv, keptFilter,
} from '../src/accounting/history-list.js';
import { readHistory } from '../src/accounting/history-source.js';

const utf8 = (s) => new TextEncoder().encode(s);
const nodeHash = (bytes) => createHash('sha256').update(bytes).digest('hex');

test('sha256Hex gives the published digests', () => {
  for (const [text, want] of [
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    ['abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq', '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1'],
    ['a'.repeat(1e6), 'cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0'],
  ]) assert.equal(sha256Hex(utf8(text)), want, `${text.slice(0, 20)} (${text.length})`);
});

test('sha256Hex agrees with node:crypto on random bytes of every length around the block edges', () => {
  const lengths = [...Array(200).keys(), 447, 448, 511, 512, 1000, 65537, 1 << 20];
  for (const n of lengths) {
    const bytes = randomBytes(n);
    assert.equal(sha256Hex(bytes), nodeHash(bytes), `${n} bytes`);
  }
  // A view into a larger buffer hashes only its own bytes.
  const big = randomBytes(300);
  assert.equal(sha256Hex(big.subarray(7, 250)), nodeHash(big.subarray(7, 250)));
});

// An event as the page makes it, number i of a day in December 2026.
const event = (i, patch = {}) => ({
  id: `e${i}`, at: `2026-12-03T${String(9 + (i % 12)).padStart(2, '0')}:00:00-05:00`, do: 'edited', act: `Invoice INV-${i} edited`,
  recs: [['invoices', `inv${i}`, `INV-${i}`]], ch: [{ k: 'invoices', id: `inv${i}`, f: 'notes', was: 'old', now: `new ${i}` }],
  ...patch,
});

// The history lines of the events, numbered from `first` after the line whose hash is `prev`.
function chain(events, { first = 1, prev = '', user = 'pat' } = {}) {
  return events.map((e, k) => {
    const line = chainLine(prev, first + k, user, JSON.stringify(e));
    prev = readLine(line).hash;
    return line;
  });
}

test('chainLine writes the number, the hash before it, the user, the event and the hash of all that', () => {
  const [one, two] = chain([event(1), event(2)], { user: 'pat "the owner"' });
  const head = `{"n":1,"prev":"","user":"pat \\"the owner\\"",${JSON.stringify(event(1)).slice(1, -1)}`;
  assert.equal(one, `${head},"hash":"${nodeHash(utf8(head))}"}`);
  assert.ok(two.startsWith(`{"n":2,"prev":"${nodeHash(utf8(head))}",`));
  // Text beyond ASCII is hashed as its UTF-8 bytes: two, three and four of them, and a lone
  // surrogate as the replacement character's, as the browser's encoder gives them.
  for (const text of ['Kaffee für 5 € bezahlt', 'Crates 📦 ×3', 'broken \ud83d pair', 'end \udc00', 'Ω', '\ud83d']) {
    const head = `{"n":1,"prev":"","user":"pat","act":"${text}"`;
    assert.equal(hashOfLine(`${head},"hash":"${'0'.repeat(64)}"}`), nodeHash(utf8(head)), text);
  }
});

test('readLine takes only lines as written', () => {
  const [good] = chain([event(1)]);
  const first = (e) => chainLine('', 1, 'pat', JSON.stringify(e));
  assert.equal(readLine(good).n, 1);
  for (const [why, line] of [
    ['not JSON', 'garbage'],
    ['empty', ''],
    ['hash not last', good.replace(/,"hash":"([0-9a-f]{64})"\}$/, ',"hash":"$1","x":1}')],
    ['no act', first({ ...event(1), act: undefined })],
    ['records not lists', first(event(1, { recs: ['invoices'] }))],
    ['number zero', good.replace('{"n":1,', '{"n":0,')],
  ]) assert.equal(readLine(line), null, why);
});

test('atWords gives the time as it was written, in words', () => {
  for (const [at, seconds, want] of [
    ['2026-12-03T10:00:20-05:00', false, 'Dec 3, 2026 10:00 AM'],
    ['2026-12-03T10:00:20-05:00', true, 'Dec 3, 2026 10:00:20 AM'],
    ['2026-01-15T00:05:00+09:00', false, 'Jan 15, 2026 12:05 AM'],
    ['2026-07-04T12:30:00Z', false, 'Jul 4, 2026 12:30 PM'],
    ['2026-07-04T23:59:00-07:00', false, 'Jul 4, 2026 11:59 PM'],
    ['yesterday', false, 'yesterday'],
  ]) assert.equal(atWords(at, seconds), want);
});

const run = (lines) => {
  const check = new ChainCheck(lines);
  check.step();
  return check;
};

const six = () => chain([1, 2, 3, 4, 5, 6].map((i) => event(i)));

test('the chain check names the first problem, or none', () => {
  const swap = (l, a, b) => { [l[a], l[b]] = [l[b], l[a]]; return l; };
  const cases = [
    ['a good chain', six(), null],
    ['an empty history', [], null],
    ['one event changed', six().map((l, k) => (k === 2 ? l.replace('new 3', 'new 33') : l)),
      'Event 3 (Dec 3, 2026 12:00 PM, Invoice INV-3 edited) was changed after it was written.'],
    ['one event changed and hashed again', (() => {
      const l = six();
      const ev = readLine(l[2]);
      l[2] = chainLine(ev.prev, 3, 'pat', JSON.stringify(event(3, { act: 'Invoice INV-3 deleted' })));
      return l;
    })(), 'Event 4 (Dec 3, 2026 1:00 PM, Invoice INV-4 edited) does not follow the event before it: an event was removed or the order changed.'],
    ['one removed', six().filter((_, k) => k !== 2), 'Event 3 is missing.'],
    ['two swapped', swap(six(), 2, 3),
      'Event 4 (Dec 3, 2026 1:00 PM, Invoice INV-4 edited) does not follow the event before it: an event was removed or the order changed.'],
    ['a gap in the numbers', (() => {
      const l = chain([event(1), event(2), event(3)]);
      return [...l, ...chain([event(7)], { first: 7, prev: readLine(l[2]).hash })];
    })(), 'Events 4 to 6 are missing.'],
    ['a repeat', (() => { const l = six(); l.splice(3, 0, l[2]); return l; })(),
      'Event 3 (Dec 3, 2026 12:00 PM, Invoice INV-3 edited) comes after event 3: its number is used twice.'],
    ['a garbage line', six().map((l, k) => (k === 4 ? '{"n":5,"prev":' : l)), 'Event 5 cannot be read.'],
  ];
  for (const [name, lines, want] of cases) {
    const check = run(lines);
    assert.equal(check.problem?.message ?? null, want, name);
    assert.ok(check.done, name);
    if (!want) assert.equal(check.checked, lines.length, name);
  }
  // The problem names the line it was found on.
  assert.equal(run(six().filter((_, k) => k !== 2)).problem.line, 2);
  // A caller that has read the lines already says which hold no event.
  const told = new ChainCheck(six(), (i) => i !== 1);
  told.step();
  assert.equal(told.problem.message, 'Event 2 cannot be read.');
});

test('the chain check goes on from where a slice stopped, with its progress', () => {
  const lines = chain(Array.from({ length: 300 }, (_, k) => event(k + 1)));
  lines[250] = lines[250].replace('new 251', 'new 252');
  const check = new ChainCheck(lines);
  let slices = 0;
  while (!check.step(-1)) {
    slices++;
    assert.ok(check.checked > 0 && check.checked < check.total && !check.problem);
  }
  assert.ok(slices >= 3, `${slices} slices`);
  assert.equal(check.checked, 250);
  assert.match(check.problem.message, /^Event 251 \(.*\) was changed after it was written\.$/);
});

// A small history: three users, changes to invoices, a customer and the journal, one line that
// cannot be read, one event in a closed period and one made with the closing password.
function fixture() {
  const events = [
    event(1, { at: '2026-11-30T17:00:00-05:00', user: 'pat' }),
    { id: 'c', at: '2026-12-01T09:00:00-05:00', do: 'created', act: 'Customer Acme, Inc. created', recs: [['clients', 'c1', 'Acme, Inc.']] },
    event(3, { do: 'removed', act: 'Journal entry removed', recs: [['journal', 'j1', '']],
      ch: [{ k: 'journal', id: 'j1', gone: { id: 'j1', memo: 'Rent "May"', lines: [{ a: '6150', d: 900 }] } }],
      on: '2025-05-01', closed: '2025-12-31' }),
    event(4, { at: '2026-12-05T08:00:00-05:00', on: '2026-12-01', closed: '2025-12-31' }),
    event(5, { at: '2026-12-06T08:00:00-05:00', ex: 1, act: '=Invoice INV-5 voided', do: 'voided' }),
  ];
  const users = ['pat', 'sam', 'pat', 'lee', 'sam'];
  let prev = '';
  const lines = events.map((e, k) => {
    const line = chainLine(prev, k + 1, users[k], JSON.stringify(e));
    prev = readLine(line).hash;
    return line;
  });
  lines.splice(3, 0, 'not an event');
  const list = new HistoryList();
  list.add(lines);
  list.step();
  return list;
}

recordKind('invoices', { noun: 'Invoice', plural: 'Invoices' });
recordKind('journal', { noun: 'Journal entry', plural: 'Journal entries' });
recordKind('clients', { noun: 'Customer', plural: 'Customers' });

test('the list knows the kinds of record, actions and users present', () => {
  const list = fixture();
  assert.ok(list.ready);
  assert.deepEqual([...list.kinds].sort(), ['clients', 'invoices', 'journal']);
  assert.deepEqual([...list.actions].sort(), ['created', 'edited', 'removed', 'voided']);
  assert.deepEqual([...list.users].sort(), ['lee', 'pat', 'sam']);
});

test('the filters let through the events they name, newest first', () => {
  const list = fixture();
  // Each shown entry by its number, or "?" for the line that cannot be read.
  const shown = (f) => filterEntries(list.entries, f).map((e) => (e.bad ? '?' : e.n)).join(' ');
  for (const [f, want] of [
    [{}, '5 4 ? 3 2 1'],
    [{ from: '2026-12-01' }, '5 4 3 2'],
    [{ from: '2026-12-03', to: '2026-12-05' }, '4 3'],
    [{ to: '2026-11-30' }, '1'],
    [{ kind: 'journal' }, '3'],
    [{ act: 'edited' }, '4 1'],
    [{ user: 'sam' }, '5 2'],
    [{ user: 'pat', kind: 'invoices' }, '1'],
    [{ q: 'ACME' }, '2'],
    [{ q: 'rent "may"' }, '3'],
    [{ q: 'notes new' }, '5 4 1'],
    [{ q: 'journal entry' }, '3'],
    [{ q: 'event' }, '?'],
    [{ q: 'exception' }, '5'],
    [{ q: 'dec 5, 2026' }, '4'],
    [{ closed: true }, '5 3'],
    [{ closed: true, user: 'pat' }, '3'],
    [{ span: [2, 3] }, '? 3'],
    [{ q: 'nothing like it' }, ''],
  ]) assert.equal(shown(f), want, JSON.stringify(f));
});

test('the kept filter gives what filtering afresh gives, and the same list while nothing changed', () => {
  const list = fixture();
  const kept = keptFilter();
  const ids = (es) => es.map((e) => e.i).join(' ');
  for (const f of [{}, { q: 'i' }, { q: 'in' }, { q: 'inv' }, { q: 'inv ' }, { q: 'inv n' }, { q: 'inv' }, { q: 'acme' },
    { q: 'acme', user: 'sam' }, { q: 'acme i', user: 'sam' }, { user: 'sam' }, { closed: true }, { closed: true, q: 'j' }]) {
    assert.equal(ids(kept(list, f)), ids(filterEntries(list.entries, f)), JSON.stringify(f));
  }
  assert.equal(kept(list, { closed: true, q: 'j' }), kept(list, { closed: true, q: 'j' }));
  // Lines added since are taken in.
  list.add(chain([event(9)], { first: 6 }));
  list.step();
  assert.equal(kept(list, { closed: true, q: 'j' }).length, filterEntries(list.entries, { closed: true, q: 'j' }).length);
  assert.equal(kept(list, {})[0].i, 6);
});

test('a change to a closed period: with the closing password, or dated on or before the closing date', () => {
  for (const [ev, want] of [
    [{ ex: 1 }, true],
    [{ on: '2025-12-31', closed: '2025-12-31' }, true],
    [{ on: '2025-06-01', closed: '2025-12-31' }, true],
    [{ on: '2026-01-01', closed: '2025-12-31' }, false],
    [{ on: '2025-06-01' }, false],
    [{ on: '2025-06-01', closed: '' }, false],
    [{}, false],
  ]) assert.equal(closedPeriodChange(ev), want, JSON.stringify(ev));
});

test('changes in words', () => {
  const ev = { recs: [['invoices', 'i1', 'INV-1']], ch: [] };
  const two = { recs: [['invoices', 'i1', 'INV-1'], ['journal', 'j1', '']] };
  for (const [e, c, want] of [
    [ev, { k: 'invoices', id: 'i1', f: 'notes', was: 'old', now: 'new' }, 'Notes: old → new'],
    [ev, { k: 'invoices', id: 'i1', f: 'clientId', was: '', now: 'c9' }, 'Client id: (empty) → c9'],
    [ev, { k: 'invoices', id: 'i1', f: 'taxRate', now: 7.25 }, 'Tax rate: (none) → 7.25'],
    [ev, { k: 'invoices', id: 'i1', f: 'lines', was: [{ qty: 1 }], now: [] }, 'Lines: [{"qty":1}] → []'],
    [two, { k: 'invoices', id: 'i1', f: 'due', was: '2026-01-01', now: '2026-02-01' }, 'Invoice INV-1 · Due: 2026-01-01 → 2026-02-01'],
    [two, { k: 'journal', id: 'j1', gone: { memo: 'x', lines: [{ a: '1' }] } }, 'Journal entry removed: Memo: x; Lines: [{"a":"1"}]'],
    [ev, { k: 'company', id: '', f: 'name', was: 'Old Co', now: 'New Co' }, 'Company · Name: Old Co → New Co'],
    [ev, { k: 'bankTolerance', id: '', f: '', was: 5, now: 3 }, 'Bank tolerance · 5 → 3'],
  ]) assert.equal(changeWords(e, c), want);
});

test('the CSV holds the events shown, one row each, as spreadsheets read them', () => {
  const list = fixture();
  const csv = historyCsv(filterEntries(list.entries, {}), list.lines).split('\r\n');
  assert.equal(csv[0], 'Number,Time,User,Action,Records,Changes');
  // An action that a spreadsheet would take for a formula is led by an apostrophe.
  assert.equal(csv[1], "5,2026-12-06T08:00:00-05:00,sam,'=Invoice INV-5 voided (made with the closing password)," +
    'Invoice INV-5,Notes: old → new 5');
  assert.equal(csv[3], ',,,Line 4 of the history cannot be read,,not an event');
  assert.equal(csv[5], '2,2026-12-01T09:00:00-05:00,sam,"Customer Acme, Inc. created","Customer Acme, Inc.",');
  // A removed record: its whole text, quotes doubled, in one cell.
  assert.equal(csv[4], '3,2026-12-03T12:00:00-05:00,pat,Journal entry removed,Journal entry,' +
    '"Journal entry removed: Id: j1; Memo: Rent ""May""; Lines: [{""a"":""6150"",""d"":900}]"');
  assert.equal(csv.length, 7);
  // Only the events shown: the changes to closed periods.
  const closed = historyCsv(filterEntries(list.entries, { closed: true }), list.lines).split('\r\n');
  assert.deepEqual(closed.slice(1).map((r) => r.split(',')[0]), ['5', '3']);
});

// What readHistory gives, its pieces taken in: all their lines and what is held after the last.
async function read(held) {
  const { pieces, restart } = await readHistory(held);
  const got = { lines: [], held, restart };
  for await (const p of pieces) {
    got.lines.push(...p.lines);
    got.held = p.held;
  }
  return got;
}

// Storage mode is tried first: the page cannot leave server mode once in it.
test('without a host the history is read from the browser storage, then only the lines added', async () => {
  const lines = chain([event(1), event(2), event(3)]);
  const store = new Map();
  io.storage = () => ({ getItem: (k) => store.get(k) ?? null });
  assert.deepEqual(await read(0), { lines: [], held: 0, restart: false });
  store.set(HISTORY_KEY, `${lines[0]}\n${lines[1]}\n`);
  const first = await read(0);
  assert.deepEqual(first, { lines: lines.slice(0, 2), held: 2, restart: false });
  store.set(HISTORY_KEY, lines.join('\n'));
  assert.deepEqual(await read(first.held), { lines: [lines[2]], held: 3, restart: false });
  store.set(HISTORY_KEY, lines[0]);
  assert.deepEqual(await read(3), { lines: [lines[0]], held: 1, restart: true });
});

test('under the host the history is read whole, then from the bytes already held', async () => {
  enterServerMode();
  const lines = chain([event(1, { act: 'Café bill paid' }), event(2), event(3)]);
  let file = utf8(`${lines[0]}\n${lines[1]}\n${lines[2].slice(0, 40)}`);
  const asked = [];
  io.fetch = async (url, init) => {
    asked.push(url);
    assert.equal(init.headers['X-TW'], '1');
    const from = Number(new URL(url, 'http://h').searchParams.get('from') || 0);
    return new Response(file.slice(from), { headers: { 'X-TW-History-Size': String(file.length) } });
  };
  // An append still being written is left for the next read.
  const first = await read(0);
  assert.deepEqual(first.lines, lines.slice(0, 2));
  assert.equal(first.held, utf8(`${lines[0]}\n${lines[1]}\n`).length);
  file = utf8(`${lines.join('\n')}\n`);
  const next = await read(first.held);
  assert.deepEqual(next, { lines: [lines[2]], held: file.length, restart: false });
  assert.deepEqual(asked, ['/api/history', `/api/history?from=${first.held}`]);
  // A history shorter than what was held was replaced: it is read again from its start.
  file = utf8(`${lines[0]}\n`);
  assert.deepEqual(await read(next.held), { lines: [lines[0]], held: file.length, restart: true });
  // A long history is taken in as its bytes arrive, each piece whole lines, whatever the cuts.
  const many = chain(Array.from({ length: 200 }, (_, k) => event(k + 1, { act: `Bill № ${k} paid` })));
  file = utf8(`${many.join('\n')}\n`);
  io.fetch = async () => new Response(new ReadableStream({
    start(c) {
      for (let at = 0; at < file.length; at += 1000) c.enqueue(file.slice(at, at + 1000));
      c.close();
    },
  }));
  const { pieces } = await readHistory(0);
  let count = 0;
  const taken = [];
  for await (const p of pieces) {
    count++;
    taken.push(...p.lines);
  }
  assert.ok(count > 50, `${count} pieces`);
  assert.deepEqual(taken, many);
  // Nor does a long history that arrives at once come in one piece.
  const long = chain(Array.from({ length: 5000 }, (_, k) => event(k + 1)));
  file = utf8(`${long.join('\n')}\n`);
  io.fetch = async () => new Response(file);
  assert.ok(file.length > 1.2e6);
  const all = [];
  for await (const p of (await readHistory(0)).pieces) all.push(p);
  assert.ok(all.length >= 2, `${all.length} pieces`);
  assert.deepEqual(all.flatMap((p) => p.lines), long);
  assert.equal(all.at(-1).held, file.length);
  io.fetch = async () => new Response('no', { status: 404 });
  await assert.rejects(readHistory(0), /could not be read \(HTTP 404\)/);
});
