import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade } from '../src/core/books.js';
import { post } from '../src/core/ledger.js';
import { gl, ledgerCsv, ledgerData, settlePeriod } from '../src/accounting/gl.js';

const L = (a, d, c) => ({ a, d, c });

// A small January: an opening balance in December, lines posted out of date order, two entries
// on one date, one entry with two lines on one account, and a February entry after the period.
beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
  post('2024-12-20', 'Owner put in', [L('1000', 1000, 0), L('3000', 0, 1000)]);
  post('2025-01-05', 'Loan, bank', [L('1000', 500, 0), L('2500', 0, 500)], null, 'L1');
  post('2025-01-10', 'Repay', [L('2500', 100, 0), L('1000', 0, 100)]);
  post('2025-01-03', 'Paper', [L('6200', 20, 0), L('1000', 0, 20)]);
  post('2025-01-10', 'Split', [L('6200', 5, 0), L('6200', 7.5, 0), L('1000', 0, 12.5)]);
  post('2025-02-01', 'Rent', [L('6150', 800, 0), L('1000', 0, 800)]);
  Object.assign(gl, { a: '', from: '2025-01-01', to: '2025-01-31' });
});

// [number, opening, [date memo d c run]..., closing] per section.
const brief = (secs) => secs.map((s) => [s.a.num, s.open, s.rows.map((r) => `${r.date} ${r.memo} ${r.d} ${r.c} ${r.run}`), s.end]);

test('sections of a period: opening, lines in date then posting order, running balances, closing', () => {
  assert.deepEqual(brief(ledgerData()), [
    ['1000', 1000, ['2025-01-03 Paper 0 20 980', '2025-01-05 Loan, bank 500 0 1480',
      '2025-01-10 Repay 0 100 1380', '2025-01-10 Split 0 12.5 1367.5'], 1367.5],
    ['2500', 0, ['2025-01-05 Loan, bank 0 500 500', '2025-01-10 Repay 100 0 400'], 400],
    ['3000', 1000, [], 1000],
    ['6200', 0, ['2025-01-03 Paper 20 0 20', '2025-01-10 Split 5 0 25', '2025-01-10 Split 7.5 0 32.5'], 32.5],
  ]);
  assert.deepEqual(ledgerData()[0].rows[1], { date: '2025-01-05', ref: 'L1', memo: 'Loan, bank', d: 500, c: 0, run: 1480 });
});

test('which sections show for each filter', () => {
  for (const [filter, want] of [
    [{ a: '4000' }, [['4000', 0, [], 0]]],
    [{ a: 'gone' }, []],
    [{ a: '6150', to: '' }, [['6150', 0, ['2025-02-01 Rent 800 0 800'], 800]]],
    [{ a: '1000', from: '2025-03-01', to: '2025-03-31' }, [['1000', 567.5, [], 567.5]]],
    [{ from: '2026-01-01', to: '2026-12-31' }, [['1000', 567.5, [], 567.5], ['2500', 400, [], 400],
      ['3000', 1000, [], 1000], ['6150', 800, [], 800], ['6200', 32.5, [], 32.5]]],
    [{ from: '2025-02-01', to: '2025-01-31' }, [['1000', 1367.5, [], 1367.5], ['2500', 400, [], 400],
      ['3000', 1000, [], 1000], ['6200', 32.5, [], 32.5]]],
  ]) {
    Object.assign(gl, { a: '', from: '2025-01-01', to: '2025-01-31' }, filter);
    assert.deepEqual(brief(ledgerData()), want, JSON.stringify(filter));
  }
  Object.assign(gl, { a: '', from: '', to: '' });
  assert.deepEqual(ledgerData().map((s) => [s.a.num, s.open, s.rows.length]),
    [['1000', 0, 6], ['2500', 0, 2], ['3000', 0, 1], ['6150', 0, 1], ['6200', 0, 3]], 'no bounds: every entry');
});

test('running balances are taken to the cent at every line', () => {
  for (let i = 0; i < 10; i++) post('2025-01-20', `tip ${i}`, [L('4900', 0, 0.1), L('1010', 0.1, 0)]);
  gl.a = '4900';
  const [s] = ledgerData();
  assert.deepEqual(s.rows.slice(0, 3).map((r) => r.run), [0.1, 0.2, 0.3]);
  assert.equal(s.end, 1);
});

test('an empty start puts the period back to this year so far; an empty end alone stays open', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 6, 4, 9) });
  for (const [before, after] of [
    [{ from: '', to: '2024-05-05' }, { from: '2025-01-01', to: '2025-07-04' }],
    [{ from: '', to: '' }, { from: '2025-01-01', to: '2025-07-04' }],
    [{ from: '2024-02-01', to: '' }, { from: '2024-02-01', to: '' }],
  ]) {
    Object.assign(gl, before);
    settlePeriod();
    assert.deepEqual({ from: gl.from, to: gl.to }, after);
  }
});

test('the CSV: number and name, an opening row, ISO dates, empty cells for zero amounts, no closing rows', () => {
  post('2025-01-12', 'Said "thanks"', [L('2500', -2, 0), L('6900', 2, 0), L('1000', 0, 0)]);
  gl.a = '2500';
  assert.equal(ledgerCsv(ledgerData()), [
    'Account,Date,Ref,Description,Debit,Credit,Balance',
    '2500 Loans Payable,,,Opening balance,,,0.00',
    '2500 Loans Payable,2025-01-05,L1,"Loan, bank",,500.00,500.00',
    '2500 Loans Payable,2025-01-10,,Repay,100.00,,400.00',
    '2500 Loans Payable,2025-01-12,,"Said ""thanks""",-2.00,,402.00',
  ].join('\r\n'));
  assert.equal(ledgerCsv([]), 'Account,Date,Ref,Description,Debit,Credit,Balance');
});
