import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade } from '../src/core/books.js';
import { post } from '../src/core/ledger.js';
import { chartGroups, deleteAccount, deleteRefusal, openLedger, saveAccount } from '../src/accounting/accounts.js';
import { gl } from '../src/accounting/gl.js';

const L = (a, d, c) => ({ a, d, c });
const byId = (id) => db.accounts.find((a) => a.id === id);
const V = (o) => ({ num: '7000', type: 'expense', name: 'Postage', cash: false, ...o });

const USED = 'The category cannot change once an account is in use.';
const TAKEN = 'That account number is already used.';
const ACTIVITY = 'This account has activity, so it cannot be deleted.';

// 6200 is used by a journal line; 4900 only by an item's income account; 1100 is special but unused.
beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
  post('2025-02-01', 'Paper', [L('6200', 40, 0), L('1000', 0, 40)]);
  db.items.push({ id: 'i1', name: 'Shipping', type: 'service', incomeAcct: '4900' });
});

test('refused saves give the form\'s message and change nothing', () => {
  for (const [id, vals, msg] of [
    [null, V({ num: '1000', type: 'income' }), TAKEN],
    [null, V({ num: ' 6200 ' }), TAKEN],
    ['6000', V({ num: '6100', name: 'Ads' }), TAKEN],
    ['1100', V({ num: '1100', name: 'Accounts Receivable', type: 'liability' }), USED],
    ['6200', V({ num: '6200', name: 'Office Supplies', type: 'cogs' }), USED],
    ['4900', V({ num: '4900', name: 'Other Income', type: 'equity' }), USED],
    [null, V({ num: '   ' }), 'Enter an account number.'],
    [null, V({ name: ' ' }), 'Enter an account name.'],
  ]) {
    const before = JSON.stringify(db);
    assert.throws(() => saveAccount(id && byId(id), vals), { message: msg }, `${id} ${vals.num}`);
    assert.equal(JSON.stringify(db), before);
  }
});

test('accepted saves: renaming and renumbering a special account, keeping its own number, a new account', () => {
  saveAccount(byId('1000'), V({ num: '1001', name: 'Main Checking', type: 'asset', cash: true }));
  assert.deepEqual(byId('1000'), { id: '1000', num: '1001', name: 'Main Checking', type: 'asset', sys: true, cash: true });
  assert.equal(db.journal[0].lines[1].a, '1000', 'postings follow the id, not the number');

  saveAccount(byId('6000'), V({ num: '6000', name: 'Ads', type: 'cogs' }));
  assert.deepEqual([byId('6000').name, byId('6000').type], ['Ads', 'cogs']);

  const n = db.accounts.length;
  const made = saveAccount(null, V({ num: ' 01000 ', name: ' Petty Cash ', type: 'asset', cash: true }));
  assert.equal(db.accounts.length, n + 1);
  assert.deepEqual({ ...made, id: '' }, { id: '', sys: false, num: '01000', type: 'asset', name: 'Petty Cash', cash: true });
  assert.ok(made.id && made.id !== made.num, 'a fresh id, not the number');
});

test('deleting: refused while in use or special, otherwise removed', () => {
  for (const [id, msg] of [
    ['6200', ACTIVITY], ['4900', ACTIVITY], ['1000', ACTIVITY],
    ['1100', 'This account is needed by the books, so it cannot be deleted.'], ['6000', ''],
  ]) assert.equal(deleteRefusal(byId(id)), msg, id);
  assert.throws(() => deleteAccount('4900'), { message: ACTIVITY });
  const n = db.accounts.length;
  deleteAccount('6000');
  deleteAccount('no-such-account');
  assert.equal(db.accounts.length, n - 1);
  assert.equal(byId('6000'), undefined);
});

test('the chart: six groups in order with natural balances over every date and their totals', () => {
  db.accounts = db.accounts.filter((a) => a.type !== 'cogs');
  post('2031-01-01', 'Future rent', [L('6150', 900, 0), L('1000', 0, 900)]);
  post('2025-03-01', 'Loan', [L('1020', 250.5, 0), L('2500', 0, 250.5)]);
  const groups = chartGroups();
  assert.deepEqual(groups.map((g) => g.label),
    ['Assets', 'Liabilities', 'Equity', 'Income', 'Cost of Goods Sold', 'Expenses']);
  const g = Object.fromEntries(groups.map((x) => [x.type, x]));
  assert.deepEqual([g.cogs.rows, g.cogs.total], [[], 0], 'an empty type keeps its card');
  const bal = (type, id) => g[type].rows.find((r) => r.a.id === id).bal;
  assert.equal(bal('asset', '1000'), -940, 'credits beyond debits show negative on an asset');
  assert.equal(bal('liability', '2500'), 250.5);
  assert.equal(bal('expense', '6150'), 900, 'future-dated entries count');
  assert.deepEqual([g.asset.total, g.liability.total, g.expense.total], [-689.5, 250.5, 940]);
  assert.deepEqual(g.asset.rows.map((r) => r.a.num).slice(0, 3), ['1000', '1010', '1020']);
});

test('opening the ledger: one account, from the earlier of the first entry and 1 January, through today', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 5, 15, 12) });
  for (const [dates, from] of [
    [[], '2025-01-01'],
    [['2025-03-01', '2025-01-02'], '2025-01-01'],
    [['2025-03-01', '2023-07-04', '2024-01-01'], '2023-07-04'],
  ]) {
    db.journal = dates.map((date) => ({ id: date, date, memo: '', ref: '', src: null, lines: [] }));
    openLedger('6200');
    assert.deepEqual({ ...gl }, { a: '6200', from, to: '2025-06-15' }, dates.join());
  }
});
