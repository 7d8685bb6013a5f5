import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { db, setDb, seed, upgrade } from '../src/core/books.js';
import { readFileSync } from 'node:fs';
import { isIsoDate } from '../src/core/shape.js';
import { norm, parseAmt, parseDate, unclearAmount } from '../src/import/values.js';
import {
  autoMap, bal, fileTable, findHeader, guessType, impRecords, impValid, matchAcct, nextNum, records, totalRow,
  unclearAmountIn,
} from '../src/import/mapping.js';
import { readImportFile } from '../src/import/read.js';
import { imp } from '../src/import/state.js';

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('amounts: signs, currency, separators', () => {
  const cases = [
    ['(1,234.50)', -1234.5], ['1,234.50-', -1234.5], ['$-1,234.50', -1234.5], ['-$75', -75], ['$-75', -75],
    ['USD 100', 100], ['usd 1,000.005', 1000.01], ['€5', NaN], ['', 0], ['   ', 0], [undefined, 0],
    ['12 apples', 12], ['.5', 0.5], ['1.5e3', 1500], ['abc', NaN], ['( 2.00 )', -2], ['0.00', 0],
  ];
  for (const [x, want] of cases) assert.equal(parseAmt(x), want, JSON.stringify(x));
});

test('amounts written the European way read as written; US thousands stay thousands; what reads two ways is unclear', () => {
  const cases = [
    ['1 234,56', 1234.56], ['1\u00a0234,56', 1234.56], ['1\u202f234,56', 1234.56], ['1.234,56', 1234.56], ['12,50', 12.5],
    ['1,5', 1.5], ['(1.234,56)', -1234.56], ['1.234.567,89', 1234567.89], ['1.234.567', 1234567], ['1234,5', 1234.5],
    ['1,234', 1234], ['12,345', 12345], ['1,234,567', 1234567], ['1,234.56', 1234.56], ['1.234', 1.23], ['1,23,456.00', 123456],
    ['1,234,56', NaN, true], ['1.234.56', NaN, true], ['1.234,567.8', NaN, true], ['1,2,3', NaN, true],
  ];
  for (const [x, want, unclear = false] of cases) {
    assert.equal(parseAmt(x), want, JSON.stringify(x));
    assert.equal(unclearAmount(x), unclear, JSON.stringify(x));
  }
});

test('an amount that reads two ways refuses the run, naming its row; rows not imported anyway are passed over', () => {
  const rows = [['Total', '1,234,56'], ['', '9,99,9'], ['Ann', '12,50'], ['Bo', ' 1,234,56 ']];
  assert.equal(unclearAmountIn('invoices', rows, { customer: 0, balance: 1 }), 'Nothing was imported: in row 4 below the ' +
    'headings (Bo), the amount still owed “1,234,56” can be read more than one way. Write it with one decimal mark, ' +
    'such as 1234.56, then load the file again.');
  assert.match(unclearAmountIn('items', [['Mulch', '2', '1.234.5']], { name: 0, price: 1, cost: 2 }), /row 1 .*\(Mulch\), the cost per unit “1\.234\.5”/);
  assert.equal(unclearAmountIn('invoices', rows, { customer: 0 }), '', 'an amount column that is not mapped');
  assert.equal(unclearAmountIn('customers', [['Ann', '1,2,3']], { name: 0, phone: 1 }), '', 'no amounts in a customer list');
});

test('comparison form', () => {
  for (const [x, want] of [['E-mail', 'e mail'], ['Product/Service Name', 'product/service name'],
    ['Account #', 'account'], ['  Café  Olé ', 'caf ol'], [null, '']]) assert.equal(norm(x), want);
});

// Dates are read in a fresh process for each time zone, since a process reads TZ once.
const DATES = [
  ['45292', '2024-01-01'], ['45292.75', '2024-01-01'], ['19999', ''], ['1/5/24', '2024-01-05'],
  ['12/31/69', '2069-12-31'], ['12/31/70', '1970-12-31'], ['2024-1-5 10:30', '2024-01-05'],
  ['2017-01-01T00:00:00', '2017-01-01'], ['Jan 5, 2024', '2024-01-05'], ['5 January 2024', '2024-01-05'],
  ['2024/01/05', '2024-01-05'], ['Friday, January 5, 2024 3:45 PM', '2024-01-05'], ['5-Jan-24', '2024-01-05'],
  ['Sept 30 2025', '2025-09-30'], ['02.29.2024', '2024-02-29'],
  // Impossible months and days leave the date empty rather than storing it.
  ['31.12.2024', ''], ['13/01/2024', ''], ['2/30/2024', ''], ['2023-02-29', ''], ['2024-13-01', ''],
  ['Feb 30, 2024', ''], ['', ''], ['soon', ''], ['Jan 2024', ''],
  // A year below 1000 keeps its four digits.
  ['0005-01-05', '0005-01-05'], ['0800/2/29', '0800-02-29'], ['0100-02-29', ''],
];

test('dates read as the same calendar day in every time zone', () => {
  const script = `import('${new URL('../src/import/values.js', import.meta.url).href}').then((m) =>` +
    `console.log(JSON.stringify(${JSON.stringify(DATES.map((d) => d[0]))}.map(m.parseDate))))`;
  for (const tz of ['UTC', 'America/Los_Angeles', 'Pacific/Kiritimati', 'Pacific/Pago_Pago', 'Asia/Kolkata']) {
    const got = JSON.parse(execFileSync(process.execPath, ['-e', script], { env: { ...process.env, TZ: tz } }));
    assert.deepEqual(got.map((d, i) => [DATES[i][0], d]), DATES, tz);
  }
  assert.equal(parseDate('Jan 5, 2024'), '2024-01-05');
  assert.ok(DATES.every(([, d]) => d === '' || isIsoDate(d)), 'every date read is one the books accept');
  assert.deepEqual(['42735', '42735.5', '20000'].map((d) => parseDate(d, { date1904: true })), ['2021-01-01', '2021-01-01', '']);
});

test('the header row is found below report titles; a blank first heading maps to the customer', () => {
  const grid = [['Acme Landscaping'], ['A/R Aging Detail'], ['As of December 31, 2024'],
    ['', 'Type', 'Date', 'Num', 'Due Date', 'Open Balance'], ['Ann Lee', 'Invoice', '12/01/2024', '1001', '12/31/2024', '200.00']];
  assert.equal(findHeader(grid, 'invoices'), 3);
  const { head, rows } = fileTable({ rows: grid }, 'invoices');
  assert.deepEqual(autoMap(head, 'invoices'), { customer: 0, num: 3, date: 2, due: 4, balance: 5 });
  assert.equal(rows.length, 1);
  assert.equal(findHeader([['x'], ['y']], 'customers'), 0);
});

test('mapping by exact name, then by word; a column is taken once', () => {
  const cases = [
    [['Customer Full Name', 'Email Address', 'Phone'], 'customers', { name: 0, email: 1, phone: 2 }],
    [['Name', 'Company'], 'customers', { name: 0 }], // company would be the name too, and name took column 0 first
    [['Item', 'Sales Price', 'Qty On Hand', 'Type'], 'items', { name: 0, price: 1, qty: 2, type: 3 }],
    [['Account', 'Debit', 'Credit'], 'opening', { account: 0, debit: 1, credit: 2 }],
    [['Vendor', 'Bill No.', 'Open Balance'], 'bills', { vendor: 0, num: 1, balance: 2 }],
    [['', 'Amount'], 'bills', { vendor: 0, balance: 1 }],
    // What is still owed wins over an invoice's or bill's full amount, however its heading is written.
    [['Customer', 'Amount', 'Open Balance (USD)'], 'invoices', { customer: 0, balance: 2 }],
    [['Vendor', 'Amount', 'Amount Due (USD)'], 'bills', { vendor: 0, balance: 2 }],
    [['Customer', 'Total', 'Amount', 'Balance'], 'invoices', { customer: 0, balance: 3 }],
    [['', 'Total'], 'bills', { vendor: 0, balance: 1 }],
    // A column of row numbers has a heading of its own: nothing takes it, least of all the name.
    [['#', 'Email'], 'customers', { email: 1 }],
    [['#', 'Open Balance'], 'invoices', { balance: 1 }],
    [[' # ', 'Name', 'Price'], 'items', { name: 1, price: 2 }],
  ];
  for (const [head, kind, want] of cases) assert.deepEqual(autoMap(head, kind), want, head.join('|'));
});

test('total lines', () => {
  const cases = [
    [['Total'], true], [['TOTAL A/R', '5'], true], [['Grand Total', ''], true], [['Totals', '3'], true],
    [['Total:', '1'], true], [['Totally Fresh Produce', '12'], true], [['Ann', 'Totally Fresh Produce'], false],
    [['Ann', '  total for Ann'], true], [['Ann', 'Subtotal'], false],
  ];
  for (const [row, want] of cases) assert.equal(totalRow(row), want, row.join('|'));
});

test('records skip total lines and trim; validity by kind', () => {
  const recs = records('invoices', [['Ann', ' 12.50 '], ['Total', '12.50'], ['Bob']], { customer: 0, balance: 1 });
  assert.deepEqual(recs, [
    { customer: 'Ann', num: '', date: '', due: '', balance: '12.50' },
    { customer: 'Bob', num: '', date: '', due: '', balance: '' },
  ]);
  const cases = [
    ['customers', { name: '', first: '', last: 'Lee' }, true], ['customers', { name: '', first: '', last: '' }, false],
    ['items', { name: 'Mulch' }, true], ['items', { name: '' }, false],
    ['opening', { account: 'Checking', debit: '', credit: '0', balance: '5' }, true],
    ['opening', { account: 'Checking', debit: 'abc', credit: '0', balance: '' }, false],
    ['invoices', { customer: 'Ann', balance: '0.01' }, true], ['invoices', { customer: 'Ann', balance: '(5.00)' }, false],
    ['bills', { vendor: 'Staples', balance: '€5' }, false], ['bills', { vendor: '', balance: '5' }, false],
  ];
  for (const [kind, r, want] of cases) assert.equal(impValid(kind, r), want, `${kind} ${JSON.stringify(r)}`);
});

test('records of the loaded file follow the mapping', () => {
  Object.assign(imp, { step: 'customers', rows: [['Ann', 'a@x']], map: { name: 0 } });
  assert.equal(impRecords()[0].email, '');
  imp.map = { name: 0, email: 1 };
  assert.equal(impRecords()[0].email, 'a@x');
});

test('balance of an opening line: one Balance column, or debit minus credit', () => {
  const withBal = { account: 0, debit: 1, credit: 2, balance: 3 };
  const cases = [
    [{ debit: '100', credit: '', balance: '' }, { account: 0, debit: 1, credit: 2 }, 100],
    [{ debit: '', credit: '1,000.50', balance: '' }, { account: 0, debit: 1, credit: 2 }, -1000.5],
    [{ debit: '', credit: '0', balance: '-250' }, withBal, -250],
    [{ debit: '10', credit: '', balance: '-250' }, withBal, 10],
    [{ debit: '', credit: '', balance: 'n/a' }, withBal, NaN],
    [{ debit: 'x', credit: '5', balance: '' }, { account: 0, debit: 1, credit: 2 }, -5],
  ];
  for (const [r, map, want] of cases) assert.equal(bal(r, map), want, JSON.stringify(r));
});

test('account types guessed from the type text, then the name', () => {
  const cases = [
    ['Checking', 'Bank', 'asset'], ['Anything', 'Accounts Receivable', 'ar'], ['Anything', 'Accounts Payable', 'ap'],
    ['Visa', 'Credit Card', 'liability'], ['Truck', 'Fixed Asset', 'asset'], ['Stock', 'Equity', 'equity'],
    ['Parts', 'Cost of Goods Sold', 'cogs'], ['Design', 'Income', 'income'], ['Rent', 'Expense', 'expense'],
    ['A/R Accounts Receivable', '', 'ar'], ['Sales Tax Payable', '', 'liability'], ['Accounts Payable', '', 'ap'],
    ['Petty Cash', '', 'asset'], ['Vehicle Loan', '', 'asset'], ['Shareholder Loan', '', 'liability'],
    ["Owner's Draw", '', 'equity'], ['Materials', '', 'cogs'], ['Consulting Fees Earned', '', 'income'],
    ['Rent', '', 'expense'],
    // QuickBooks Desktop's own type codes.
    ['Bank of Anycity Loan', 'LTLIAB', 'liability'], ['CalOil Card', 'CCARD', 'liability'], ['Misc Income', 'EXINC', 'income'],
    ['Truck', 'FIXASSET', 'asset'], ['Payroll Expenses', 'EXP', 'expense'], ['Sales Orders', 'NONPOSTING', 'income'],
  ];
  for (const [name, type, want] of cases) assert.equal(guessType(name, type), want, `${name} / ${type}`);
});

test('accounts of a trial balance matched to the chart', () => {
  const cases = [
    [{ account: '1000 · Checking' }, '1000'],
    [{ account: 'Business account', number: '1020' }, '1020'],
    [{ account: 'Savings Account' }, '1020'],
    [{ account: 'Accounts Receivable (A/R)' }, '1100'],
    [{ account: 'Sales Tax Payable' }, '2200'],
    [{ account: 'State Gross Receipts Tax' }, '2200'],
    [{ account: 'Retained Earnings' }, '3200'],
    [{ account: "Owner's Investment" }, '3000'],
    [{ account: 'Partner 1 Capital' }, '3000'],
    [{ account: 'Owner Distributions', type: 'Equity' }, '3100'],
    [{ account: 'Operating Account', type: 'Bank' }, '1000'],
    [{ account: 'Inventory Asset' }, '1200'],
    [{ account: 'Shareholder Loan' }, 'new:liability'],
    [{ account: 'Truck', type: 'Fixed Asset' }, 'new:asset'],
  ];
  for (const [r, want] of cases) assert.equal(matchAcct(r), want, r.account);
  assert.equal(db.accounts.some((a) => a.obe), false);
  const obe = matchAcct({ account: 'Opening Balance Equity' });
  assert.deepEqual(db.accounts.find((a) => a.id === obe), { ...db.accounts.at(-1), num: '3900', obe: true });
});

test('with a type in the file, an account is matched only to one of that type', () => {
  const cases = [
    [{ account: 'Capital One Card', type: 'Credit Card' }, 'new:liability'],
    [{ account: 'Capital One Card' }, '3000'],
    [{ account: '1000 · Checking', type: 'Expense' }, 'new:expense'],
    [{ account: 'Checking', type: 'Bank' }, '1000'],
    [{ account: 'Sales Tax Payable', type: 'Other Current Liability' }, '2200'],
    [{ account: 'Sales Tax Expense', type: 'Expense' }, 'new:expense'],
    [{ account: 'Inventory Reserve', type: 'Expense' }, 'new:expense'],
    [{ account: 'Retained Earnings', type: 'Income' }, 'new:income'],
    [{ account: 'Equipment Loan', type: 'LTLIAB' }, 'new:liability'],
  ];
  for (const [r, want] of cases) assert.equal(matchAcct(r), want, `${r.account} / ${r.type}`);
  // QuickBooks' own name for the account that takes what does not balance.
  const obe = matchAcct({ account: 'Opening Bal Equity', type: 'Equity' });
  assert.equal(db.accounts.find((a) => a.id === obe).obe, true);
});

test('a QuickBooks chart of accounts goes where its types say', async () => {
  const path = new URL('../../../shared/corpus/iif/sample-qbd-accounts.IIF', import.meta.url);
  const read = await readImportFile(new File([readFileSync(path)], 'accounts.IIF'));
  const { head, rows } = fileTable(read, 'opening');
  const map = autoMap(head, 'opening');
  const target = Object.fromEntries(records('opening', rows, map).map((r) => [r.account, matchAcct(r)]));
  const want = {
    Checking: '1000', 'Accounts Receivable': '1100', 'CalOil Card': '2100', 'Bank of Anycity Loan': 'new:liability',
    'Equipment Loan': 'new:liability', 'Payroll Liabilities': 'new:liability', 'Payments on Account': 'new:liability',
    'Prepaid Insurance': 'new:asset', 'Misc Income': 'new:income', 'Interest Expense': 'new:expense',
  };
  assert.deepEqual(Object.fromEntries(Object.keys(want).map((n) => [n, target[n]])), want);
});

test('new account numbers count up from base + 800', () => {
  assert.equal(nextNum('asset'), '1800');
  db.accounts.push({ id: 'x', num: '1800', name: 'A', type: 'asset' });
  assert.equal(nextNum('asset'), '1801');
  assert.equal(nextNum('expense'), '6801');
  assert.equal(nextNum('other'), '6801');
});

test('a file without rows for the kind is refused with its message', () => {
  const iif = { iif: { CUST: { head: ['NAME'], rows: [] }, ACCNT: { head: ['NAME'], rows: [['Checking']] } } };
  const cases = [
    [iif, 'customers', 'This .iif file has no customers in it.'],
    [iif, 'items', 'This .iif file has no products & services in it.'],
    [iif, 'invoices', 'This .iif file has no open invoices (money owed to you) in it.'],
    [{ rows: [] }, 'bills', 'The file is empty.'],
  ];
  for (const [read, kind, msg] of cases) assert.throws(() => fileTable(read, kind), { message: msg });
  assert.deepEqual(fileTable(iif, 'opening'), { head: ['NAME'], rows: [['Checking']] });
});
