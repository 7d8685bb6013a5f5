// The Chart of Accounts screen: one card per account type with its accounts and balances, the
// account form, deleting, and the way into an account's general ledger. Rules are in accounts.js.
import { TYPES, acct, esc, money } from '../core/books.js';
import { save } from '../core/save.js';
import { A, VIEWS, ask, formModal, go, render, srHead, toast } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { chartGroups, deleteAccount, deleteRefusal, openLedger, saveAccount } from './accounts.js';

function acctRow({ a, bal }) {
  const id = esc(a.id);
  const del = a.sys ? '' : `<button class="btn sm danger" data-act="acctDel" data-id="${id}" title="Delete" aria-label="Delete ${esc(a.name)}">✕</button>`;
  return `<tr><td class="mut" style="width:90px">${esc(a.num)}</td>` +
    `<td><a href="#" data-act="openLedger" data-id="${id}">${esc(a.name)}</a>` +
    `${a.cash ? ' <span class="badge">bank / cash</span>' : ''}</td>` +
    `<td class="num">${money(bal)}</td>` +
    `<td class="num" style="width:110px"><div class="row" style="justify-content:flex-end">` +
    `<button class="btn sm" data-act="acctForm" data-id="${id}">Edit</button>${del}</div></td></tr>`;
}

const groupCard = (g) =>
  `<div class="card"><div class="row" style="align-items:baseline"><h2>${esc(g.label)}</h2><span class="sp"></span>` +
  `<b class="num">${money(g.total)}</b></div>` +
  (g.rows.length ? `<table>${srHead('Number', 'Account', 'Balance', 'Action')}<tbody>${g.rows.map(acctRow).join('')}</tbody></table>` : '') + '</div>';

VIEWS.accounts = () =>
  '<div class="head"><div><h1>Chart of Accounts</h1><p class="sub">Every account in your books, grouped by ' +
  "category, with today's balance.</p></div>" +
  '<div class="row"><button class="btn primary" data-act="acctForm">+ New account</button></div></div>' +
  chartGroups().map(groupCard).join('');

const NUMBERING = 'Numbering: 1000s assets · 2000s liabilities · 3000s equity · 4000s income · ' +
  '5000s cost of goods · 6000s expenses';

/** Opens the account form: data `id` edits that account, without it a new account. */
A.acctForm = (d = {}) => {
  const a = d.id ? acct(d.id) : null;
  if (d.id && !a) throw new Error('That account no longer exists.');
  const fields = [
    { k: 'num', label: 'Account number', req: true, half: true },
    { k: 'type', label: 'Category', type: 'select', options: Object.entries(TYPES), half: true },
    { k: 'name', label: 'Account name', req: true },
    { k: 'cash', label: 'Bank or cash account (can receive payments)', type: 'checkbox' },
  ];
  formModal(a ? 'Edit account' : 'New account', fields, a || { type: 'expense' }, (v) => { saveAccount(a, v); }, NUMBERING);
};

A.acctDel = (d) => {
  const a = acct(d.id);
  if (!a) return;
  const why = deleteRefusal(a);
  if (why) { toast(why, true); return; }
  if (!ask('Delete this account?')) return;
  deleteAccount(a.id);
  save();
  render();
};

A.openLedger = (d) => {
  openLedger(d.id);
  go('ledger');
};

recordKind('accounts', { open: opens('accounts', (id) => A.acctForm({ id })) });
