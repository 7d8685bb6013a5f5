import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, seed, setDb, upgrade } from '../src/core/books.js';
import {
  clientBal, clientBilled, clientDelRefusal, clientList, deleteClient, removeSite, saveClient, saveSite,
} from '../src/sales/customers.js';
import { addPayment, createInvoice, voidInvoice } from '../src/sales/invoices.js';

function fresh() {
  const d = upgrade(seed());
  d.setup = true;
  d.clients = [
    { id: 'c1', name: 'Zed Garage', contact: 'Ann', sites: [{ domain: 'Fleet contract', status: 'Active' }] },
    { id: 'c2', name: 'ácme', contact: 'Bo', sites: [] },
    { id: 'c3', name: 'Bakery', sites: [] },
  ];
  setDb(d);
}

const line = (price) => [{ desc: 'Work', qty: 1, price, tax: false }];

test('balance owed ignores void invoices, includes opening ones, and an overpaid invoice lowers it', () => {
  fresh();
  createInvoice({ clientId: 'c1', date: '2025-05-01', lines: line(100) });
  voidInvoice(createInvoice({ clientId: 'c1', date: '2025-05-01', lines: line(999) }));
  const over = createInvoice({ clientId: 'c1', date: '2025-05-01', lines: line(50) });
  addPayment(over, { date: '2025-05-02', amount: 60, method: 'Cash', acct: '1000' });
  db.invoices.push({ id: 'op', num: 'OLD-1', clientId: 'c1', date: '2024-12-01', due: '2024-12-31', lines: line(250),
    taxRate: 0, payments: [], void: false, opening: true });
  createInvoice({ clientId: 'c2', date: '2025-05-01', lines: line(7) });
  assert.equal(clientBal('c1'), 100 - 10 + 250);
  assert.equal(clientBilled('c1'), 100 + 50 + 250);
  assert.equal(clientBal('c3'), 0);
});

test('search covers name, contact and record names; the list sorts by name in the locale order', () => {
  fresh();
  const ids = (q) => clientList(q).map((c) => c.id);
  assert.deepEqual(ids(''), ['c2', 'c3', 'c1']);
  assert.deepEqual(ids('FLEET'), ['c1']);
  assert.deepEqual(ids('bo'), ['c2']);
  assert.deepEqual(ids('garage ann fleet'), ['c1']);
  assert.deepEqual(ids('nobody'), []);
});

test('deleting is refused while the customer has invoices (void ones too) or projects', () => {
  fresh();
  voidInvoice(createInvoice({ clientId: 'c1', date: '2025-05-01', lines: line(10) }));
  db.projects.push({ id: 'p1', clientId: 'c2', name: 'Shop fit-out' });
  db.projects.push({ id: 'p2', clientId: 'c1', name: 'Both' });
  assert.equal(clientDelRefusal('c1'), 'This customer has invoices, so it cannot be deleted.');
  assert.equal(clientDelRefusal('c2'), 'This customer has projects, so it cannot be deleted.');
  assert.equal(clientDelRefusal('c3'), '');
});

test('deleting a customer removes its schedules and keeps everyone else\'s, walk-in ones included', () => {
  fresh();
  db.recurring = [{ id: 'r1', clientId: 'c3' }, { id: 'r2', clientId: 'c1' }, { id: 'r3', clientId: '' }, { id: 'r4', clientId: 'c3' }];
  deleteClient('c3');
  assert.deepEqual(db.clients.map((c) => c.id), ['c1', 'c2']);
  assert.deepEqual(db.recurring.map((r) => r.id), ['r2', 'r3']);
});

test('the customer dialog adds with an empty record list, edits in place, and refuses a blank name', () => {
  fresh();
  const v = { name: 'New Co', contact: 'Cy', phone: '1', email: 'a@b.c', address: 'x\ny', notes: '' };
  const c = saveClient('', v);
  assert.deepEqual(c, { id: c.id, ...v, sites: [] });
  assert.equal(db.clients.at(-1), c);
  const edited = saveClient('c1', { ...v, name: 'Zed Motors' });
  assert.equal(edited.name, 'Zed Motors');
  assert.equal(edited.sites.length, 1);
  assert.throws(() => saveClient('', { ...v, name: '   ' }), { message: "Enter the customer's name." });
  assert.equal(db.clients.length, 4);
});

test('records: add (creating the list), edit by position, remove by position', () => {
  fresh();
  const { sites, ...older } = db.clients[2]; // older data lacks the list
  db.clients[2] = older;
  const rec = { domain: 'Oven service', status: 'Active', platform: 'Contract', host: 'OvenCo', launch: '2025-01-01', domainRenew: '2026-01-01', notes: '' };
  saveSite('c3', null, rec);
  assert.deepEqual(db.clients[2].sites, [rec]);
  saveSite('c1', 0, { ...rec, domain: 'Fleet contract 2', status: 'On hold' });
  assert.deepEqual([db.clients[0].sites.length, db.clients[0].sites[0].domain, db.clients[0].sites[0].status], [1, 'Fleet contract 2', 'On hold']);
  assert.throws(() => saveSite('c1', 5, rec), /no longer exists/);
  removeSite('c1', 0);
  assert.deepEqual(db.clients[0].sites, []);
});
