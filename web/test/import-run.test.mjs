import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade, today } from '../src/core/books.js';
import { balances, nat, post } from '../src/core/ledger.js';
import { addPayment, invTotals, voidInvoice } from '../src/sales/invoices.js';
import { voidBill } from '../src/purchases/bills.js';
import { records } from '../src/import/mapping.js';
import { acctName, applyImport, checkFigures, itemOf, runImport, undoImport } from '../src/import/run.js';
import { imp } from '../src/import/state.js';

const AS_OF = '2024-12-31';
beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
  db.importStart = '2025-01-01';
});

// Records of a kind from a small table: the first row names the fields.
const recs = (kind, [head, ...rows]) =>
  records(kind, rows, Object.fromEntries(head.map((k, i) => [k, i])));
const run = (kind, table, opts = {}) =>
  applyImport(kind, recs(kind, table), { file: `${kind}.csv`, asOf: AS_OF, amap: {}, map: { account: 0, debit: 1, credit: 2 }, ...opts });
const state = () => JSON.stringify(db);
const natOf = (id) => nat(db.accounts.find((a) => a.id === id), balances('', '')[id]);

test('customers: names, contacts and addresses', () => {
  const b = run('customers', [
    ['name', 'first', 'last', 'contact', 'address', 'city', 'state', 'zip', 'email'],
    ['', 'Ann', 'Lee', '', 'S', 'C', 'T', 'Z', 'ann@x.com'],
    ['Lee Design', 'Ann', 'Lee', '', '', '', 'T', 'Z', ''],
    ['Bo Co', 'Ann', '', 'Bo', 'S', '', 'T', 'Z', ''],
    ['Cy Co', '', '', '', '', 'C', '', '', ''],
  ]);
  assert.deepEqual(db.clients.map((c) => [c.name, c.contact, c.address]), [
    ['Ann Lee', '', 'S\nC, T Z'], ['Lee Design', 'Ann Lee', 'T Z'], ['Bo Co', 'Bo', 'S\nT Z'], ['Cy Co', '', 'C'],
  ]);
  assert.equal(db.clients[0].email, 'ann@x.com');
  assert.ok(db.clients.every((c) => c.imp === b.id && Array.isArray(c.sites)));
  assert.deepEqual({ ...b, id: 0 }, { id: 0, kind: 'customers', file: 'customers.csv', date: today(), count: 4,
    ids: db.clients.map((c) => c.id), accts: [] });
});

test('customers already there are skipped; a second run of the same file changes nothing', () => {
  db.clients.push({ id: 'c1', name: 'Acme Inc', sites: [] });
  const file = [['name'], ['ACME, Inc.'], ['Bolt'], ['bolt']];
  assert.equal(run('customers', file).count, 1);
  const before = state();
  assert.throws(() => run('customers', file), { message: 'Nothing new to import: everything in this file is already in Tillwright.' });
  assert.equal(state(), before);
});

test('items: type, stock, tax and income account', () => {
  const cases = [
    [{ name: 'A', qty: '5' }, { type: 'product', track: true, qty: 5, incomeAcct: '4200' }],
    [{ name: 'B', type: 'Non-inventory Part', qty: '5' }, { type: 'product', track: false, qty: 0 }],
    [{ name: 'C', type: 'Service', qty: '0' }, { type: 'service', track: false, incomeAcct: '4000' }],
    [{ name: 'D', type: 'Digital download' }, { type: 'digital', incomeAcct: '4300' }],
    [{ name: 'E', type: 'Membership' }, { type: 'recurring', incomeAcct: '4100' }],
    [{ name: 'F', price: '$1,200.50', cost: '-3' }, { price: 1200.5, cost: 0 }],
    ...['No', 'N', 'Non', 'false', '0'].map((t) => [{ name: 'G', taxable: t }, { taxable: false }]),
    ...['', 'Yes', 'Tax'].map((t) => [{ name: 'H', taxable: t }, { taxable: true }]),
  ];
  for (const [r, want] of cases) {
    const it = itemOf({ name: '', type: '', qty: '', price: '', cost: '', taxable: '', ...r });
    for (const [k, v] of Object.entries(want)) assert.equal(it[k], v, `${JSON.stringify(r)} ${k}`);
  }
  db.accounts = db.accounts.filter((a) => a.id !== '4200');
  assert.equal(itemOf({ name: 'I', qty: '1' }).incomeAcct, '4000');
});

test('items with stock on hand: the batch notes it and the journal gets nothing', () => {
  const b = run('items', [['name', 'qty'], ['Mulch', '5'], ['Soil', '2'], ['Design', '']]);
  assert.equal(b.note, '2 items came in with stock on hand. Their value should match the Inventory balance you import in step 3.');
  assert.equal(db.journal.length, 0);
});

test('opening balances: one entry the day before the start date, the difference on Opening Balance Equity', () => {
  const b = run('opening', [
    ['account', 'debit', 'credit'],
    ['1000 · Checking', '1,500.00', ''], ['Truck', '8,000.00', ''], ['Truck', '10.00', ''],
    ['Loans', '', '4,000.00'], ['Rent', '0', ''], ["Owner's Investment", '', '5,500.00'],
  ], { amap: { Truck: 'new:asset' } });
  assert.equal(b.count, 6);
  const truck = db.accounts.find((a) => a.name === 'Truck');
  assert.deepEqual(truck, { id: truck.id, num: '1800', name: 'Truck', type: 'asset', sys: false, cash: false, imp: b.id });
  const loans = db.accounts.find((a) => a.name === 'Loans');
  assert.deepEqual([loans.num, loans.type], ['2800', 'liability']); // no type text: a liability by its name
  const obe = db.accounts.find((a) => a.obe);
  assert.deepEqual([obe.num, obe.name, obe.type], ['3900', 'Opening Balance Equity', 'equity']);
  assert.deepEqual(b.accts, [truck.id, loans.id]);
  const [e] = db.journal;
  assert.deepEqual([e.date, e.memo, e.src, b.ids], [AS_OF, 'Opening balances from opening.csv', { t: 'open', id: b.id }, [b.id]]);
  assert.deepEqual(e.lines.map((l) => [l.a, l.d, l.c]), [
    ['1000', 1500, 0], [truck.id, 8000, 0], [truck.id, 10, 0], [loans.id, 0, 4000], ['3000', 0, 5500], [obe.id, 0, 10],
  ]);
  assert.throws(() => post(AS_OF, 'late', [{ a: '1000', d: 1, c: 0 }, { a: '3000', d: 0, c: 1 }]), /before your start date/);
  assert.throws(() => run('opening', [['account', 'debit'], ['Cash', '1']]),
    { message: 'Opening balances were already imported. Undo that import first if you want to replace it.' });
  undoImport(b);
  assert.equal(run('opening', [['account', 'debit'], ['Checking', '1']]).count, 1);
});

test('a new account name loses its leading number', () => {
  for (const [w, want] of [['6100 · Rent', 'Rent'], ['610-Rent', 'Rent'], ['6100: Rent', 'Rent'], ['12 Rent', '12 Rent'], ['6100', '6100']]) {
    assert.equal(acctName(w), want, w);
  }
});

test('an opening run the ledger refuses, or with no balance, leaves the books as they were', () => {
  const before = state();
  assert.throws(() => run('opening', [['account', 'debit'], ['Truck', '5'], ['Mystery', '7']],
    { amap: { Truck: 'new:asset', Mystery: 'deleted-account' } }), { message: 'Entry uses an account that does not exist.' });
  assert.equal(state(), before, 'the new account and Opening Balance Equity are taken back too');
  assert.throws(() => run('opening', [['account', 'balance'], ['Truck', '0']], { map: { account: 0, balance: 1 } }),
    { message: 'No balances to import.' });
  assert.equal(state(), before);
});

test('open invoices and unpaid bills', () => {
  db.clients.push({ id: 'c1', name: 'Ann Lee', sites: [] });
  const b = run('invoices', [['customer', 'num', 'date', 'due', 'balance'],
    ['ann lee', '', '', '', '100'], ['Bo', 'A-7', '11/01/2024', '', '50.5'], ['Bo', '', '31.12.2024', '1/15/25', '20']]);
  const bo = db.clients.find((c) => c.name === 'Bo');
  assert.deepEqual(bo, { id: bo.id, name: 'Bo', sites: [], imp: b.id });
  assert.deepEqual(db.invoices.map((i) => [i.num, i.clientId, i.date, i.due, i.lines[0].desc, invTotals(i).total, i.opening]), [
    ['OPEN-1', 'c1', AS_OF, AS_OF, 'Opening balance', 100, true],
    ['A-7', bo.id, '2024-11-01', '2024-11-01', 'Opening balance – invoice A-7', 50.5, true],
    ['OPEN-2', bo.id, AS_OF, '2025-01-15', 'Opening balance', 20, true],
  ]);
  assert.equal(b.count, 3);
  assert.equal(b.ids.filter((id) => id.startsWith('c:')).length, 1);
  assert.equal(run('invoices', [['customer', 'balance'], ['Cy', '5']]).count, 1);
  assert.equal(db.invoices.at(-1).num, 'OPEN-1', 'every run counts from 1');
  assert.equal(db.company.nextInv, 1001);

  const bb = run('bills', [['vendor', 'num', 'date', 'balance'], ['Staples', 'S-1', '', '40'], ['Dell', '', '12/01/2024', '60']]);
  assert.deepEqual(db.bills.map((x) => [x.vendor, x.ref, x.date, x.due, x.lines[0].acct, x.lines[0].amount, x.memo]), [
    ['Staples', 'S-1', AS_OF, AS_OF, '2000', 40, 'Imported opening balance'],
    ['Dell', '', '2024-12-01', '2024-12-01', '2000', 60, 'Imported opening balance'],
  ]);
  assert.equal(bb.count, 2);
  assert.equal(db.journal.length, 0, 'opening invoices and bills are never posted');
});

test('serial dates of a workbook in the 1904 date system land on the days they name', () => {
  const table = [['customer', 'date', 'due', 'balance'], ['Ann', '42735', '42765', '100']];
  run('invoices', table, { date1904: true });
  run('bills', [['vendor', 'date', 'due', 'balance'], ['Staples', '42735', '42765', '40']], { date1904: true });
  run('invoices', table);
  assert.deepEqual(db.invoices.map((i) => [i.date, i.due]), [['2021-01-01', '2021-01-31'], ['2016-12-31', '2017-01-30']]);
  assert.deepEqual([db.bills[0].date, db.bills[0].due], ['2021-01-01', '2021-01-31']);
});

test('a run with an amount that reads two ways is refused, naming the row, and changes nothing', async () => {
  Object.assign(imp, { step: 'bills', file: 'bills.csv', head: ['Vendor', 'Open Balance'], map: { vendor: 0, balance: 1 },
    rows: [['Staples', '40,00'], ['Dell', '1.234.56']] });
  const before = state();
  await assert.rejects(runImport(), { message: /row 2 below the headings \(Dell\), the amount still owed “1\.234\.56”/ });
  assert.equal(state(), before);
  assert.equal(imp.file, 'bills.csv', 'the file stays loaded to be put right');
});

test('undo keeps what is in use and counts it', () => {
  const cb = run('customers', [['name'], ['Ann'], ['Bo'], ['Cy']]);
  const [ann, bo] = db.clients;
  db.invoices.push({ id: 'i1', clientId: ann.id, lines: [], payments: [] });
  db.recurring.push({ id: 'r1', clientId: bo.id, lines: [] });
  assert.equal(undoImport(cb), 1);
  assert.deepEqual(db.clients.map((c) => c.name), ['Ann']);
  assert.equal(db.recurring.length, 0, "a removed customer's schedules go with it");
  assert.equal(db.imports[0].undone, true);

  const ib = run('items', [['name'], ['Mulch'], ['Soil'], ['Rock']]);
  db.stock.push({ id: 's1', itemId: db.items[0].id });
  db.recurring.push({ id: 'r2', clientId: '', lines: [{ itemId: db.items[1].id }] });
  assert.equal(undoImport(ib), 2);
  assert.deepEqual(db.items.map((i) => i.name), ['Mulch', 'Soil']);

  const ob = run('opening', [['account', 'debit', 'credit'], ['Truck', '100', ''], ['Boat', '50', ''], ['Loan', '', '140']],
    { amap: { Truck: 'new:asset', Boat: 'new:asset', Loan: 'new:liability' } });
  const truck = db.accounts.find((a) => a.name === 'Truck');
  post('2025-01-02', 'fuel', [{ a: '6650', d: 5, c: 0 }, { a: truck.id, d: 0, c: 5 }]);
  assert.equal(undoImport(ob), 0, 'accounts kept are not counted');
  assert.deepEqual(db.accounts.filter((a) => a.imp).map((a) => a.name), ['Truck']);
  assert.ok(db.accounts.some((a) => a.obe), 'Opening Balance Equity stays');
  assert.equal(db.journal.filter((e) => e.src?.t === 'open').length, 0);

  const vb = run('invoices', [['customer', 'balance'], ['Dee', '100'], ['Eve', '40']]);
  addPayment(db.invoices.find((i) => i.num === 'OPEN-1'), { date: '2025-01-03', amount: 30, method: 'Cash', acct: '1000' });
  assert.equal(undoImport(vb), 1);
  assert.deepEqual(db.invoices.filter((i) => i.opening).map((i) => i.num), ['OPEN-1']);
  assert.deepEqual(db.clients.map((c) => c.name), ['Ann', 'Dee'], 'the customer of the paid invoice stays, uncounted');
});

test('undoing voided opening invoices and bills takes their removal entries out too', () => {
  run('opening', [['account', 'debit', 'credit'], ['Accounts Receivable', '100', ''], ['Accounts Payable', '', '40'], ['Capital', '', '60']]);
  const ib = run('invoices', [['customer', 'balance'], ['Ann', '100']]);
  const bb = run('bills', [['vendor', 'balance'], ['Staples', '40']]);
  const obe = () => { const o = db.accounts.find((a) => a.obe); return o ? natOf(o.id) : 0; };
  const before = [natOf('1100'), natOf('2000'), obe()];
  voidInvoice(db.invoices[0]);
  voidBill(db.bills[0].id);
  assert.deepEqual([natOf('1100'), natOf('2000'), obe()], [0, 0, -60]);
  assert.equal(undoImport(ib), 0);
  assert.equal(undoImport(bb), 0);
  assert.deepEqual([db.invoices.length, db.bills.length], [0, 0]);
  assert.deepEqual([natOf('1100'), natOf('2000'), obe()], before);
});

test('Check my numbers after a switch', () => {
  run('items', [['name', 'qty', 'cost'], ['Mulch', '3', '2.005'], ['Rock', '1', '10']]);
  run('opening', [['account', 'debit', 'credit'], ['Accounts Receivable', '150', ''], ['Inventory', '16.03', ''],
    ['Accounts Payable', '', '40'], ['Retained Earnings', '', '100']]);
  run('invoices', [['customer', 'balance'], ['Ann', '100'], ['Bo', '50']]);
  run('bills', [['vendor', 'balance'], ['Staples', '40']]);
  const figs = checkFigures();
  assert.deepEqual(figs.pairs.map(([l, a, b]) => [l, a, b]), [
    ['Accounts Receivable vs. unpaid invoices', 150, 150],
    ['Accounts Payable vs. unpaid bills', 40, 40],
    ['Inventory vs. items in stock (qty × cost)', 16.03, 16.03],
  ]);
  assert.equal(figs.obe, 26.03);
});
