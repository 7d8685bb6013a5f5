// The Dashboard view: where the business stands today, with links into the invoices and customers
// it lists, and the one change it makes itself, dismissing the backup prompt.
import { APP, cName, db, esc, fmtDate, money, opening, today } from '../core/books.js';
import { SYS, serverMode } from '../core/host-link.js';
import { save } from '../core/save.js';
import { A, VIEWS, badge, none, oTag, render, srHead } from '../core/shell.js';
import { r4 } from '../purchases/items.js';
import { balances, nat } from '../core/ledger.js';
import { registerAccounts } from '../banking/register.js';
import { reconciledWords } from '../banking/recon.js';
import { recurringDue } from '../sales/recurring.js';
import {
  backupPromptShows, chartMonths, longDay, lowStock, recurringWords, renewals, standing, unpaidInvoices,
} from './dashboard.js';

const figure = (v) => `<span${v < 0 ? ' class="neg"' : ''}>${money(v)}</span>`;

function kpis(s) {
  const tiles = [
    ['Cash in bank', money(s.cash)],
    ['Owed to you (A/R)', money(s.ar)],
    ['Income this month', money(s.monthIncome)],
    [`Net income ${s.year}`, figure(s.yearNet)],
  ];
  return `<div class="kpis">${tiles.map(([l, v]) =>
    `<div class="kpi"><div class="lbl">${esc(l)}</div><div class="val">${v}</div></div>`).join('')}</div>`;
}

function equation(s) {
  const part = (l, v) => `<div><div class="lbl">${l}</div><div class="val">${money(v)}</div></div>`;
  const check = s.balanced ? '<span class="badge Paid">Books in balance</span>'
    : '<span class="badge Overdue">Out of balance</span>';
  return `<div class="card eq">${part('Assets', s.assets)}<div class="sign">=</div>` +
    `${part('Liabilities', s.liabilities)}<div class="sign">+</div>${part('Owner&#39;s equity', s.equity)}` +
    `<div>${check}</div></div>`;
}

function backupPrompt() {
  // A first screen only ever comes from the host, before the page knows it saves there.
  if (!backupPromptShows(serverMode || opening, SYS, !!VIEWS.settings)) return '';
  return `<div class="nudge"><div><b>Protect your books.</b> Choose a backup folder (OneDrive, Google Drive ` +
    `or a USB stick) and ${esc(APP.name)} keeps a copy there automatically.</div>` +
    '<div class="row"><button class="btn primary" data-act="go" data-v="settings">Set up backups</button>' +
    '<button class="btn" data-act="hideNudge">Not now</button></div></div>';
}

function recurringPrompt(on) {
  const n = recurringDue(on);
  if (!n) return '';
  return `<div class="card row"><div><b>${n}</b>${recurringWords(n)}</div>` +
    '<button class="btn gold sp" data-act="runRecurring">Generate now</button></div>';
}

// The bars show the figures' shape; the same figures stand as a table under "Show figures" for
// anyone who reads rather than looks (a screen reader skips the drawing itself).
function chart(on) {
  const list = chartMonths(on);
  const bar = (cls, h, v) => `<div class="bar ${cls}" style="height:${h}px" title="${money(v)}"></div>`;
  const months = list.map((m) => `<div class="month"><div class="bars">${bar('inc', m.hInc, m.inc)}` +
    `${bar('exp', m.hExp, m.exp)}</div><div>${m.label}</div></div>`).join('');
  const rows = list.map((m) => `<tr><td>${m.label}</td><td class="num">${money(m.inc)}</td>` +
    `<td class="num">${money(m.exp)}</td></tr>`).join('');
  return `<div class="card"><h2>Income vs. expenses</h2><div class="chart" aria-hidden="true">${months}</div>` +
    '<div class="legend" aria-hidden="true"><span><i class="sw inc"></i>Income</span><span><i class="sw exp"></i>Expenses</span></div>' +
    '<details class="figs"><summary>Show figures</summary><table><thead><tr><th>Month</th><th class="num">Income</th>' +
    `<th class="num">Expenses</th></tr></thead><tbody>${rows}</tbody></table></details></div>`;
}

function unpaidCard(on) {
  const rows = unpaidInvoices(on).map(({ inv, status, due }) =>
    `<tr><td><a href="#" data-act="showInvoice" data-id="${esc(inv.id)}">${esc(inv.num)}</a></td>` +
    `<td>${esc(cName(inv.clientId))}</td><td>${badge(status)} ${oTag(inv)}</td>` +
    `<td class="num">${money(due)}</td></tr>`).join('');
  return `<div class="card"><h2>Unpaid invoices</h2><table>${srHead('Invoice', 'Customer', 'Status', 'Balance due')}<tbody>${rows || none(4, 'Nothing outstanding.')}` +
    '</tbody></table></div>';
}

function lowCard() {
  const rows = lowStock().map((it) => `<tr><td>${esc(it.name)}</td><td class="num">${r4(it.qty)} on hand</td>` +
    `<td class="num mut">reorder at ${r4(it.reorder || 0)}</td></tr>`).join('');
  return `<div class="card"><h2>Low stock</h2><table>${srHead('Item', 'On hand', 'Reorder point')}<tbody>${rows || none(3, 'No tracked items are low.')}` +
    '</tbody></table></div>';
}

function renewalsCard(on) {
  const rows = renewals(on).map(({ client, site, date, past }) =>
    `<tr><td><a href="#" data-act="go" data-v="client" data-id="${esc(client.id)}">${esc(site.domain)}</a></td>` +
    `<td>${esc(client.name)}</td><td>${esc(site.platform ?? '')}</td>` +
    `<td class="num${past ? ' neg' : ''}">${past ? 'Past · ' : ''}${fmtDate(date)}</td></tr>`).join('');
  return `<div class="card"><h2>Renewals in the next 60 days</h2><table>` +
    `${srHead('Record', 'Customer', 'Provider', 'Renews')}<tbody>` +
    `${rows || none(4, 'No customer renewals coming up.')}</tbody></table></div>`;
}

// Each bank, cash and card account: its balance from the ledger's totals (the first screen of a
// large book has them before its journal), and how current its reconciliation is.
function banksCard() {
  const bal = balances('', '');
  const rows = registerAccounts().map((a) => `<tr><td><a href="#" data-act="go" data-v="banking" data-id="${esc(a.id)}">` +
    `${esc(a.num)} · ${esc(a.name)}</a></td><td class="num">${money(nat(a, bal[a.id]))}</td>` +
    `<td class="mut">${esc(reconciledWords(a.id))}</td></tr>`).join('');
  return `<div class="card"><h2>Bank and card accounts</h2><table>${srHead('Account', 'Balance', 'Reconciled')}<tbody>` +
    `${rows || none(3, 'No bank, cash or card accounts.')}</tbody></table></div>`;
}

VIEWS.dash = () => {
  const on = today();
  const s = standing(on);
  return `<div class="head"><div><h1>Dashboard</h1><p class="sub">${esc(longDay(on))}</p></div>` +
    '<div class="row"><button class="btn primary" data-act="go" data-v="pos" title="New sale (N) · new invoice (I)">+ New sale / invoice</button>' +
    '<button class="btn" data-act="expenseForm">+ Expense</button></div></div>' +
    kpis(s) + equation(s) + backupPrompt() + recurringPrompt(on) +
    `<div class="two">${chart(on)}${unpaidCard(on)}</div><div class="two">${lowCard()}${renewalsCard(on)}</div>` +
    `<div class="two">${banksCard()}</div>`;
};

A.hideNudge = () => {
  db.hideBackupNudge = true;
  save();
  render();
};
