import { test } from 'node:test';
import assert from 'node:assert/strict';
import { UNMAPPED, csvLayout, profileSig, readCsvStatement } from '../src/banking/bank-csv.js';
import { readAmount, readDate } from '../src/banking/csv-values.js';
import { TOO_WIDE } from '../src/import/limits.js';

const account = (text, profile) => readCsvStatement(text, profile).accounts[0];
const brief = (acct) => acct.lines.map((l) => [l.date, l.amount, l.payee]);

// One file per quirk of real exports, and the lines it must give.
const FILES = [
  {
    name: 'a summary block above the header, and a totals row below the lines',
    text: 'Account Name : Everyday Checking\nAccount Number : XXXX1234\nDate Range : 03/01/2024 - 03/31/2024\n\n' +
      'Posting Date,Description,Amount\n03/04/2024,PAYROLL ACME,"1,500.00"\n03/09/2024,HARDWARE STORE,-$42.10\nTotal,,"1,457.90"\n',
    lines: [['2024-03-04', 1500, 'PAYROLL ACME'], ['2024-03-09', -42.1, 'HARDWARE STORE']],
  },
  {
    name: 'a summary block that names no date, and a dated "Beginning balance" line with no amount',
    text: 'Description,,Summary Amt.\nBeginning balance as of 01/01/2024,,"1,000.00"\nEnding balance as of 01/31/2024,,"1,050.00"\n\n' +
      'Date,Description,Amount,Running Bal.\n01/01/2024,Beginning balance as of 01/01/2024,,"1,000.00"\n01/02/2024,DEPOSIT,50.00,"1,050.00"\n',
    lines: [['2024-01-02', 50, 'DEPOSIT']],
    profile: { skip: 3, balance: 3 },
  },
  {
    name: 'no header: the date, the amount and the wordiest text told from the values',
    text: '"03/02/2024","-25.00","*","","ONLINE TRANSFER TO SAVINGS"\n"03/05/2024","-80.00","*","1042","CHECK"\n' +
      '"03/07/2024","310.55","*","","MOBILE DEPOSIT REF 22"\n',
    lines: [['2024-03-02', -25, 'ONLINE TRANSFER TO SAVINGS'], ['2024-03-05', -80, 'CHECK'], ['2024-03-07', 310.55, 'MOBILE DEPOSIT REF 22']],
    profile: { sig: 'noheader:5', header: false, date: 0, amount: 1, check: 3, desc: 4 },
  },
  {
    name: 'amounts written every way US files write them',
    text: 'Date,Payee,Amount (USD)\n1/2/24,A,$1.5\n1/3/24,B,(20.00)\n1/4/24,C,20.00-\n1/5/24,D,"-$1,234.56"\n',
    lines: [['2024-01-02', 1.5, 'A'], ['2024-01-03', -20, 'B'], ['2024-01-04', -20, 'C'], ['2024-01-05', -1234.56, 'D']],
  },
  {
    name: 'withdrawals and deposits in columns of their own, one empty per row, some signed',
    text: 'Date,Description,Withdrawals,Deposits\n04/01/2024,RENT,-900.00,\n04/02/2024,CLIENT PAYMENT,,250.00\n04/03/2024,FEE,3.00,\n',
    lines: [['2024-04-01', -900, 'RENT'], ['2024-04-02', 250, 'CLIENT PAYMENT'], ['2024-04-03', -3, 'FEE']],
    profile: { debit: 2, credit: 3, amount: -1 },
  },
  {
    name: 'an unsigned amount beside a DR/CR column',
    text: 'Trans. Date,Narrative,Amount,Dr/Cr\n05/01/2024,SUPPLIES,19.99,DR\n05/02/2024,REFUND,5.00,CR\n05/03/2024,WIRE,100.00,Debit\n',
    lines: [['2024-05-01', -19.99, 'SUPPLIES'], ['2024-05-02', 5, 'REFUND'], ['2024-05-03', -100, 'WIRE']],
    profile: { amount: 2, dc: 3 },
  },
  {
    name: 'a card export with a card column writes charges as positive numbers',
    text: 'Date,Description,Card Member,Amount\n06/01/2024,OFFICE DEPOT,J SMITH,54.20\n06/03/2024,RETURN OFFICE DEPOT,J SMITH,-4.20\n' +
      '06/04/2024,GAS STATION,J SMITH,30.00\n',
    lines: [['2024-06-01', -54.2, 'OFFICE DEPOT'], ['2024-06-03', 4.2, 'RETURN OFFICE DEPOT'], ['2024-06-04', -30, 'GAS STATION']],
    type: 'card',
    profile: { invert: true, card: true },
    warning: /card export.*card column/,
  },
  {
    name: 'a card export whose negative lines are payments writes charges as positive numbers',
    text: 'Trans. Date,Post Date,Description,Amount,Category\n06/01/2024,06/02/2024,DINER,18.00,Restaurants\n' +
      '06/05/2024,06/05/2024,INTERNET PAYMENT - THANK YOU,-200.00,Payments\n06/07/2024,06/08/2024,HOTEL,120.00,Travel\n',
    lines: [['2024-06-01', -18, 'DINER'], ['2024-06-05', 200, 'INTERNET PAYMENT - THANK YOU'], ['2024-06-07', -120, 'HOTEL']],
    type: 'card',
    warning: /card export.*payments/,
  },
  {
    name: 'a card export already written from the holder\'s side is left as it is',
    text: 'Transaction Date,Post Date,Description,Category,Type,Amount,Memo\n06/01/2024,06/02/2024,DINER,Food,Sale,-18.00,\n' +
      '06/05/2024,06/05/2024,Payment Thank You-Mobile,,Payment,200.00,\n06/07/2024,06/08/2024,HOTEL,Travel,Sale,-120.00,trip\n',
    lines: [['2024-06-01', -18, 'DINER'], ['2024-06-05', 200, 'Payment Thank You-Mobile'], ['2024-06-07', -120, 'HOTEL']],
    profile: { invert: false, memo: 6 },
  },
  {
    name: 'pending lines by status, by date cell and by description are left out',
    text: 'Status,Date,Description,Amount\nPending,07/09/2024,COFFEE,-4.00\nPosted,07/08/2024,GROCER,-60.00\n' +
      ',Pending,PARKING,-2.00\nPosted,07/07/2024,Pending authorization GAS,-30.00\nPosted,07/06/2024,PAYROLL,900.00\n',
    lines: [['2024-07-08', -60, 'GROCER'], ['2024-07-06', 900, 'PAYROLL']],
    warning: /^3 pending lines were left out: their amounts change when they post\.$/,
    profile: { status: 0 },
  },
  {
    name: 'the order of month and day decided by a row late in the file',
    text: 'Date,Description,Amount\n01/02/2024,A,-1.00\n03/04/2024,B,-2.00\n05/06/2024,C,-3.00\n25/06/2024,D,-4.00\n',
    lines: [['2024-02-01', -1, 'A'], ['2024-04-03', -2, 'B'], ['2024-06-05', -3, 'C'], ['2024-06-25', -4, 'D']],
    profile: { dates: 'dmy' },
  },
  {
    name: 'month first when no row decides',
    text: 'Date,Description,Amount\n01/02/2024,A,-1.00\n03/04/24,B,-2.00\n',
    lines: [['2024-01-02', -1, 'A'], ['2024-03-04', -2, 'B']],
    profile: { dates: 'mdy' },
  },
  {
    name: 'ISO and written-out dates',
    text: 'Date,Description,Amount\n2024-01-05,A,1.00\n"Jan 6, 2024",B,2.00\n20240107,C,3.00\n',
    lines: [['2024-01-05', 1, 'A'], ['2024-01-06', 2, 'B'], ['2024-01-07', 3, 'C']],
  },
  {
    name: 'semicolons and a decimal comma, as European banks write them',
    text: 'Date;Description;Amount;Balance\n31.01.2024;Rent;-1.250,00;2.345,67\n01.02.2024;Interest;0,5;2.346,17\n02.02.2024;Sale;1.500;3.846,17\n',
    lines: [['2024-01-31', -1250, 'Rent'], ['2024-02-01', 0.5, 'Interest'], ['2024-02-02', 1500, 'Sale']],
    profile: { dates: 'dmy', balance: 3 },
  },
  {
    name: 'tabs',
    text: 'Date\tDescription\tAmount\n08/01/2024\tA, B and C\t-1,000.00\n',
    lines: [['2024-08-01', -1000, 'A, B and C']],
  },
  {
    name: 'pipes',
    text: 'Date|Description|Amount\n08/01/2024|A; B|-1.50\n',
    lines: [['2024-08-01', -1.5, 'A; B']],
  },
  {
    name: 'a quoted description over two lines, and white space runs collapsed',
    text: 'Date,Description,Memo,Amount\n08/01/2024,"WIRE\nFROM  CLIENT","  ref   9 ",10.00\n',
    lines: [['2024-08-01', 10, 'WIRE FROM CLIENT']],
  },
];

test('each quirk of real bank and card exports reads to the lines the bank meant', () => {
  for (const f of FILES) {
    const st = readCsvStatement(f.text);
    assert.equal(st.format, 'csv', f.name);
    const acct = st.accounts[0];
    assert.deepEqual(brief(acct), f.lines, f.name);
    assert.equal(acct.type, f.type ?? 'bank', f.name);
    for (const [k, v] of Object.entries(f.profile ?? {})) assert.equal(st.profile[k], v, `${f.name}: ${k}`);
    if (f.warning) assert.match(st.warnings.join('\n'), f.warning, f.name);
    else assert.deepEqual(st.warnings, [], f.name);
  }
});

test('the account has the fixed shape, with no ids and the period of its lines', () => {
  const st = readCsvStatement('Date,Description,Memo,Amount\n09/03/2024,B,note,-1\n09/01/2024,A,,2\n');
  assert.deepEqual(st.accounts, [{
    bankId: '', acctId: '', type: 'bank', currency: 'USD', balance: null, opening: null, start: '2024-09-01', end: '2024-09-03',
    lines: [
      { date: '2024-09-03', amount: -1, payee: 'B', memo: 'note', fitid: '', check: '' },
      { date: '2024-09-01', amount: 2, payee: 'A', memo: '', fitid: '', check: '' },
    ],
  }]);
  assert.deepEqual(account('Date,Description,Amount\n').lines, []);
  assert.equal(account('Date,Description,Amount\n').start, '');
});

test('a running balance gives the opening and closing balances, whichever way the file is sorted', () => {
  const oldestFirst = 'Date,Description,Check Number,Amount,Running Bal.\n10/01/2024,DEPOSIT,,100.00,1100.00\n' +
    '10/02/2024,CHECK 1001,1001,-40.00,1060.00\n10/05/2024,FEE,,-5.00,1055.00\n';
  const newestFirst = 'Date,Description,Check or Slip #,Amount,Balance\n10/05/2024,FEE,,-5.00,1055.00\n' +
    '10/02/2024,CHECK 1001,1001,-40.00,1060.00\n10/01/2024,DEPOSIT,,100.00,1100.00\n';
  for (const text of [oldestFirst, newestFirst]) {
    const acct = account(text);
    assert.deepEqual(acct.opening, { amount: 1000, date: '2024-10-01' });
    assert.deepEqual(acct.balance, { amount: 1055, date: '2024-10-05' });
    assert.deepEqual(acct.lines.map((l) => l.check).sort(), ['', '', '1001']);
  }
  // A line with no balance of its own is counted from its neighbour's.
  const gap = account('Date,Description,Amount,Balance\n10/01/2024,A,100.00,\n10/02/2024,B,-40.00,1060.00\n10/03/2024,C,-5.00,\n');
  assert.deepEqual([gap.opening, gap.balance], [{ amount: 1000, date: '2024-10-01' }, { amount: 1055, date: '2024-10-03' }]);
});

test('a profile passed back in is used as given, its header found again when the block above it changed', () => {
  const text = 'Statement for XXXX9876\nPrinted 11/30/2024\n\nDate,Description,Memo,Amount\n11/02/2024,POS 4411,CORNER CAFE,-6.25\n';
  const guess = readCsvStatement(text).profile;
  assert.deepEqual([guess.skip, guess.desc, guess.memo], [2, 1, 2]);
  const mine = { ...guess, skip: 0, desc: 2, memo: 1 };
  const st = readCsvStatement(text, mine);
  assert.deepEqual(st.accounts[0].lines.map((l) => [l.payee, l.memo]), [['CORNER CAFE', 'POS 4411']]);
  assert.deepEqual(st.profile, { ...mine, skip: 2 });
  const bare = { sig: 'date|description|memo|amount', skip: 2, header: true, date: 0, desc: 1, amount: 3 };
  assert.deepEqual(brief(account(text, bare)), [['2024-11-02', -6.25, 'POS 4411']]);
  // Its order of month and day is kept unless a row contradicts it; a card profile turns signs.
  const plain = readCsvStatement('Date,Description,Amount\n').profile;
  assert.equal(account('Date,Description,Amount\n03/04/2024,A,1\n', { ...plain, dates: 'dmy' }).lines[0].date, '2024-04-03');
  const contradicted = readCsvStatement('Date,Description,Amount\n03/04/2024,A,1\n13/04/2024,B,1\n', { ...plain, dates: 'mdy' });
  assert.equal(contradicted.profile.dates, 'dmy');
  const card = readCsvStatement('Date,Description,Amount\n03/04/2024,A,10\n', { ...plain, invert: true, card: true });
  assert.deepEqual([card.accounts[0].type, card.accounts[0].lines[0].amount, card.warnings], ['card', -10, []]);
});

test('profileSig is the same across case, spacing and punctuation', () => {
  const sig = profileSig(['Transaction Date', 'Description', 'Amount (USD)', 'Running Bal.']);
  assert.equal(sig, 'transaction date|description|amount usd|running bal');
  assert.equal(profileSig(['  TRANSACTION   DATE ', 'description', 'amount  usd', 'Running_Bal']), sig);
  assert.notEqual(profileSig(['Date', 'Description', 'Amount']), profileSig(['Date', 'Amount', 'Description']));
});

test('a file whose columns cannot be matched throws for the mapping form, with its layout', () => {
  const files = [['Name,Email\nBob,bob@example.com\n', null], ['just words\nmore words\n', null], ['Date,Amount\n01/02/2024,5.00\n', ['Date', 'Amount']]];
  for (const [text, header] of files) {
    assert.throws(() => readCsvStatement(text), (err) => {
      assert.equal(err.message, 'The columns of this file could not be matched to a date, a description and an amount. Choose them below.');
      assert.equal(err.layout.guess, null);
      assert.equal(err.layout.rows.length, 2);
      assert.deepEqual(err.layout.header, header);
      return true;
    });
  }
  const unusable = { sig: 'x', skip: 0, header: true, date: 0, desc: -1, amount: 2 };
  assert.throws(() => readCsvStatement('Date,Description,Amount\n01/01/2024,A,1\n', unusable), (err) => err.message === UNMAPPED && err.layout.guess !== null);
});

test('the layout for the mapping form: delimiter, first rows, header and guess', () => {
  const rows = Array.from({ length: 40 }, (_, i) => `12/${String((i % 28) + 1).padStart(2, '0')}/2024;Line ${i};-${i + 1},00`);
  const layout = csvLayout(`Account;Savings\n\nDate;Description;Amount\n${rows.join('\n')}\n`);
  assert.equal(layout.delimiter, ';');
  assert.equal(layout.rows.length, 30);
  assert.deepEqual(layout.rows[0], ['Account', 'Savings']);
  assert.deepEqual([layout.skip, layout.header], [1, ['Date', 'Description', 'Amount']]);
  assert.deepEqual(layout.guess, {
    sig: 'date|description|amount', skip: 1, header: true, date: 0, desc: 1, memo: -1, amount: 2, debit: -1, credit: -1,
    dc: -1, check: -1, balance: -1, status: -1, invert: false, dates: 'mdy', card: false,
  });
});

test('a date or amount that cannot be read names its line in the file', () => {
  const top = 'Account Name : Checking\n\nDate,Description,Amount\n01/02/2024,"TWO\nLINES",1.00\n\n';
  const cases = [
    [`${top}13/45/2024,A,1.00\n`, 'Line 7: the date "13/45/2024" cannot be read.'],
    [`${top}01/03/2024,A,abc\n`, 'Line 7: the amount "abc" cannot be read.'],
    [`${top}01/03/2024,A,"1,234,56"\n`, 'Line 7: the amount "1,234,56" cannot be read.'],
    [`${top}\r\n,A,5.00\n`, 'Line 8: the date "" cannot be read.'],
  ];
  for (const [text, message] of cases) assert.throws(() => readCsvStatement(text), { message });
  // Blank rows, closing rows with no date and notes with no amount are no errors.
  const ok = account(`${top}01/03/2024,A,2.00\n,,\nEnding balance,,3.00\nGrand Total,,3.00\nPage 1 of 1\n`);
  assert.equal(ok.lines.length, 2);
});

test('dates and amounts read in the file\'s order and with its decimal mark', () => {
  const dates = [['01/05/24', 'mdy', '2024-01-05'], ['01/05/24', 'dmy', '2024-05-01'], ['2024-01-05', 'dmy', '2024-01-05'],
    ['Jan 5, 2024', 'dmy', '2024-01-05'], ['20240105', 'mdy', '2024-01-05'], ['31/01/2024', 'mdy', ''], ['Pending', 'mdy', '']];
  for (const [cell, order, want] of dates) assert.equal(readDate(cell, order), want, cell);
  const amounts = [['$1,234.56', false, 1234.56], ['-$20.00', false, -20], ['(20.00)', false, -20], ['20.00-', false, -20],
    ['1,500', false, 1500], ['1,500', true, 1.5], ['1.500', true, 1500], ['-1.234,56', true, -1234.56], ['', true, 0]];
  for (const [cell, comma, want] of amounts) assert.equal(readAmount(cell, comma), want, cell);
  assert.ok(Number.isNaN(readAmount('1,234,56', false)));
});

test('a file wider than a statement can be is refused before its grid grows', () => {
  assert.throws(() => readCsvStatement(`Date,Description,Amount${','.repeat(1000)}x\n`), { message: TOO_WIDE });
});
