// The General Ledger screen: the filter bar (account, from, to), the account sections with their
// running balances, printing and the CSV export. The sections come from gl.js.
import { TYPES, acctOpts, db, esc, fmtDate, money, optList } from '../core/books.js';
import { onDateSet } from '../core/date-box.js';
import { A, VIEWS, download, moreRow, printHTML, render, setAfter, showLimit } from '../core/shell.js';
import { gl, ledgerCsv, ledgerData, settlePeriod } from './gl.js';

const amt = (x) => (Number(x) ? money(x) : '');

// Fixed columns keep the sections aligned one under another.
const HEAD = '<colgroup><col style="width:110px"><col style="width:110px"><col><col style="width:130px">' +
  '<col style="width:130px"><col style="width:140px"></colgroup><thead><tr><th>Date</th><th>Ref</th><th>Description</th><th class="num">Debit</th>' +
  '<th class="num">Credit</th><th class="num">Balance</th></tr></thead>';

const ledgerRow = (r) =>
  `<tr><td>${fmtDate(r.date)}</td><td>${esc(r.ref)}</td><td>${esc(r.memo)}</td>` +
  `<td class="num">${amt(r.d)}</td><td class="num">${amt(r.c)}</td><td class="num">${money(r.run)}</td></tr>`;

// One account's card. `budget.left` is how many more posting rows the screen draws; the rest of
// a long period is offered by "Show more", while every card keeps its opening and closing lines.
function section(s, budget) {
  const rows = s.rows.slice(0, budget.left);
  budget.left -= rows.length;
  const hidden = s.rows.length - rows.length;
  return `<div class="card glsec"><div class="row" style="align-items:baseline"><h2>${esc(s.a.num)} · ${esc(s.a.name)}</h2>` +
    `<span class="mut">${esc(TYPES[s.a.type] || s.a.type)}</span></div>` +
    `<table style="table-layout:fixed">${HEAD}<tbody><tr><td class="mut" colspan="5">Opening balance</td><td class="num">${money(s.open)}</td></tr>` +
    rows.map(ledgerRow).join('') + (hidden ? moreRow('ledger', hidden, 6) : '') +
    `<tr><td colspan="5"><b>Closing balance</b></td><td class="num"><b>${money(s.end)}</b></td></tr></tbody></table></div>`;
}

/** Markup of ledger sections; on screen (`bounded`) the posting rows stop at the list's limit,
 *  on paper every row prints. */
export function ledgerHTML(secs, bounded) {
  const budget = { left: bounded ? showLimit('ledger') : Infinity };
  return secs.length ? secs.map((s) => section(s, budget)).join('')
    : '<div class="card"><p class="mut">No activity in this period.</p></div>';
}

// Each date box of the filter bar stores its date into this member of `gl`.
const DATES = { glFrom: 'from', glTo: 'to' };

function wireFilter() {
  const pick = document.getElementById('glA');
  pick.addEventListener('change', () => { gl.a = pick.value; render(); });
  for (const [id, k] of Object.entries(DATES)) onDateSet(document.getElementById(id), (v) => { gl[k] = v; render(); });
}

VIEWS.ledger = () => {
  settlePeriod();
  setAfter(wireFilter);
  const date = (id, v) => `<input id="${id}" type="date" value="${esc(v)}" style="width:auto">`;
  return '<div class="head"><div><h1>General Ledger</h1><p class="sub">Every posting to every account, with a ' +
    'running balance.</p></div><div class="row"><button class="btn" data-act="glCsv">Export CSV</button>' +
    '<button class="btn" data-act="glPrint">Print</button></div></div>' +
    '<div class="card row"><select id="glA" aria-label="Account" style="width:auto;min-width:280px">' +
    `<option value="">All accounts with activity</option>${optList(acctOpts(), gl.a)}</select>` +
    `<label for="glFrom">from</label>${date('glFrom', gl.from)}<label for="glTo">to</label>${date('glTo', gl.to)}</div>` +
    ledgerHTML(ledgerData(), true);
};

A.glPrint = () => {
  printHTML(`<h1>${esc(db.company?.name)} — General Ledger</h1>` +
    `<p class="sub">${fmtDate(gl.from)} – ${fmtDate(gl.to)}</p>${ledgerHTML(ledgerData())}`);
};

A.glCsv = () => download('general-ledger.csv', ledgerCsv(ledgerData()), 'text/csv');
