// The books document and its helpers, and the ledger engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  aLabel, acctOpts, addDays, addMonths, cName, change, sortedBy, tally, daysBetween, db, esc, fmtDate, isoOf, money, natCmp, payFromOpts, r2,
  seed, setDb, sortedAccts, starterItems, sum, tx, uid, upgrade,
} from '../src/core/books.js';
import { acctUsed, balances, nat, netIncome, post, typeTotal, unpost } from '../src/core/ledger.js';

const fresh = (patch = {}) => setDb(Object.assign(upgrade(seed()), patch));
const je = (a, b, amt, date = '2025-03-01', src = { t: 'je', id: 'x' }) =>
  post(date, 'm', [{ a, d: amt }, { a: b, c: amt }], src);

test('r2 rounds half away from zero, nudging values stored a hair below the half cent', () => {
  for (const [x, want] of [[1.005, 1.01], [2.675, 2.68], [-2.675, -2.68], [-1.005, -1.01], [0.125, 0.13],
    ['abc', 0], [0.004, 0], [-0.004, 0], [undefined, 0], [NaN, 0], ['12.345', 12.35]]) {
    assert.equal(r2(x), want, `r2(${x})`);
  }
  assert.ok(Object.is(r2(-0.004), 0), 'no negative zero');
});

test('money shows dollars, negatives in parentheses, never ($0.00)', () => {
  for (const [x, want] of [[-0.004, '$0.00'], [-1234.5, '($1,234.50)'], [1234567.891, '$1,234,567.89'],
    [1234.5, '$1,234.50'], ['x', '$0.00'], [0.005, '$0.01']]) {
    assert.equal(money(x), want);
  }
});

test('sum adds unrounded and rounds the total once', () => {
  assert.equal(sum([0.004, 0.004, 0.004], (x) => x), 0.01);
  assert.equal(sum([{ v: 'a' }, { v: 2 }], (o) => o.v), 2);
  assert.equal(sum([], (x) => x), 0);
});

test('date arithmetic clamps months and overflows days', () => {
  const cases = [
    [addMonths('2024-01-31', 1), '2024-02-29'], [addMonths('2023-01-31', 1), '2023-02-28'],
    [addMonths('2024-11-30', 3), '2025-02-28'], [addMonths('2024-05-15', -6), '2023-11-15'],
    [addMonths('2024-03-31', -1), '2024-02-29'], [addMonths('2024-12-15', 1), '2025-01-15'],
    [addDays('2024-12-31', 1), '2025-01-01'], [addDays('2024-03-01', -1), '2024-02-29'],
    [addDays('2025-01-31', 1), '2025-02-01'],
    [fmtDate('2025-03-07'), '03/07/2025'], [fmtDate(''), ''], [fmtDate(undefined), ''],
    // What a date shows goes into markup as it stands, whatever a file put there.
    [fmtDate('2025-03-07"><img src=x onerror=alert(1)>'), '03/07&quot;&gt;&lt;img src=x onerror=alert(1)&gt;/2025'],
    [fmtDate("<b>not a date</b>"), '&lt;b&gt;not a date&lt;/b&gt;'], [fmtDate(20250307), '20250307'],
    [daysBetween('2025-03-01', '2025-04-01'), 31], [daysBetween('2025-11-10', '2025-10-31'), -10],
    // Years below 1000 keep four digits, and years below 100 are not taken for 1900-1999.
    [isoOf(5, 1, 2), '0005-01-02'], [isoOf(999, 12, 31), '0999-12-31'], [addDays('0005-01-01', -1), '0004-12-31'],
    [addMonths('0099-12-31', 2), '0100-02-28'], [addMonths('0004-01-31', 1), '0004-02-29'],
    [daysBetween('0099-12-31', '0100-01-01'), 1],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('uid is base-36 time plus five random characters and does not repeat', () => {
  const ids = new Set(Array.from({ length: 2000 }, uid));
  assert.equal(ids.size, 2000);
  for (const id of [...ids].slice(0, 20)) assert.match(id, /^[0-9a-z]+$/);
  assert.equal(uid().length, Date.now().toString(36).length + 5);
});

test('esc makes any value safe in markup and attributes', () => {
  assert.equal(esc(`<a href="x">Tom's & co</a>`), '&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; co&lt;/a&gt;');
  assert.equal(esc(null), '');
  assert.equal(esc(undefined), '');
  assert.equal(esc(0), '0');
});

test('natCmp orders digit runs by value and everything else as text', () => {
  const sorted = ['INV-10000', 'INV-1010', 'inv-2', 'INV-999', 'INV-1000', 'INV-0999', 'INV-', '', null, 'INV-1000a', 'A2B', 'A10'];
  sorted.sort(natCmp);
  assert.deepEqual(sorted, ['', null, 'A2B', 'A10', 'INV-', 'INV-999', 'INV-0999', 'INV-1000', 'INV-1000a', 'INV-1010', 'INV-10000', 'inv-2']);
  assert.equal(natCmp('007', '7') > 0, true, 'more leading zeros last');
  assert.equal(natCmp('12345678901234567890', '12345678901234567891') < 0, true, 'long runs compare exactly');
});

test('seed holds the 41 starter accounts and the twelve protected special accounts', () => {
  const d = seed();
  assert.equal(d.accounts.length, 41);
  assert.equal(d.accounts.filter((a) => a.sys).length, 12);
  assert.deepEqual(Object.values(d.sys).sort(), d.accounts.filter((a) => a.sys).map((a) => a.id).sort());
  assert.deepEqual(d.accounts.filter((a) => a.cash).map((a) => a.num), ['1000', '1010', '1020']);
  assert.ok(d.accounts.every((a) => a.id === a.num));
  assert.equal(d.setup, false);
  assert.equal(d.company.nextInv, 1001);
  assert.ok(!('bills' in d) && !('accent' in d.company));
});

test('upgrade fills missing collections and decides setup from the company name', () => {
  const old = { v: 1, company: { name: 'Old Shop' }, sys: {}, accounts: [{ id: '1' }], journal: null };
  upgrade(old);
  assert.equal(old.setup, true);
  for (const k of ['bills', 'projects', 'tasks', 'time', 'imports', 'clients', 'journal']) assert.deepEqual(old[k], []);
  assert.deepEqual(old.accounts, [{ id: '1' }]);
  assert.equal(upgrade({ company: { name: '' } }).setup, false);
  assert.equal(upgrade({}).setup, false);
  assert.equal(upgrade({ setup: false, company: { name: 'Named' } }).setup, false, 'a stored flag is kept');
});

test('starterItems by kind', () => {
  const names = (k) => starterItems(k).map((i) => i.sku);
  assert.deepEqual(names('service'), ['SVC-HR', 'SVC-JOB', 'PLAN-MO']);
  assert.deepEqual(names('retail'), ['PROD-001', 'SHIP']);
  assert.deepEqual(names('both'), ['SVC-HR', 'SVC-JOB', 'PLAN-MO', 'PROD-001', 'SHIP']);
  const [prod] = starterItems('retail');
  assert.equal(prod.track, true);
  assert.equal(prod.incomeAcct, '4200');
  assert.equal(starterItems('service')[0].name, 'Service \u2014 hourly');
});

test('accounts sort naturally by number; labels and options follow', () => {
  fresh({ accounts: ['10000', '1010', '999', '1000'].map((n) => ({ id: 'a' + n, num: n, name: 'N' + n, type: 'asset' })) });
  assert.deepEqual(sortedAccts().map((a) => a.num), ['999', '1000', '1010', '10000']);
  assert.equal(aLabel('a999'), '999 \u00b7 N999');
  assert.equal(aLabel('gone'), '(deleted account)');
  assert.deepEqual(acctOpts((a) => a.num !== '1000').map(([id]) => id), ['a999', 'a1010', 'a10000']);
  assert.deepEqual(acctOpts()[1], ['a1000', '1000 \u00b7 N1000']);
});

test('payFromOpts offers cash, liabilities and owner capital; cName falls back to walk-in', () => {
  fresh({ clients: [{ id: 'c1', name: 'Ann' }, { id: 'c2', name: '' }] });
  assert.deepEqual(payFromOpts().map(([id]) => id), ['1000', '1010', '1020', '2000', '2100', '2200', '2300', '2500', '3000']);
  assert.deepEqual(['c1', 'c2', 'nope', ''].map(cName), ['Ann', 'Walk-in customer', 'Walk-in customer', 'Walk-in customer']);
});

test('post rounds lines, drops zero lines, and records nothing when none is left', () => {
  fresh();
  assert.equal(post('2025-01-01', 'm', [{ a: '1000', d: 0.004 }, { a: '3000', c: 0.004 }]), undefined);
  assert.equal(db.journal.length, 0);
  const e = post('2025-01-01', 'm', [{ a: '1000', d: 100, x: 1 }, { a: '3000', c: 99.996 }, { a: '1010' }]);
  assert.deepEqual(e.lines, [{ a: '1000', d: 100, c: 0 }, { a: '3000', d: 0, c: 100 }]);
  assert.equal(e.ref, '');
  assert.equal(e.src, null);
  assert.equal(db.journal.length, 1);
});

test('post refuses with exact messages and changes nothing', () => {
  fresh({ importStart: '2025-01-01' });
  const refusals = [
    [() => post('2025-02-01', 'm', [{ a: '1000', d: 100 }, { a: '3000', c: 99.99 }]),
      'Entry is out of balance: debits must equal credits.'],
    [() => post('2025-02-01', 'm', [{ a: '1000', d: 5 }, { a: 'gone', c: 5 }]),
      'Entry uses an account that does not exist.'],
    [() => je('1000', '3000', 5, '2024-12-31'),
      'That date is before your start date in Tillwright (01/01/2025). Activity before then stays in your ' +
      'old system. Use a date on or after the start date, or change the start date under Import / switch.'],
  ];
  for (const [fn, message] of refusals) assert.throws(fn, { message });
  assert.equal(db.journal.length, 0);
  je('1000', '3000', 5, '2024-12-31', { t: 'open', id: 'b1' });
  je('1000', '3000', 5, '2025-01-01');
  assert.equal(db.journal.length, 2);
});

test('unpost removes exactly one record\'s entries', () => {
  fresh();
  je('1000', '3000', 1, '2025-01-01', { t: 'inv', id: 'A' });
  je('1000', '3000', 2, '2025-01-01', { t: 'inv', id: 'A' });
  je('1000', '3000', 3, '2025-01-01', { t: 'pay', id: 'A' });
  post('2025-01-01', 'm', [{ a: '1000', d: 4 }, { a: '3000', c: 4 }]);
  unpost('inv', 'nothing');
  assert.equal(db.journal.length, 4);
  unpost('inv', 'A');
  assert.deepEqual(db.journal.map((e) => e.lines[0].d), [3, 4]);
});

test('balances honour inclusive, open and crossed bounds; nat and totals use the normal side', () => {
  fresh();
  je('1000', '4000', 100, '2025-01-01');
  je('6000', '1000', 30, '2025-02-15');
  je('1000', '4000', 50, '2099-01-01');
  assert.deepEqual(balances('2025-01-01', '2025-02-15'), { 1000: 70, 4000: -100, 6000: 30 });
  assert.deepEqual(balances('', ''), { 1000: 120, 4000: -150, 6000: 30 });
  assert.deepEqual(balances('2025-03-01', '2025-01-01'), {});
  assert.deepEqual(balances('2025-01-02', ''), { 1000: 20, 6000: 30, 4000: -50 });
  const income = db.accounts.find((a) => a.id === '4000');
  const expense = db.accounts.find((a) => a.id === '6000');
  assert.equal(nat(income, -250), 250);
  assert.equal(nat(expense, -20), -20);
  assert.equal(nat(expense, undefined), 0);
  assert.equal(typeTotal(balances('', ''), 'income'), 150);
  assert.equal(netIncome('', '2025-12-31'), 70);
});

test('acctUsed counts journal lines and item income accounts', () => {
  fresh({ items: [{ id: 'i', incomeAcct: '4300' }] });
  je('1000', '4000', 1);
  assert.deepEqual(['1000', '4000', '4300', '4100'].map(acctUsed), [true, true, true, false]);
});

test('tx puts the books back exactly when the action throws, and keeps them when it succeeds', () => {
  fresh({ items: [{ id: 'i', qty: 3, lines: [{ stocked: false }] }] });
  je('1000', '3000', 7);
  je('1000', '4000', 2);
  const before = JSON.stringify(db);
  const live = db;
  const balBefore = balances('', '');
  assert.throws(() => tx(() => {
    je('1000', '3000', 10);
    unpost('x', 'none'); // the journal replaced by a filtered copy, as removing entries does
    db.journal.shift();
    db.company.name = 'Changed';
    db.clients.push({ id: 'c' });
    change('items', db.items[0], { qty: 1, lines: [{ stocked: true }] });
    assert.throws(() => { db.items[0].lines[0].stocked = false; }, TypeError, 'records are never edited in place');
    assert.notDeepEqual(balances('', ''), balBefore);
    je('1000', 'gone', 5);
  }), { message: 'Entry uses an account that does not exist.' });
  assert.equal(JSON.stringify(db), before);
  assert.equal(db, live, 'the document object itself stays the live one');
  assert.deepEqual(balances('', ''), balBefore, 'balances read the restored journal');
  assert.equal(tx(() => je('1000', '3000', 10)).memo, 'm');
  assert.equal(db.journal.length, 3);
  // An action made of others: the outer tx puts back what the inner one changed before refusing.
  const mid = JSON.stringify(db);
  assert.throws(() => tx(() => {
    db.company.name = 'Outer';
    tx(() => { je('1000', '3000', 1); je('1000', 'gone', 1); });
  }), { message: 'Entry uses an account that does not exist.' });
  assert.equal(JSON.stringify(db), mid);
  assert.throws(() => tx(() => { db.company.name = 'Later'; je('1000', 'gone', 1); }));
  assert.equal(JSON.stringify(db), mid, 'a later tx snapshots again after a refused nested one');
});

test('form values: numbers default to 0, text is trimmed, tick boxes are true or false', async () => {
  const { formValues } = await import('../src/core/shell.js');
  const fields = [
    { k: 'n1', type: 'number' }, { k: 'n2', type: 'number' }, { k: 'n3', type: 'number' },
    { k: 't', label: 'T' }, { k: 's', type: 'select' }, { k: 'd', type: 'date' }, { k: 'c', type: 'checkbox' },
  ];
  const raw = { n1: '', n2: 'abc', n3: ' 12.5 ', t: '  Widget  ', s: 'b', d: '', c: false };
  assert.deepEqual(formValues(fields, (k) => raw[k]), { n1: 0, n2: 0, n3: 12.5, t: 'Widget', s: 'b', d: '', c: false });
});

test('sortedBy keeps the order of a list through appends, replacements and removals', () => {
  const cmp = (a, b) => a.n - b.n;
  const list = [5, 1, 9, 3].map((n) => ({ n }));
  const order = () => sortedBy(list, cmp).map((r) => r.n);
  const same = (label) => assert.deepEqual(order(), list.map((r) => r.n).sort((a, b) => a - b), label);
  same('first sort');
  list.push({ n: 4 }, { n: 0 });
  same('appended');
  list[1] = { n: 10 };
  same('replaced in place');
  for (let i = 0; i < 100; i++) list.push({ n: (i * 37) % 101 });
  same('more changes than are worth patching');
  const fewer = list.filter((r) => r.n % 2);
  assert.deepEqual(sortedBy(fewer, cmp).map((r) => r.n), fewer.map((r) => r.n).sort((a, b) => a - b), 'another list');
  sortedBy(list, cmp).pop();
  same('callers get copies');
});

test('tally keeps a sum over a list through appends, replacements, removals and a new salt', () => {
  const cents = (r, extra) => r.c + (extra || 0);
  const list = [5, 1, 9].map((c) => ({ c }));
  const same = (label, salt) => assert.equal(tally(list, cents, salt), list.reduce((s, r) => s + r.c + (salt || 0), 0), label);
  same('first count');
  list.push({ c: 40 });
  same('appended');
  list[0] = { c: -7 };
  same('replaced in place');
  list.splice(1, 2);
  same('removed from the middle');
  list.length = 1;
  same('cut short');
  same('a new salt counts afresh', 100);
  const other = [{ c: 3 }];
  assert.equal(tally(other, cents, 100), 103, 'another list');
});
