import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade } from '../src/core/books.js';
import { postQuick } from '../src/accounting/journal.js';
import { createInvoice, invTotals } from '../src/sales/invoices.js';
import { saveExpense } from '../src/purchases/expenses.js';
import { acceptImport, balanceCheck, linkKey, linkedAcct, undoStatement } from '../src/banking/bank-import.js';
import { clearedKeys, owedOn, registerRows, rowPayee, unclearedRows } from '../src/banking/register.js';

const line = (date, amount, payee, more = {}) => ({ date, amount, payee, memo: '', fitid: '', check: '', ...more });
const account = (lines, more = {}) => ({
  bankId: '021000021', acctId: '000123456789', type: 'checking', currency: 'USD', balance: null, opening: null,
  start: lines[0]?.date || '', end: lines.at(-1)?.date || '', lines, ...more,
});
const take = (l, plan, status = 'new') => ({ line: l, take: true, plan, status, key: `c:${l.date}|${l.amount}` });

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('a register signs rows as the bank does, runs a balance, names payees, and shows what a card owes', () => {
  postQuick('contrib', { date: '2025-01-02', amount: 1000, acct: '1000' });
  saveExpense(null, { date: '2025-01-05', amount: 40, payee: 'Shell', acct: '6650', paidFrom: '1000' });
  saveExpense(null, { date: '2025-01-04', amount: 25.5, payee: 'Staples', acct: '6200', paidFrom: '2100' });
  const rows = registerRows('1000');
  assert.deepEqual(rows.map((r) => [r.date, r.cents, r.balance]), [['2025-01-02', 100000, 100000], ['2025-01-05', -4000, 96000]]);
  assert.equal(rowPayee(rows[1]), 'Shell');
  assert.equal(owedOn('2100'), 25.5);
  assert.equal(registerRows('2100')[0].cents, -2550, 'a card charge is money out');
});

test('an accepted import records every plan at once, clears what it matched, and one undo puts the books back exactly', () => {
  postQuick('contrib', { date: '2025-01-02', amount: 1000, acct: '1000' });
  const inv = createInvoice({ clientId: '', date: '2025-01-03', terms: 15, lines: [{ desc: 'Work', qty: 1, price: 300 }] });
  const sale = postQuick('contrib', { date: '2025-01-06', amount: 103, acct: '1000' }); // stands for a day's card sales
  const before = JSON.parse(JSON.stringify(db));
  const chk = [
    line('2025-01-07', -40, 'SHELL OIL 123'),
    line('2025-01-08', 250, 'Refund from supplier'),
    line('2025-01-09', 300, 'ACH BAKER BROS'),
    line('2025-01-09', 100, 'CARD BATCH'),
    line('2025-01-10', -500, 'CARD PAYMENT'),
    line('2025-01-11', -9, 'skipped'),
  ];
  const card = [line('2025-01-11', 500, 'PAYMENT THANK YOU')];
  const [s1, s2] = acceptImport({
    file: 'both.ofx', format: 'ofx', profile: null,
    parts: [
      {
        acct: '1000', account: account(chk), key: linkKey('ofx', account(chk)),
        lines: [
          take(chk[0], { kind: 'post', payee: 'Shell', acct: '6650', split: null, memo: '' }),
          take(chk[1], { kind: 'post', payee: '', acct: '4900', split: null, memo: '' }),
          take(chk[2], { kind: 'invoices', ids: [inv.id] }, 'matched'),
          take(chk[3], { kind: 'clear', keys: [`je:${sale.src.id}`], fee: 300 }, 'matched'),
          take(chk[4], { kind: 'transfer', acct: '2100', pair: { acct: '2100', index: 0 } }, 'transfer'),
          { ...take(chk[5], { kind: 'post', payee: '', acct: '6900', split: null, memo: '' }), take: false },
        ],
      },
      {
        acct: '2100', account: account(card, { bankId: '', acctId: '4111111111111111', type: 'card' }),
        key: linkKey('ofx', account(card, { bankId: '', acctId: '4111111111111111' })),
        lines: [take(card[0], { kind: 'transfer', acct: '1000', pair: { acct: '1000', index: 4 } }, 'transfer')],
      },
    ],
  });
  assert.equal(db.expenses.at(-1).payee, 'Shell');
  assert.equal(invTotals(db.invoices[0]).due, 0, 'the matched invoice is paid into checking');
  assert.equal(db.bankLines.length, 7);
  assert.equal(db.bankLines[5].status, 'excluded');
  const transfer = db.bankLines.filter((l) => l.recs.length && l.amount === (l.acct === '1000' ? -500 : 500));
  assert.equal(transfer.length, 2);
  assert.deepEqual(transfer[0].recs, transfer[1].recs, 'one transfer entry clears both sides');
  assert.equal(db.journal.filter((e) => e.memo.startsWith('Transfer')).length, 1);
  assert.ok(clearedKeys('1000').has(`je:${sale.src.id}`));
  const fee = db.journal.find((e) => e.memo.startsWith('Card processing fees'));
  assert.deepEqual(fee.lines, [{ a: '6300', d: 3, c: 0 }, { a: '1000', d: 0, c: 3 }]);
  assert.ok(!JSON.stringify(db).includes('123456789'), 'the bank account number is never kept');
  assert.equal(linkedAcct(linkKey('ofx', account(chk))), '1000');
  assert.equal(unclearedRows('1000').length, 1, 'only the owner’s contribution is left uncleared');
  assert.equal(s1.batch, s2.batch);

  assert.equal(undoStatement(s2), 2, 'undoing one account of a file undoes the whole file');
  assert.deepEqual(JSON.parse(JSON.stringify(db)), before);
});

test('a refused plan leaves nothing behind', () => {
  const before = JSON.parse(JSON.stringify(db));
  const l = line('2025-01-07', 300, 'X');
  assert.throws(() => acceptImport({
    file: 'x.ofx', format: 'ofx', profile: null,
    parts: [{ acct: '1000', account: account([l]), key: 'k', lines: [take(l, { kind: 'invoices', ids: ['gone'] }, 'matched')] }],
  }), /no longer exists/);
  assert.deepEqual(JSON.parse(JSON.stringify(db)), before);
});

test('a file is checked against its own balances, and turning the signs is offered only when that adds up', () => {
  const ls = [line('2025-01-02', -20, 'a'), line('2025-01-03', -30, 'b')];
  const bal = (amount) => ({ amount, date: '2025-01-31' });
  const cases = [
    [{ opening: bal(100), balance: bal(50) }, { adds: true, off: 0, inverted: false }],
    [{ opening: bal(100), balance: bal(150) }, { adds: false, off: 100, inverted: true }],
    [{ opening: bal(100), balance: bal(70) }, { adds: false, off: 20, inverted: false }],
  ];
  for (const [b, want] of cases) assert.deepEqual(balanceCheck(account(ls, b)), want);
  assert.equal(balanceCheck(account(ls, { balance: bal(50) })), null, 'no opening balance, nothing to check');
});

test('a card payment that an earlier import recorded as an expense becomes the transfer it is, and undo takes that back', () => {
  const pay = line('2025-01-10', -500, 'CARD PAYMENT');
  acceptImport({
    file: 'chk.ofx', format: 'ofx', profile: null,
    parts: [{ acct: '1000', account: account([pay]), key: 'chk', lines: [take(pay, { kind: 'post', payee: 'Card', acct: '6900', split: null, memo: '' })] }],
  });
  const before = JSON.parse(JSON.stringify(db));
  const key = `exp:${db.expenses[0].id}`;
  const thanks = line('2025-01-11', 500, 'PAYMENT THANK YOU');
  const [s] = acceptImport({
    file: 'card.ofx', format: 'ofx', profile: null,
    parts: [{
      acct: '2100', account: account([thanks]), key: 'card',
      lines: [take(thanks, { kind: 'transfer', acct: '1000', pair: null, other: key }, 'suggested')],
    }],
  });
  assert.equal(db.expenses[0].acct, '2100', 'the payment now moves money from checking to the card');
  assert.deepEqual(registerRows('2100').map((r) => [r.key, r.cents]), [[key, 50000]]);
  assert.ok(clearedKeys('2100').has(key) && clearedKeys('1000').has(key));
  assert.equal(db.journal.length, before.journal.length, 'no second record');
  undoStatement(s);
  assert.deepEqual(JSON.parse(JSON.stringify(db)), before);
});
