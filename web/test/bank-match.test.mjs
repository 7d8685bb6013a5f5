import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, seed, setDb, uid, upgrade } from '../src/core/books.js';
import { saveExpense } from '../src/purchases/expenses.js';
import { payBill, saveBill } from '../src/purchases/bills.js';
import { addPayment, createInvoice } from '../src/sales/invoices.js';
import { saveClient } from '../src/sales/customers.js';
import { postQuick } from '../src/accounting/journal.js';
import { cleanPayee, lineKeys, matchStatement, ruleFits, ruleFromLine } from '../src/banking/match.js';
import { registerRows } from '../src/banking/register.js';

const TODAY = '2026-04-01';
const line = (date, amount, payee = '', more = {}) => ({ date, amount, payee, memo: '', fitid: '', check: '', ...more });
const match = (acct, lines, opts = {}) => matchStatement(acct, lines, { today: TODAY, ...opts });
const one = (acct, l, opts) => match(acct, [l], opts)[0];
const spend = (date, amount, payee, acct = '6200', paidFrom = '1000') => saveExpense(null, { date, amount, payee, acct, paidFrom });
const customer = (name) => saveClient(null, { name });
const invoiceFor = (c, date, amount) => createInvoice({ clientId: c.id, date, terms: 15, lines: [{ desc: 'Work', qty: 1, price: amount }] });
const cardSale = (c, date, amount) => addPayment(invoiceFor(c, date, amount), { date, amount, method: 'Card', acct: '1000' });

/** Stores the lines as imported from `file` on 3/20, as the import would. */
function imported(acct, lines, file = 'march.ofx') {
  const stmt = { id: uid(), acct, file, date: '2026-03-20' };
  db.statements.push(stmt);
  const keys = lineKeys(lines);
  lines.forEach((l, i) => db.bankLines.push({ id: uid(), stmt: stmt.id, acct, ...l, key: keys[i].content, status: 'new', recs: [], cat: '' }));
}

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('a payee is compared without the bank\'s numbers, dates and leading words', () => {
  const cases = [
    ['POS PURCHASE SHELL OIL 57444 03/14', 'shell oil'],
    ['DEBIT CARD PURCHASE XXXXXXXXXXXX1234 Joe\'s Café', 'joes café'],
    ['ACH DEBIT COMCAST CABLE 8001234567', 'comcast cable'],
    ['CHECKCARD 0314 SQ *BLUE BOTTLE', 'sq blue bottle'],
    ['Recurring  Netflix.com   3/4/26', 'netflix com'],
    ['POS DEBIT 03/14 14:05 WALGREENS', 'walgreens'],
    ['PURCHASE AUTHORIZED ON 03/14 HOME DEPOT #4021', 'home depot'],
    ['PURCHASE', 'purchase'],
    ['', ''],
  ];
  for (const [text, want] of cases) assert.equal(cleanPayee(text), want, text);
});

test('a line is keyed by its FITID and by its content, counting like lines of the same file', () => {
  const keys = lineKeys([
    line('2026-03-14', -20, 'ATM WITHDRAWAL 5561'), line('2026-03-14', -20, 'ATM Withdrawal 7720'),
    line('2026-03-14', -20.01, 'ATM WITHDRAWAL'), line('2026-03-15', 5, 'Interest', { fitid: '2026031501' }),
  ]);
  assert.deepEqual(keys, [
    { fitid: '', content: 'c:2026-03-14|-2000|atm withdrawal|1' },
    { fitid: '', content: 'c:2026-03-14|-2000|atm withdrawal|2' },
    { fitid: '', content: 'c:2026-03-14|-2001|atm withdrawal|1' },
    { fitid: 'f:2026031501', content: 'c:2026-03-15|500|interest|1' },
  ]);
});

test('lines imported before are duplicates: by FITID and amount, else by content', () => {
  const fee = line('2026-03-10', -5, 'SERVICE FEE', { fitid: 'F9' });
  imported('1000', [line('2026-03-12', -45.1, 'STAPLES', { fitid: 'A1' }), fee]);
  const [again, otherFee, renamed] = match('1000', [
    line('2026-03-12', -45.1, 'Staples 0042', { fitid: 'A1' }),
    // The issuer reused the id for another fee of the day: the content decides, and it is new.
    line('2026-03-10', -2.5, 'SERVICE FEE', { fitid: 'F9' }),
    line('2026-03-10', -5, 'SERVICE FEE', { fitid: 'F9-b' }),
  ]);
  assert.deepEqual([again.status, again.reason, again.take, again.plan], ['duplicate', 'Already imported on 3/20 from march.ofx', false, null]);
  assert.equal(otherFee.status, 'new');
  // A new id with the same content is not known for certain: the owner decides.
  assert.deepEqual([renamed.status, renamed.take], ['possible', false]);
  assert.match(renamed.reason, /^Possible duplicate of the \$5\.00 line of 3\/10 \(SERVICE FEE\), imported on 3\/20 from march\.ofx\. Otherwise: /);
  // A line first imported from a file without ids (a CSV) is known by its content.
  imported('1000', [line('2026-03-11', -9.99, 'NETFLIX.COM')], 'export.csv');
  assert.equal(one('1000', line('2026-03-11', -9.99, 'Netflix.com', { fitid: 'N1' })).reason, 'Already imported on 3/20 from export.csv');
});

test('two identical withdrawals of one day are two lines: both new at first, both duplicates when imported again', () => {
  const file = [line('2026-03-14', -20, 'ATM WITHDRAWAL'), line('2026-03-14', -20, 'ATM WITHDRAWAL')];
  assert.deepEqual(match('1000', file).map((r) => r.status), ['new', 'new']);
  imported('1000', file);
  assert.deepEqual(match('1000', file).map((r) => r.status), ['duplicate', 'duplicate']);
  // A third one that day was never imported: it may be one of those, so it is not ticked.
  const third = match('1000', [...file, file[0]])[2];
  assert.deepEqual([third.status, third.take], ['possible', false]);
});

test('a possible duplicate dated within three days keeps the plan its match gives', () => {
  imported('1000', [line('2026-03-12', -45.1, 'STAPLES', { fitid: 'A1' })], 'feb.qfx');
  const e = spend('2026-03-14', 45.1, 'Staples');
  const r = one('1000', line('2026-03-14', -45.1, 'STAPLES STORE 0042', { fitid: 'B7' }));
  assert.deepEqual([r.status, r.take, r.plan], ['possible', false, { kind: 'clear', keys: [`exp:${e.id}`], fee: 0 }]);
  assert.equal(r.reason, 'Possible duplicate of the $45.10 line of 3/12 (STAPLES), imported on 3/20 from feb.qfx. '
    + 'Otherwise: Same amount as the expense to Staples on 3/14');
  assert.equal(one('1000', line('2026-03-15', -45.1, 'STAPLES', { fitid: 'B8' })).status, 'possible');
  assert.notEqual(one('1000', line('2026-03-16', -45.11, 'STAPLES', { fitid: 'B9' })).status, 'possible');
});

test('an uncleared row of the same amount matches by how far apart the dates are', () => {
  // [days after the expense, status, ticked]
  const cases = [[0, 'matched', true], [4, 'matched', true], [5, 'suggested', true], [14, 'suggested', true], [15, 'new', true]];
  for (const [days, status, take] of cases) {
    setDb(upgrade(seed()));
    const e = spend('2026-03-01', 80, 'Corner Store');
    const r = one('1000', line(`2026-03-${String(1 + days).padStart(2, '0')}`, -80, 'CHECKCARD 7-ELEVEN'));
    assert.deepEqual([r.status, r.take], [status, take], `${days} days`);
    if (status !== 'new') assert.deepEqual(r.plan, { kind: 'clear', keys: [`exp:${e.id}`], fee: 0 });
  }
});

test('a check number, a document number and a like payee outweigh a closer date', () => {
  const b = saveBill({ vendor: 'Acme Supply', ref: 'A-77', date: '2026-03-01', due: '2026-03-31', memo: '' }, [{ acct: '6200', desc: '', amount: 250 }]);
  const pay = payBill(b, { date: '2026-03-14', amount: 250, acct: '1000', ref: '001042' });
  spend('2026-03-16', 250, 'Office Depot');
  const byCheck = one('1000', line('2026-03-16', -250, 'CHECK', { check: '1042' }));
  assert.deepEqual([byCheck.status, byCheck.reason, byCheck.plan.keys], [
    'matched', 'Same amount and check number 1042 as the bill payment to Acme Supply on 3/14', [`billpay:${pay.id}`]]);
  assert.equal(one('1000', line('2026-03-16', -250, 'CHECK # 1042')).plan.keys[0], `billpay:${pay.id}`);
  assert.match(one('1000', line('2026-03-16', -250, 'ACH ACME SUPPLY')).reason, /^Same amount as the bill payment to Acme Supply on 3\/14$/);
  assert.match(one('1000', line('2026-03-16', -250, 'ACH PAYMENT', { memo: 'Bill A-77' })).reason, /; the statement names A-77$/);
});

test('two rows equally good are a tie: not ticked, the other offered as an alternative', () => {
  const baker = customer('Baker Bros');
  const p1 = addPayment(invoiceFor(baker, '2026-03-01', 300), { date: '2026-03-10', amount: 300, method: 'Check', acct: '1000' });
  const p2 = addPayment(invoiceFor(baker, '2026-03-02', 300), { date: '2026-03-12', amount: 300, method: 'Check', acct: '1000' });
  const tie = one('1000', line('2026-03-11', 300, 'MOBILE DEPOSIT'));
  assert.deepEqual([tie.status, tie.take, tie.plan.keys], ['suggested', false, [`pay:${p1.id}`]]);
  assert.equal(tie.reason, 'Same amount as the payment from Baker Bros for INV-1001 on 3/10; another fits as well');
  assert.deepEqual(tie.alternatives, [{
    status: 'matched', reason: 'Same amount as the payment from Baker Bros for INV-1002 on 3/12', plan: { kind: 'clear', keys: [`pay:${p2.id}`], fee: 0 },
  }]);
  // The invoice number on the deposit settles it.
  const named = one('1000', line('2026-03-11', 300, 'MOBILE DEPOSIT', { memo: 'inv-1002' }));
  assert.deepEqual([named.status, named.take, named.plan.keys, named.alternatives], ['matched', true, [`pay:${p2.id}`], []]);
});

test('identical withdrawals clear identical rows one each, and a row is not offered twice', () => {
  const a = spend('2026-03-14', 20, 'Shell Oil', '6650');
  const b = spend('2026-03-14', 20, 'Shell Oil', '6650');
  const rs = match('1000', [line('2026-03-14', -20, 'SHELL OIL 5521'), line('2026-03-14', -20, 'SHELL OIL 5521'), line('2026-03-15', -20, 'SHELL OIL')]);
  assert.deepEqual(rs.map((r) => [r.status, r.take]), [['matched', true], ['matched', true], ['suggested', true]]);
  assert.deepEqual(rs.slice(0, 2).map((r) => r.plan.keys[0]).sort(), [`exp:${a.id}`, `exp:${b.id}`].sort());
  assert.match(rs[2].reason, /^You put "Shell Oil" under 6650/);
});

test('a card charge imported with the wrong sign does not match the charge', () => {
  const e = spend('2026-03-10', 45, 'Amazon', '6200', '2100');
  assert.deepEqual(one('2100', line('2026-03-10', -45, 'AMZN MKTP US')).plan, { kind: 'clear', keys: [`exp:${e.id}`], fee: 0 });
  assert.equal(one('2100', line('2026-03-10', 45, 'AMZN MKTP US')).status, 'new');
});

test('money in pays open invoices: one of that balance, or several of one customer that add up to it', () => {
  db.company.nextInv = 1041;
  const baker = customer('Baker Bros');
  const cole = customer('Cole & Sons');
  const i41 = invoiceFor(baker, '2026-03-02', 400);
  const i42 = invoiceFor(baker, '2026-03-09', 250.5);
  invoiceFor(baker, '2026-03-10', 99);
  invoiceFor(cole, '2025-12-30', 125.25);
  const cases = [
    [400, 'Pays invoice INV-1041 of Baker Bros (3/2)', [i41.id]],
    [650.5, 'Pays invoices INV-1041 and INV-1042 of Baker Bros (3/2 and 3/9)', [i41.id, i42.id]],
    [125.25, 'Pays invoice INV-1044 of Cole & Sons (12/30/25)', null],
  ];
  for (const [amount, reason, ids] of cases) {
    const r = one('1000', line('2026-03-20', amount, 'DEPOSIT'));
    assert.deepEqual([r.status, r.reason, r.take], ['matched', reason, true], reason);
    if (ids) assert.deepEqual(r.plan, { kind: 'invoices', ids });
  }
  // Invoices of two customers do not add up to one payment.
  assert.equal(one('1000', line('2026-03-20', 525.25, 'DEPOSIT')).status, 'new');
  // What is still due counts, and a second payment of the same amount finds no second invoice.
  addPayment(i41, { date: '2026-03-05', amount: 100, method: 'Check', acct: '1000' });
  const [first, second] = match('1000', [line('2026-03-20', 300, 'DEPOSIT'), line('2026-03-21', 300, 'DEPOSIT')]);
  assert.deepEqual([first.plan, second.status], [{ kind: 'invoices', ids: [i41.id] }, 'new']);
});

test('open invoices of the same balance tie unless the line names the customer or the invoice', () => {
  const baker = customer('Baker Bros');
  const cole = customer('Cole & Sons');
  const ib = invoiceFor(baker, '2026-03-02', 400);
  const ic = invoiceFor(cole, '2026-03-03', 400);
  const tie = one('1000', line('2026-03-20', 400, 'DEPOSIT'));
  assert.deepEqual([tie.status, tie.take, tie.plan.ids, tie.alternatives.map((a) => a.plan.ids)], ['suggested', false, [ib.id], [[ic.id]]]);
  assert.deepEqual(one('1000', line('2026-03-20', 400, 'ACH COLE SONS')).plan.ids, [ic.id]);
  assert.deepEqual(one('1000', line('2026-03-20', 400, 'DEPOSIT', { memo: `Ref ${ic.num}` })).plan.ids, [ic.id]);
});

test('money out pays the open bill with that amount owed', () => {
  const b = saveBill({ vendor: 'Acme Supply', ref: 'A-77', date: '2026-03-01', due: '2026-03-31', memo: '' }, [{ acct: '6200', desc: '', amount: 612.4 }]);
  const r = one('1000', line('2026-03-18', -612.4, 'ACME SUPPLY CO'));
  assert.deepEqual([r.status, r.reason, r.plan], ['matched', 'Pays bill A-77 from Acme Supply (3/1)', { kind: 'bills', ids: [b.id] }]);
  assert.equal(one('1000', line('2026-03-18', 612.4, 'ACME SUPPLY CO')).status, 'new');
});

test('a batch deposit is the card sales of a day or a weekend less the processor\'s fee', () => {
  const walkIn = customer('Counter sales');
  const sales = [cardSale(walkIn, '2026-03-14', 200), cardSale(walkIn, '2026-03-14', 150), cardSale(walkIn, '2026-03-14', 62.5)];
  const r = one('1000', line('2026-03-16', 400.13, 'SQUARE INC DEPOSIT'));
  assert.deepEqual([r.status, r.take, r.reason], ['matched', true, '3 card sales of 3/14 ($412.50) less $12.37 in fees (3.0%)']);
  assert.deepEqual(r.plan, { kind: 'clear', keys: sales.map((p) => `pay:${p.id}`), fee: 1237 });
  // A fee above the tolerance is no batch.
  assert.equal(one('1000', line('2026-03-16', 400.13, 'SQUARE INC DEPOSIT'), { tolerance: 0.02 }).status, 'new');
  // A weekend's sales paid out together, exactly; the sale of the day after stays out.
  const sat = cardSale(walkIn, '2026-03-15', 37.5);
  cardSale(walkIn, '2026-03-16', 10);
  const weekend = one('1000', line('2026-03-17', 450, 'SQUARE INC DEPOSIT'));
  assert.equal(weekend.reason, '4 card sales of 3/14 and 3/15 ($450.00)');
  assert.deepEqual(weekend.plan, { kind: 'clear', keys: [...sales, sat].map((p) => `pay:${p.id}`), fee: 0 });
});

test('deposits of a day that are not card sales may make a batch too', () => {
  const c = customer('Baker Bros');
  for (const amount of [100, 50]) addPayment(invoiceFor(c, '2026-03-01', amount), { date: '2026-03-14', amount, method: 'Check', acct: '1000' });
  assert.equal(one('1000', line('2026-03-14', 150, 'DEPOSIT')).reason, '2 deposits of 3/14 ($150.00)');
});

test('a transfer between two accounts of one file is one transfer, paired from either side', () => {
  const checking = [line('2026-03-15', -500, 'ONLINE PAYMENT TO CARD 4421'), line('2026-03-15', -500, 'RENT')];
  const card = [line('2026-03-14', -30, 'COFFEE'), line('2026-03-16', 500, 'PAYMENT - THANK YOU')];
  const [out, rent] = match('1000', checking, { others: [{ acct: '2100', lines: card }] });
  assert.deepEqual([out.status, out.take, out.reason], ['transfer', true, 'Opposite of $500.00 into 2100 · Credit Card Payable on 3/16']);
  assert.deepEqual(out.plan, { kind: 'transfer', acct: '2100', pair: { acct: '2100', index: 1 } });
  // The card's side is taken by the first line.
  assert.equal(rent.status, 'new');
  const back = match('2100', card, { others: [{ acct: '1000', lines: checking }] })[1];
  assert.deepEqual([back.status, back.reason, back.plan.pair], ['transfer', 'Opposite of $500.00 out of 1000 · Checking Account on 3/15', { acct: '1000', index: 0 }]);
});

test('a transfer already in another register but not in this one is suggested', () => {
  postQuick('transfer', { date: '2026-03-15', amount: 500, acct: '1020', to: '2100' });
  const r = one('1000', line('2026-03-15', -500, 'ONLINE TRANSFER'));
  const other = registerRows('2100')[0].key;
  assert.deepEqual([r.status, r.take, r.plan], ['suggested', true, { kind: 'transfer', acct: '2100', pair: null, other }]);
  assert.equal(r.reason, 'Opposite of $500.00 into 2100 · Credit Card Payable on 3/15, recorded there as the entry "Transfer between accounts"');
  // An entry that moved money out of this account is this account's own row, not another side.
  postQuick('transfer', { date: '2026-03-20', amount: 75, acct: '1000', to: '1020' });
  assert.equal(one('1000', line('2026-03-20', 75, 'TRANSFER')).status, 'new');
});

test('a rule fits by its text, amount range and direction', () => {
  const rule = (r) => ({ id: 'r', text: '', how: 'contains', min: 0, max: 0, dir: '', ...r });
  const cases = [
    [{ text: 'Shell' }, line('2026-03-01', -40, 'POS SHELL OIL 5521'), true],
    [{ text: 'shell oil' }, line('2026-03-01', -40, 'SHELL*OIL 5521'), true],
    [{ text: 'Shell*Oil' }, line('2026-03-01', -40, 'SHELL OIL 5521'), true],
    [{ text: 'TRANSFER 1234' }, line('2026-03-01', -40, 'ONLINE TRANSFER 5678'), false],
    [{ text: 'transfer 1234' }, line('2026-03-01', -40, 'Online Transfer  1234'), true],
    [{ text: 'fuel' }, line('2026-03-01', -40, 'SHELL', { memo: 'Fuel  purchase' }), true],
    [{ text: 'comcast', how: 'equals' }, line('2026-03-01', -90, 'COMCAST'), true],
    [{ text: 'comcast', how: 'equals' }, line('2026-03-01', -90, 'COMCAST CABLE'), false],
    [{ text: 'shell', min: 10, max: 50 }, line('2026-03-01', -50, 'SHELL'), true],
    [{ text: 'shell', min: 10, max: 50 }, line('2026-03-01', -50.01, 'SHELL'), false],
    [{ min: 10 }, line('2026-03-01', -9.99, 'ANYTHING'), false],
    [{ text: 'shell', dir: 'in' }, line('2026-03-01', -40, 'SHELL'), false],
    [{ text: 'shell', dir: 'out' }, line('2026-03-01', -40, 'SHELL'), true],
    [{}, line('2026-03-01', 1, 'ANYTHING'), true],
  ];
  for (const [r, l, fits] of cases) assert.equal(ruleFits(rule(r), l), fits, JSON.stringify([r, l.payee, l.amount]));
});

test('the first rule that fits decides; an automatic one is taken, another offered', () => {
  const rule = (r) => ({ id: uid(), how: 'contains', min: 0, max: 0, dir: '', payee: '', split: [], memo: '', auto: false, ...r });
  db.bankRules = [
    rule({ text: 'shell', acct: '6650', payee: 'Shell', dir: 'out', auto: true }),
    rule({ text: 'shell', acct: '6600' }),
    rule({ text: 'costco', split: [{ acct: '6200', pct: 70 }, { acct: '6600', pct: 30 }], memo: 'Supplies' }),
    rule({ text: 'gone', acct: 'no-such-account' }),
  ];
  const [auto, offered, split, none] = match('1000', [
    line('2026-03-03', -40, 'POS SHELL OIL 5521'), line('2026-03-04', 40, 'SHELL REFUND'),
    line('2026-03-05', -120, 'COSTCO WHSE #0123'), line('2026-03-06', -10, 'GONE FISHING'),
  ]);
  assert.deepEqual([auto.status, auto.take, auto.reason], ['rule', true, 'Your rule "Shell → Vehicle & Mileage" (text contains "shell", money out)']);
  assert.deepEqual(auto.plan, { kind: 'post', payee: 'Shell', acct: '6650', split: null, memo: '' });
  assert.deepEqual([offered.status, offered.take, offered.plan.payee, offered.plan.acct], ['suggested', true, 'SHELL REFUND', '6600']);
  assert.deepEqual(split.plan, {
    kind: 'post', payee: 'COSTCO WHSE #0123', acct: '', split: [{ acct: '6200', pct: 70 }, { acct: '6600', pct: 30 }], memo: 'Supplies',
  });
  assert.equal(none.status, 'new');
  // Money the books already hold comes before any rule.
  spend('2026-03-03', 40, 'Shell', '6650');
  assert.equal(one('1000', line('2026-03-03', -40, 'POS SHELL OIL 5521')).status, 'matched');
});

test('a rule made from a line fits that line', () => {
  const cases = [
    [line('2026-03-03', -40, 'POS PURCHASE SHELL OIL 57444 HOUSTON TX'), 'shell oil', 'out'],
    [line('2026-03-03', -12, 'SQ *BLUE BOTTLE COFFEE'), 'sq blue', 'out'],
    [line('2026-03-03', 900, 'The Baker Bros Inc'), 'baker bros', 'in'],
    [line('2026-03-03', -5, '', { memo: 'Monthly fee' }), 'monthly fee', 'out'],
  ];
  for (const [l, text, dir] of cases) {
    const r = ruleFromLine(l, '6650');
    assert.deepEqual({ ...r, id: '' }, {
      id: '', text, how: 'contains', min: 0, max: 0, dir, payee: l.payee, acct: '6650', split: [], memo: '', auto: false,
    });
    assert.ok(r.id && ruleFits(r, l), text);
  }
});

test('the account last used for a payee is suggested: from imported lines or from expenses, the later', () => {
  spend('2026-02-10', 30, 'Shell Oil', '6600');
  imported('1000', [line('2026-02-28', -35, 'SHELL OIL 1234')]);
  db.bankLines[0] = { ...db.bankLines[0], cat: '6650' };
  const r = one('1000', line('2026-03-18', -41, 'POS SHELL OIL 9876'));
  assert.deepEqual([r.status, r.take, r.reason], ['suggested', true, 'You put "SHELL OIL 1234" under 6650 · Vehicle & Mileage last time (2/28)']);
  assert.deepEqual(r.plan, { kind: 'post', payee: 'SHELL OIL 1234', acct: '6650', split: null, memo: '' });
  spend('2026-03-01', 30, 'Shell Oil', '6600');
  assert.equal(one('1000', line('2026-03-18', -41, 'POS SHELL OIL 9876')).plan.acct, '6600');
  // Expenses say nothing about money coming in.
  assert.equal(one('1000', line('2026-03-18', 41, 'Shell Oil')).plan.acct, '6650');
});

test('a line nothing matches is new: other expense out, other income in', () => {
  const [out, inn] = match('1000', [line('2026-03-18', -7, 'MYSTERY'), line('2026-03-18', 7, '', { memo: 'Cash back' })]);
  assert.deepEqual([out.status, out.take, out.reason], ['new', true, 'Nothing in your books matches; it will be recorded as new.']);
  assert.deepEqual(out.plan, { kind: 'post', payee: 'MYSTERY', acct: '6900', split: null, memo: '' });
  assert.deepEqual(inn.plan, { kind: 'post', payee: 'Cash back', acct: '4900', split: null, memo: 'Cash back' });
});

test('a long statement against a large register matches quickly', () => {
  // 40,000 register rows, 1,000 open invoices and 500 rules, put in directly: building them
  // through the forms would take far longer than the matching.
  const rows = 40000;
  for (let i = 0; i < rows; i++) {
    const date = `2025-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`;
    const amount = 1 + (i % 5000) + (i % 97) / 100;
    const id = `e${i}`;
    db.expenses.push({ id, date, amount, payee: `Vendor ${i % 300}`, acct: '6200', paidFrom: '1000', memo: '' });
    db.journal.push({ id: `j${i}`, date, memo: `Vendor ${i % 300}`, ref: '', src: { t: 'exp', id }, lines: [{ a: '6200', d: amount, c: 0 }, { a: '1000', d: 0, c: amount }] });
  }
  for (let i = 0; i < 1000; i++) {
    db.invoices.push({ id: `i${i}`, num: `INV-${i}`, clientId: `c${i % 60}`, date: '2025-06-01', lines: [{ qty: 1, price: 10 + i }], taxRate: 0, payments: [] });
  }
  for (let i = 0; i < 500; i++) db.bankRules.push({ id: `r${i}`, text: `merchant ${i}`, how: 'contains', acct: '6200' });
  const lines = [];
  for (let i = 0; i < 2000; i++) {
    const amount = i % 2 ? -(1 + (i % 5000) + (i % 97) / 100) : 7000 + i / 100;
    lines.push(line(`2025-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`, amount, `POS MERCHANT ${i} 4411`));
  }
  const start = performance.now();
  const rs = matchStatement('1000', lines, { today: TODAY });
  const took = performance.now() - start;
  assert.equal(rs.length, 2000);
  assert.equal(rs.filter((r) => r.status === 'matched').length, 1000);
  assert.ok(took < 3000, `took ${Math.round(took)} ms`);
});
