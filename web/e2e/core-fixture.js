// A minimal feature for the core's browser tests: the real core with one view whose buttons make a
// change and open a form dialog that refuses an amount that is not above zero.
import { db } from '../src/core/books.js';
import { save } from '../src/core/save.js';
import { A, VIEWS, formModal, render, vp } from '../src/core/shell.js';
import { start } from '../src/core/start.js';

VIEWS.setup = () => '<h1>Setup</h1>';
VIEWS.help = () => `<h1 id="fx">${db.company.tagline || 'no change yet'}</h1>` +
  '<button class="btn" data-act="fxChange">Change</button> <button class="btn" data-act="fxForm">Form</button>' +
  '<button class="btn" data-act="fxBoom">Boom</button>' +
  '<a href="#moved" id="nope" data-act="noSuchAction">Unknown action</a> <a href="#plain" id="plain">Plain link</a>' +
  '<a href="#" data-act="go" data-v="client" data-id="c1">One customer</a>';
// A list view and its one-record view, for the navigation's current entry.
VIEWS.clients = () => '<h1>Customers</h1>';
VIEWS.client = () => `<h1 id="one">Customer ${vp.id}</h1>`;

A.fxChange = () => {
  db.company.tagline = 'changed ' + (db.journal.length + 1);
  db.journal.push({ id: 'j' + db.journal.length, date: '2025-01-01', memo: '', ref: '', src: null, lines: [] });
  save();
  render();
};
A.fxBoom = () => { throw new Error('boom'); };
A.fxForm = () => formModal('Test form', [
  { k: 'name', label: 'Name', req: true },
  { k: 'amount', label: 'Amount', type: 'number', half: true },
  { k: 'kind', label: 'Kind', type: 'select', options: [['a', 'Alpha'], ['b', 'Beta']], half: true },
  { k: 'ok', label: 'Tick', type: 'checkbox' },
  { k: 'notes', label: 'Notes', type: 'textarea' },
], { kind: 'a' }, (v) => {
  if (!(v.amount > 0)) throw new Error('Amount must be more than zero.');
  db.company.tagline = `${v.name}|${v.amount}|${v.kind}|${v.ok}|${v.notes}`;
});

start();
