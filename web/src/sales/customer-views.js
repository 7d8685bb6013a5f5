// The customer screens: the list with its search, one customer's page, the customer and record
// dialogs, deleting, and starting a sale for a customer at the point of sale.
import { cName, db, esc, fmtDate, money } from '../core/books.js';
import { save } from '../core/save.js';
import { A, CUSTOMER_CARDS, VIEWS, ask, badge, bounded, formModal, go, none, oTag, render, toast, vp } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import {
  SITE_STATUSES, clientBal, clientBals, clientBilled, clientDelRefusal, clientList, deleteClient, removeSite, saveClient,
  saveSite,
} from './customers.js';
import { invStatus, invTotals, newestFirst } from './invoices.js';
import { liveSearch } from './invoice-views.js';
import { clientCredit } from './credits.js';
import { cart, newCart, setCart } from './pos-logic.js';

let cliQ = '';

const dash = (t) => (String(t ?? '').trim() ? esc(t) : '—');
const br = (t) => esc(t).replace(/\r?\n/g, '<br>');

VIEWS.clients = () => {
  liveSearch('cliQ', (v) => { cliQ = v; });
  const owed = clientBals();
  const { rows: shown, more } = bounded('clients', clientList(cliQ), 6);
  const rows = shown.map((c) => {
    const recs = (c.sites || []).map((s) => s.domain).filter(Boolean).join(', ');
    return `<tr><td><a href="#" data-act="go" data-v="client" data-id="${esc(c.id)}">${esc(cName(c.id))}</a></td>` +
      `<td>${esc(c.contact)}</td><td>${esc(c.email)}</td><td>${esc(c.phone)}</td><td>${recs ? esc(recs) : '—'}</td>` +
      `<td class="num">${money(owed.get(c.id) || 0)}</td></tr>`;
  }).join('');
  return `<div class="head"><div><h1>Customers</h1>
    <p class="sub">Contact details, balances, and the ongoing records you keep for each customer.</p></div>
    <div class="row"><button class="btn primary" data-act="clientForm">+ New customer</button></div></div>
  <div class="card">
    <div class="row" style="margin-bottom:12px"><input id="cliQ" type="search" aria-label="Search customers" title="Search (/)" style="max-width:320px"
      placeholder="Search customers or records…" value="${esc(cliQ)}"></div>
    <div class="wrap"><table><thead><tr><th>Customer</th><th>Contact</th><th>Email</th><th>Phone</th><th>Records</th>
      <th class="num">Balance owed</th></tr></thead>
      <tbody>${rows ? rows + more : none(6, 'No customers yet. Add your first one.')}</tbody></table></div>
  </div>`;
};

function siteRows(c) {
  return (c.sites || []).map((s, i) => `<tr><td><b>${esc(s.domain)}</b></td><td>${s.status ? badge(s.status) : ''}</td>` +
    `<td>${esc(s.platform)}</td><td>${esc(s.host)}</td><td>${fmtDate(s.launch)}</td><td>${fmtDate(s.domainRenew)}</td>` +
    `<td>${br(s.notes)}</td><td class="num"><button class="btn sm" data-act="siteForm" data-id="${esc(c.id)}" data-i="${i}">Edit</button> ` +
    `<button class="btn sm danger" data-act="siteDel" data-id="${esc(c.id)}" data-i="${i}" title="Delete" aria-label="Delete ${esc(s.domain)}">✕</button></td></tr>`).join('');
}

function invoiceRows(c) {
  return db.invoices.filter((i) => i.clientId === c.id)
    .sort(newestFirst)
    .map((inv) => `<tr><td><a href="#" data-act="showInvoice" data-id="${esc(inv.id)}">${esc(inv.num)}</a></td>` +
      `<td>${fmtDate(inv.date)}</td><td class="num">${money(invTotals(inv).total)}</td>` +
      `<td class="num">${inv.void ? '—' : money(invTotals(inv).due)}</td><td>${badge(invStatus(inv))} ${oTag(inv)}</td></tr>`)
    .join('');
}

// What the customer has in credit, when they have any.
function creditNote(clientId) {
  const have = clientCredit(clientId);
  return have > 0.004 ? ` · Credit available: ${money(have)}` : '';
}

VIEWS.client = () => {
  const c = db.clients.find((x) => x.id === vp.id);
  if (!c) return VIEWS.clients();
  const id = esc(c.id);
  return `<p><a href="#" data-act="go" data-v="clients">← All customers</a></p>
  <div class="head"><div><h1>${esc(cName(c.id))}</h1>
    <p class="sub">Balance owed: ${money(clientBal(c.id))} · Billed to date: ${money(clientBilled(c.id))}${creditNote(c.id)}</p></div>
    <div class="row"><button class="btn primary" data-act="invoiceFor" data-id="${id}">+ Invoice this customer</button>
      <button class="btn" data-act="stmFor" data-id="${id}">Statement</button>
      <button class="btn" data-act="clientForm" data-id="${id}">Edit</button>
      <button class="btn danger" data-act="clientDel" data-id="${id}">Delete</button></div></div>
  <div class="card"><div class="kv"><div>Contact</div><div>${dash(c.contact)}</div><div>Email</div><div>${dash(c.email)}</div>
    <div>Phone</div><div>${dash(c.phone)}</div><div>Address</div><div>${String(c.address ?? '').trim() ? br(c.address) : '—'}</div></div>
    ${String(c.notes ?? '').trim() ? `<p style="margin-top:12px">Notes — ${br(c.notes)}</p>` : ''}</div>
  <div class="card"><div class="row" style="justify-content:space-between;margin-bottom:8px"><h2>Customer records</h2>
    <button class="btn sm" data-act="siteForm" data-id="${id}">+ Add record</button></div>
    <div class="wrap"><table><thead><tr><th>Record</th><th>Status</th><th>Type</th><th>Provider / details</th><th>Started</th>
      <th>Renews / next due</th><th>Notes</th><th></th></tr></thead>
      <tbody>${siteRows(c) || none(8, 'No records yet. Use these for contracts, subscriptions, equipment or anything ongoing.')}</tbody></table></div></div>
  ${CUSTOMER_CARDS.map((card) => card(c)).join('')}
  <div class="card"><h2>Invoices</h2>
    <div class="wrap"><table><thead><tr><th>Number</th><th>Date</th><th class="num">Total</th><th class="num">Balance</th>
      <th>Status</th></tr></thead><tbody>${invoiceRows(c) || none(5, 'No invoices yet.')}</tbody></table></div></div>`;
};

A.clientForm = (d) => {
  const c = d.id ? db.clients.find((x) => x.id === d.id) : null;
  if (d.id && !c) return;
  formModal(c ? 'Edit customer' : 'New customer', [
    { k: 'name', label: 'Customer / business name', req: true },
    { k: 'contact', label: 'Contact person', half: true },
    { k: 'phone', label: 'Phone', half: true },
    { k: 'email', label: 'Email' },
    { k: 'address', label: 'Billing address', type: 'textarea' },
    { k: 'notes', label: 'Notes', type: 'textarea' },
  ], c || {}, (v) => {
    const saved = saveClient(c ? c.id : '', v);
    // A customer made while building a sale becomes that sale's customer.
    if (!c && d.pos && cart) cart.clientId = saved.id;
  });
};

A.clientDel = (d) => {
  const why = clientDelRefusal(d.id);
  if (why) {
    toast(why, true);
    return;
  }
  if (!ask('Delete this customer and their records?')) return;
  deleteClient(d.id);
  save();
  go('clients');
};

A.invoiceFor = (d) => {
  setCart(newCart(d.id));
  go('pos');
};

A.siteForm = (d) => {
  const c = db.clients.find((x) => x.id === d.id);
  if (!c) return;
  const i = d.i === undefined || d.i === '' ? null : Number(d.i);
  const s = i === null ? { status: 'Active' } : c.sites?.[i];
  if (!s) return;
  formModal(i === null ? 'Add record' : 'Edit record', [
    { k: 'domain', label: 'Record name', req: true, half: true, ph: 'Service contract, subscription, equipment…' },
    { k: 'status', label: 'Status', type: 'select', options: SITE_STATUSES.map((x) => [x, x]), half: true },
    { k: 'platform', label: 'Type', half: true, ph: 'Contract, membership, warranty…' },
    { k: 'host', label: 'Provider / details', half: true },
    { k: 'launch', label: 'Start date', type: 'date', half: true },
    { k: 'domainRenew', label: 'Renews / next due', type: 'date', half: true },
    { k: 'notes', label: 'Notes', type: 'textarea', hint: 'Do not store passwords here.' },
  ], s, (v) => saveSite(c.id, i, v));
};

A.siteDel = (d) => {
  if (!ask('Remove this record?')) return;
  removeSite(d.id, Number(d.i));
  save();
  render();
};

recordKind('clients', { open: opens('clients', (id) => go('client', { id })) });
