import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade } from '../src/core/books.js';
import { post } from '../src/core/ledger.js';
import {
  deletable, deleteManual, newestEntries, postManual, postQuick, srcLabel,
} from '../src/accounting/journal.js';

const D = '2025-04-02';
const L = (a, d, c) => ({ a, d, c });

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('a balanced manual entry posts with a fresh manual source link, an empty ref and the trimmed memo', () => {
  const e = postManual(D, '  Loan received ', [L('1000', 500, 0), L('', 0, 0), L('2500', 0, 500)]);
  assert.deepEqual({ date: e.date, memo: e.memo, ref: e.ref, t: e.src.t, lines: e.lines }, {
    date: D, memo: 'Loan received', ref: '', t: 'je',
    lines: [{ a: '1000', d: 500, c: 0 }, { a: '2500', d: 0, c: 500 }],
  });
  assert.notEqual(e.src.id, e.id);
  assert.equal(postManual(D, 'again', [L('1000', -5, 0), L('2500', -5, 0), L('6900', 0, -10)]).lines.length, 3,
    'negative amounts are allowed');
});

test('manual entry refusals in their order, then the ledger\'s, each leaving the journal as it was', () => {
  for (const [lines, msg] of [
    [[L('1000', 100, 0), L('', 0, 0)], 'Enter at least one debit and one credit.'],
    [[L('1000', 0.001, 0), L('2500', 0, 0.004)], 'Enter at least one debit and one credit.'],
    [[L('1000', 100, 100), L('', 0, 100)], 'Choose an account on every line.'],
    [[L('1000', 100, 100), L('2500', 0, 0), L('3000', 0, 0)], 'Enter at least one debit and one credit.'],
    [[L('1000', 100, 100), L('2500', 0, 100)], 'A line can have a debit or a credit, not both.'],
    [[L('1000', 100, 0), L('6900', 100, 0)], 'Entry is out of balance: debits must equal credits.'],
    [[L('1000', 100, 0), L('2500', 0, 99.99)], 'Entry is out of balance: debits must equal credits.'],
    [[L('1000', 100, 0), L('gone', 0, 100)], 'Entry uses an account that does not exist.'],
  ]) {
    assert.throws(() => postManual(D, 'x', lines), { message: msg }, msg);
    assert.equal(db.journal.length, 0);
  }
});

test('newest first, same-date entries latest-posted first, only the newest 250', () => {
  post('2025-01-02', 'b', [L('1000', 1, 0), L('3000', 0, 1)]);
  post('2025-01-03', 'c', [L('1000', 1, 0), L('3000', 0, 1)]);
  post('2025-01-02', 'b2', [L('1000', 1, 0), L('3000', 0, 1)]);
  post('2025-01-01', 'a', [L('1000', 1, 0), L('3000', 0, 1)]);
  assert.deepEqual(newestEntries().map((e) => e.memo), ['c', 'b2', 'b', 'a']);
  for (let i = 0; i < 250; i++) post('2025-02-01', `n${i}`, [L('1000', 1, 0), L('3000', 0, 1)]);
  const shown = newestEntries();
  assert.equal(shown.length, 250);
  assert.equal(shown[0].memo, 'n249');
  assert.equal(shown.at(-1).memo, 'n0');
  // Entries posted after the list was first read, an older date among them, move the cut.
  post('2025-01-15', 'old', [L('1000', 1, 0), L('3000', 0, 1)]);
  post('2025-03-01', 'new', [L('1000', 1, 0), L('3000', 0, 1)]);
  const later = newestEntries().map((e) => e.memo);
  assert.deepEqual([later.length, later[0], later[1], later.at(-1)], [250, 'new', 'n249', 'n1']);
});

test('badges and deletion: only entries with a manual source link can be deleted', () => {
  const src = (t) => ({ src: t === undefined ? null : { t, id: 'x' } });
  for (const [t, label, del] of [
    ['je', 'Manual entry', true], [undefined, 'Manual entry', false], ['inv', 'Invoice', false],
    ['pay', 'Payment', false], ['exp', 'Expense', false], ['stk', 'Inventory', false],
    ['bill', 'Bill', false], ['billpay', 'Bill payment', false], ['zzz', 'Entry', false],
  ]) {
    assert.equal(srcLabel(src(t)), label, String(t));
    assert.equal(deletable(src(t)), del, String(t));
  }
  const manual = postManual(D, 'm', [L('1000', 5, 0), L('3000', 0, 5)]);
  const bill = post(D, 'Bill – X', [L('6200', 5, 0), L('2000', 0, 5)], { t: 'bill', id: 'b1' });
  assert.throws(() => deleteManual(bill.id), /Only manual entries/);
  deleteManual(manual.id);
  assert.deepEqual(db.journal.map((e) => e.id), [bill.id]);
});

test('quick entries post the table\'s two lines with the title (and the typed memo) as memo', () => {
  const v = { date: D, amount: 250, acct: '1010', to: '1020', memo: '' };
  const lines = (e) => e.lines.map((l) => [l.a, l.d, l.c]);
  const contrib = postQuick('contrib', v);
  assert.deepEqual([contrib.memo, contrib.src.t, lines(contrib)],
    ['Owner contribution', 'je', [['1010', 250, 0], ['3000', 0, 250]]]);
  const draw = postQuick('draw', { ...v, memo: 'rent at home' });
  assert.deepEqual([draw.memo, lines(draw)], ['Owner draw – rent at home', [['3100', 250, 0], ['1010', 0, 250]]]);
  const card = postQuick('transfer', { ...v, acct: '1000', to: '2100' });
  assert.deepEqual([card.memo, lines(card)], ['Transfer between accounts', [['2100', 250, 0], ['1000', 0, 250]]]);
  assert.ok(deletable(card));
});

test('quick entry refusals change nothing; a draw needs an account numbered 3100, found by number', () => {
  const v = { date: D, amount: 10, acct: '1000', to: '1020', memo: '' };
  for (const [k, vals, msg] of [
    ['contrib', { ...v, amount: 0 }, 'Enter an amount.'],
    ['contrib', { ...v, amount: 0.004 }, 'Enter an amount.'],
    ['transfer', { ...v, amount: -1, to: '1000' }, 'Enter an amount.'],
    ['transfer', { ...v, to: '1000' }, 'Choose two different accounts.'],
  ]) {
    assert.throws(() => postQuick(k, vals), { message: msg });
  }
  db.accounts = db.accounts.filter((a) => a.num !== '3100');
  assert.throws(() => postQuick('draw', v), { message: "Add an Owner's Draws account numbered 3100 first." });
  assert.equal(db.journal.length, 0);
  db.accounts.push({ id: 'k9x', num: '3100', name: 'Draws', type: 'equity', sys: false });
  assert.equal(postQuick('draw', v).lines[0].a, 'k9x');
});

test('the start date refuses manual and quick entries alike', () => {
  db.importStart = '2025-05-01';
  assert.throws(() => postManual(D, 'x', [L('1000', 5, 0), L('3000', 0, 5)]), /before your start date/);
  assert.throws(() => postQuick('contrib', { date: D, amount: 5, acct: '1000', memo: '' }), /before your start date/);
  assert.equal(db.journal.length, 0);
});
