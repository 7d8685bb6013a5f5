import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade, today, addDays } from '../src/core/books.js';
import {
  AP, billById, billCatOpts, billEditRefusal, billPayOpts, billStatus, billsUnder, billTotal,
  newBillLine, overdueBills, postBill, recordBillPayment, saveBill, stillToPay, vendorNames, voidBill,
} from '../src/purchases/bills.js';

const T = today();
const head = { vendor: 'Staples', ref: 'S-77', date: T, due: addDays(T, 30), memo: '' };
const line = (acct, amount, desc = '') => ({ acct, desc, amount });
const entries = (t, id) => db.journal.filter((e) => e.src?.t === t && e.src.id === id);
const snapshot = () => JSON.stringify({ bills: db.bills, journal: db.journal, accounts: db.accounts });

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('two lines on one category post two debits and one credit of the total to payables; zero lines are dropped', () => {
  const b = saveBill({ ...head, vendor: '  Staples ', memo: ' paper ' },
    [line('6200', 40.005, ' toner '), line('6200', 0), line('6200', 60)]);
  assert.deepEqual(b.lines, [line('6200', 40.01, 'toner'), line('6200', 60)]);
  assert.equal(b.vendor, 'Staples');
  assert.equal(b.memo, 'paper');
  const [e, ...more] = entries('bill', b.id);
  assert.equal(more.length, 0);
  assert.deepEqual({ date: e.date, memo: e.memo, ref: e.ref, lines: e.lines }, {
    date: T, memo: 'Bill S-77 – Staples', ref: 'S-77',
    lines: [{ a: '6200', d: 40.01, c: 0 }, { a: '6200', d: 60, c: 0 }, { a: '2000', d: 0, c: 100.01 }],
  });
  assert.equal(saveBill({ ...head, ref: '' }, [line('6100', 5)]).payments.length, 0);
  assert.equal(db.journal.at(-1).memo, 'Bill – Staples');
});

test('the bill form refuses in its order and changes nothing', () => {
  const cases = [
    [head, [line('6200', 0), line('6200', 0.004)], 'Enter at least one amount.'],
    [{ ...head, vendor: ' ' }, [line('6200', 10), line('6200', -5)], 'Amounts must be more than zero.'],
    [{ ...head, vendor: ' ' }, [line('6200', 10), line('gone', 5)], 'Choose a category on every line.'],
    [{ ...head, vendor: '  ', due: '2000-01-01' }, [line('6200', 10)], 'Enter the vendor.'],
    [{ ...head, due: addDays(T, -1) }, [line('6200', 10)], 'The due date is before the bill date.'],
  ];
  for (const [v, lines, msg] of cases) {
    const before = snapshot();
    assert.throws(() => saveBill(v, lines), { message: msg });
    assert.equal(snapshot(), before, msg);
  }
});

test('a bill the ledger refuses leaves bills and journal as they were, new or edited; a retry saves the live bill', () => {
  const b = saveBill(head, [line('6200', 10)]);
  db.importStart = addDays(T, 1);
  const before = snapshot();
  assert.throws(() => saveBill(head, [line('6200', 20)]), /before your start date/);
  assert.throws(() => saveBill({ ...head, vendor: 'Office Depot' }, [line('6100', 20)], b.id), /before your start date/);
  assert.equal(snapshot(), before);
  // The same form saved again with a good date must change the bill in the books, not a stale copy.
  const later = addDays(T, 2);
  saveBill({ ...head, vendor: 'Office Depot', date: later, due: later }, [line('6100', 20)], b.id);
  assert.equal(billById(b.id).vendor, 'Office Depot');
  assert.deepEqual(entries('bill', b.id).map((e) => e.lines[0]), [{ a: '6100', d: 20, c: 0 }]);
});

test('status: void, paid, overdue, partial, open in that order; a bill due today is not overdue', () => {
  const bill = (due, paid, extra = {}) => ({
    lines: [line('6200', 100)], due, payments: paid ? [{ amount: paid }] : [], void: false, ...extra,
  });
  const Y = addDays(T, -1);
  for (const [b, want] of [
    [bill(T, 0), 'Open'],
    [bill(Y, 0), 'Overdue'],
    [bill(Y, 40), 'Overdue'],
    [bill(T, 40), 'Partial'],
    [bill(Y, 99.996), 'Paid'],
    [bill(Y, 40, { void: true }), 'Void'],
    [{ lines: [line('2000', 50)], due: T, void: false, opening: true }, 'Open'],
  ]) assert.equal(billStatus(b), want, JSON.stringify(b));
});

test('paying part, then exactly the rest, makes the bill Paid; anything above what is owed is refused', () => {
  const b = saveBill({ ...head, date: addDays(T, -9), due: addDays(T, -3) }, [line('6200', 60), line('6400', 40)]);
  const p = recordBillPayment(b.id, { date: T, amount: 30, acct: '2100', ref: '' });
  assert.equal(billStatus(billById(b.id)), 'Overdue');
  assert.deepEqual(entries('billpay', p.id).map((e) => ({ memo: e.memo, ref: e.ref, lines: e.lines })), [{
    memo: 'Bill payment – Staples (S-77)', ref: 'S-77',
    lines: [{ a: '2000', d: 30, c: 0 }, { a: '2100', d: 0, c: 30 }],
  }]);
  for (const [amount, msg] of [[70.005, 'That is more than the $70.00 still owed.'], [0, 'Enter an amount.'],
    [-5, 'Enter an amount.'], [0.004, 'Enter an amount.']]) {
    const before = snapshot();
    assert.throws(() => recordBillPayment(b.id, { date: T, amount, acct: '1000', ref: '' }), { message: msg });
    assert.equal(snapshot(), before);
  }
  recordBillPayment(b.id, { date: T, amount: 70.004, acct: '1000', ref: '1042' });
  const paid = billById(b.id);
  assert.equal(billStatus(paid), 'Paid');
  assert.deepEqual(paid.payments.map((x) => [x.amount, x.acct, x.ref]), [[30, '2100', ''], [70, '1000', '1042']]);
});

test('a payment the ledger refuses is not appended', () => {
  const b = saveBill(head, [line('6200', 50)]);
  db.importStart = addDays(T, 1);
  const before = snapshot();
  assert.throws(() => recordBillPayment(b.id, { date: T, amount: 10, acct: '1000' }), /before your start date/);
  assert.equal(snapshot(), before);
  const { payments, ...older } = billById(b.id); // older data lacks the list
  db.bills = db.bills.map((x) => (x.id === b.id ? older : x));
  db.importStart = undefined;
  recordBillPayment(b.id, { date: T, amount: 10, acct: '1000' });
  assert.equal(billById(b.id).payments.length, 1);
});

test('voiding removes the bill entry and every payment entry, and empties the payments', () => {
  const b = saveBill(head, [line('6200', 50)]);
  const p = recordBillPayment(b.id, { date: T, amount: 20, acct: '1000', ref: '' });
  voidBill(b.id);
  const v = billById(b.id);
  assert.equal(v.void, true);
  assert.deepEqual(v.payments, []);
  assert.deepEqual(v.lines, [line('6200', 50)]);
  assert.equal(entries('bill', b.id).length + entries('billpay', p.id).length, 0);
  assert.equal(billStatus(v), 'Void');
});

test('voiding an opening bill of 500 with a payment of 200 moves the whole 500 from payables to opening equity', () => {
  const ob = { id: 'ob1', vendor: 'Acme', ref: 'A-1', date: '2025-01-01', due: '2025-01-31', memo: '',
    lines: [line('2000', 500)], payments: [], void: false, opening: true };
  db.bills.push(ob);
  postBill(ob);
  assert.equal(db.journal.length, 0, 'opening bills are never posted');
  const p = recordBillPayment('ob1', { date: T, amount: 200, acct: '1000', ref: '' });
  voidBill('ob1');
  assert.equal(entries('billpay', p.id).length, 0);
  const [e] = entries('bill', 'ob1');
  const obe = db.accounts.find((a) => a.obe);
  assert.deepEqual({ date: e.date, memo: e.memo, ref: e.ref, lines: e.lines }, {
    date: T, memo: 'Opening bill removed – Acme', ref: 'A-1',
    lines: [{ a: '2000', d: 500, c: 0 }, { a: obe.id, d: 0, c: 500 }],
  });
});

test('a refused opening-bill removal leaves the bill, its payments, the chart and the journal as they were', () => {
  db.bills.push({ id: 'ob2', vendor: 'Acme', ref: '', date: '2025-01-01', due: '2025-01-31', memo: '',
    lines: [line('2000', 300)], payments: [], void: false, opening: true });
  recordBillPayment('ob2', { date: T, amount: 100, acct: '1000' });
  db.importStart = addDays(T, 5);
  const before = snapshot();
  assert.throws(() => voidBill('ob2'), /before your start date/);
  assert.equal(snapshot(), before);
});

test('editing is refused for opening bills and bills with payments', () => {
  const b = saveBill(head, [line('6200', 50)]);
  assert.equal(billEditRefusal(billById(b.id)), '');
  recordBillPayment(b.id, { date: T, amount: 1, acct: '1000' });
  assert.match(billEditRefusal(billById(b.id)), /^This bill has payments, so it can’t be edited\./);
  for (const [b, want] of [
    [{ opening: true, payments: [] }, /^Imported opening bills cannot be edited\./],
    [{ opening: true }, /^Imported opening bills cannot be edited\./],
    [{ opening: true, payments: [{ amount: 5 }] }, /^This bill has payments/],
  ]) assert.match(billEditRefusal(b), want, JSON.stringify(b));
});

test('list: chips by status sorted by due date, still-to-pay over bills not void, overdue count', () => {
  const mk = (vendor, due, amount) => saveBill({ ...head, vendor, date: addDays(T, -60), due }, [line('6200', amount)]);
  mk('Late', addDays(T, -2), 10);
  mk('Soon', addDays(T, 9), 20);
  mk('Early', addDays(T, -9), 30);
  const paid = mk('Paid', addDays(T, -1), 40);
  recordBillPayment(paid.id, { date: T, amount: 40, acct: '1000' });
  const gone = mk('Gone', T, 50);
  voidBill(gone.id);
  const names = (k) => billsUnder(k).map((b) => b.vendor);
  assert.deepEqual(names('Unpaid'), ['Early', 'Late', 'Soon']);
  assert.deepEqual(names('Overdue'), ['Early', 'Late']);
  assert.deepEqual(names('Paid'), ['Paid']);
  assert.deepEqual(names('Void'), ['Gone']);
  assert.deepEqual(names('All'), ['Early', 'Late', 'Paid', 'Gone', 'Soon']);
  assert.equal(stillToPay(), 60);
  assert.equal(overdueBills(), 2);
});

test('vendor suggestions: bill vendors and expense payees, distinct, non-empty, in character order', () => {
  db.bills.push({ vendor: 'beta' }, { vendor: 'Zeta' }, { vendor: '' });
  db.expenses.push({ payee: 'Alpha' }, { payee: 'Zeta' });
  assert.deepEqual(vendorNames(), ['Alpha', 'Zeta', 'beta']);
});

test('accounts: payables falls back to 2000; paid-from leaves out payables and sales tax; categories have no bank', () => {
  assert.equal(AP(), '2000');
  db.sys.ap = '2100';
  assert.equal(AP(), '2100');
  const from = billPayOpts().map(([id]) => id);
  assert.deepEqual(from, ['1000', '1010', '1020', '2000', '2300', '2500']);
  delete db.sys.ap;
  assert.equal(AP(), '2000');
  const cats = billCatOpts().map(([id]) => id);
  assert.ok(cats.includes('6200') && cats.includes('5200') && cats.includes('1300'));
  assert.ok(!cats.includes('1000') && !cats.includes('1200') && !cats.includes('2000'));
});

test('a new bill line starts on Office Supplies, or on the first category when 6200 is gone', () => {
  assert.equal(newBillLine().acct, '6200');
  db.accounts = db.accounts.filter((a) => a.id !== '6200');
  assert.equal(newBillLine().acct, '1300');
  assert.equal(billTotal({ lines: [line('6200', 0.1), line('6200', 0.2)] }), 0.3);
});
