// The check that books from a file hold values of the kinds the page writes before it uses them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seed, upgrade } from '../src/core/books.js';
import { isIsoDate, shapeProblems } from '../src/core/shape.js';

// A small set-up book with one record of every kind, each with its nested lists.
function book() {
  const b = upgrade(seed());
  b.setup = true;
  b.company.name = 'Harbor Bikes';
  b.importStart = '2025-01-01';
  b.timer = { projectId: 'p1', taskId: '', desc: '', start: 1735732800000 };
  b.items = [{ id: 'it1', name: 'Tune-up', type: 'service', sku: 'TU', desc: '', price: 80, cost: 0, qty: 0,
    track: false, reorder: 0, incomeAcct: '4000', taxable: true }];
  b.clients = [{ id: 'c1', name: 'Ada', contact: '', phone: '', email: '', address: '1 Pier Rd\nSpringfield', notes: '',
    sites: [{ domain: 'Service plan', status: 'Active', platform: '', host: '', launch: '2025-01-05', domainRenew: '' }] }];
  const line = () => ({ itemId: 'it1', desc: 'Tune-up', qty: 1, price: 80, tax: true });
  b.invoices = [{ id: 'i1', num: 'INV-1001', clientId: 'c1', date: '2025-02-01', terms: 15, due: '2025-02-16',
    lines: [line()], taxRate: 7.25, notes: '', kind: 'invoice', void: false,
    payments: [{ id: 'pay1', date: '2025-02-10', amount: 85.8, method: 'Card', acct: '1000', ref: '' }] }];
  b.recurring = [{ id: 'r1', clientId: 'c1', lines: [line()], taxRate: 0, notes: '', terms: 15, freq: 'monthly',
    next: '2025-03-01', active: true }];
  b.journal = [{ id: 'j1', date: '2025-02-01', memo: 'Invoice INV-1001', ref: 'INV-1001', src: { t: 'inv', id: 'i1' },
    lines: [{ a: '1100', d: 85.8, c: 0 }, { a: '4000', d: 0, c: 80 }, { a: '2200', d: 0, c: 5.8 }] },
  { id: 'j2', date: '2025-02-02', memo: 'Owner contribution', ref: '', src: null, lines: [{ a: '1000', d: 9, c: 0 }, { a: '3000', d: 0, c: 9 }] }];
  b.expenses = [{ id: 'e1', date: '2025-02-03', amount: 12.5, payee: 'Depot', acct: '6200', paidFrom: '1000', memo: '' }];
  b.stock = [{ id: 's1', date: '2025-02-04', itemId: 'it1', kind: 'Received', qty: 3, unitCost: 4, memo: '' }];
  b.bills = [{ id: 'b1', vendor: 'Parts Co', ref: 'A-7', date: '2025-02-05', due: '2025-03-07', memo: '', void: false,
    lines: [{ acct: '6200', desc: 'Chains', amount: 40 }], payments: [{ id: 'bp1', date: '2025-02-20', amount: 40, acct: '1000', ref: '' }] }];
  b.projects = [{ id: 'p1', created: 1, name: 'Fleet', clientId: 'c1', status: 'Active', start: '2025-01-02', due: '',
    rate: 60, budget: 0, notes: '' }];
  b.tasks = [{ id: 't1', created: 2, title: 'Order parts', projectId: 'p1', status: 'todo', due: '', who: '', notes: '',
    checklist: [{ t: 'Call', done: false }], done: '' }];
  b.time = [{ id: 'te1', created: 3, invoiceId: '', projectId: 'p1', taskId: 't1', date: '2025-02-06', hours: 1.5,
    desc: '', billable: true, rate: 60 }];
  b.imports = [{ id: 'im1', kind: 'customers', file: 'c.csv', date: '2025-01-01', count: 1, ids: ['c1'], accts: [] }];
  return b;
}

test('books the page writes pass, and so do the shapes older or imported books have', () => {
  assert.deepEqual(shapeProblems(book()), []);
  assert.deepEqual(shapeProblems(upgrade(seed())), []);
  // Lists a book predates are filled in on load; a client made by an invoice import has only
  // its id, name, records and batch; a record may leave out any member it has no value for.
  const old = book();
  for (const k of ['bills', 'projects', 'tasks', 'time', 'imports', 'setup', 'importStart', 'timer']) delete old[k];
  old.recurring = null;
  old.clients = [{ id: 'c9', name: 'From an import', sites: [], imp: 'im1' }];
  old.invoices[0] = { id: 'i1', lines: [] };
  old.company = { name: 'Old Shop' };
  assert.deepEqual(shapeProblems(upgrade(old)), []);
});

test('a value of the wrong kind is named by its list, record and field', () => {
  const cases = [
    // [what the file holds, the problem it gives]
    [(b) => { b.invoices = { i1: b.invoices[0] }; }, 'invoices should be a list, but is a record.'],
    [(b) => { b.journal[1].lines = 'none'; }, 'journal[1].lines should be a list, but is "none".'],
    [(b) => { delete b.journal[0].lines; }, 'journal[0].lines is missing.'],
    [(b) => { b.invoices[0].lines[0].qty = '2'; }, 'invoices[0].lines[0].qty should be a number, but is "2".'],
    [(b) => { b.invoices[0].payments[0].amount = null; }, 'invoices[0].payments[0].amount should be a number, but is null.'],
    [(b) => { b.bills[0].lines[0].amount = '40.00'; }, 'bills[0].lines[0].amount should be a number, but is "40.00".'],
    [(b) => { b.expenses[0].amount = { v: 1 }; }, 'expenses[0].amount should be a number, but is a record.'],
    [(b) => { b.company.taxRate = '8.25'; }, 'company.taxRate should be a number, but is "8.25".'],
    [(b) => { b.invoices[0].date = '2025/02/01'; }, 'invoices[0].date should be a date written yyyy-mm-dd, but is "2025/02/01".'],
    [(b) => { b.invoices[0].payments[0].date = '2025-13-01'; }, 'invoices[0].payments[0].date should be a date written yyyy-mm-dd, but is "2025-13-01".'],
    [(b) => { b.clients[0].sites[0].domainRenew = 20250105; }, 'clients[0].sites[0].domainRenew should be a date written yyyy-mm-dd, but is 20250105.'],
    [(b) => { b.importStart = 'Jan 1'; }, 'importStart should be a date written yyyy-mm-dd, but is "Jan 1".'],
    [(b) => { b.accounts[3].id = 1100; }, 'accounts[3].id should be text, but is 1100.'],
    [(b) => { delete b.items[0].id; }, 'items[0].id is missing.'],
    [(b) => { b.clients[0].name = ['Ada']; }, 'clients[0].name should be text, but is a list.'],
    [(b) => { b.invoices[0].void = 'no'; }, 'invoices[0].void should be true or false, but is "no".'],
    [(b) => { b.tasks[0].checklist = [null]; }, 'tasks[0].checklist[0] should be a record, but is null.'],
    [(b) => { b.imports[0].ids = [7]; }, 'imports[0].ids[0] should be text, but is 7.'],
    [(b) => { b.journal[0].src = 'inv'; }, 'journal[0].src should be a record, but is "inv".'],
    [(b) => { b.timer = []; }, 'timer should be a record, but is a list.'],
    [(b) => { delete b.company; }, 'company is missing.'],
    [(b) => { b.sys = null; }, 'sys is missing.'],
    [(b) => { b.time[0].hours = '1:30'; }, 'time[0].hours should be a number, but is "1:30".'],
    [(b) => { b.stock[0].qty = true; }, 'stock[0].qty should be a number, but is true.'],
  ];
  for (const [spoil, want] of cases) {
    const b = book();
    spoil(b);
    assert.deepEqual(shapeProblems(b), [want], want);
  }
});

test('a long wrong value is cut, and a book wrong throughout tells five problems and counts the rest', () => {
  const b = book();
  b.invoices[0].notes = 42;
  b.clients[0].notes = { note: 'x' };
  b.company.footer = 7;
  b.journal = Array.from({ length: 1200 }, (_, i) => ({ id: `j${i}`, date: '01/02/2025', lines: [] }));
  assert.deepEqual(shapeProblems(b), [
    'company.footer should be text, but is 7.',
    'clients[0].notes should be text, but is a record.',
    'invoices[0].notes should be text, but is 42.',
    'journal[0].date should be a date written yyyy-mm-dd, but is "01/02/2025".',
    'journal[1].date should be a date written yyyy-mm-dd, but is "01/02/2025".',
    '…and 1,198 more.',
  ]);
  const long = book();
  long.invoices[0].date = `2025-02-01 ${'z'.repeat(60)}`;
  assert.deepEqual(shapeProblems(long), [`invoices[0].date should be a date written yyyy-mm-dd, but is "2025-02-01 ${'z'.repeat(27)}…".`]);
});

test('dates are calendar dates written yyyy-mm-dd', () => {
  for (const [s, want] of [['2025-03-07', true], ['1999-12-31', true], ['2025-00-10', false], ['2025-12-32', false],
    ['2025-3-07', false], ['2025-03-7', false], ['25-03-07', false], ['2025/03/07', false], ['2025-03-07T10:00', false],
    ['２０２５-03-07', false], ['abcd-ef-gh', false]]) {
    assert.equal(isIsoDate(s), want, s);
  }
});
