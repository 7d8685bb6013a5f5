// The credit memo screens: Credits & Refunds (the list with its chips and search), the new memo
// dialog with its working lines, one memo's dialog, applying its credit to open invoices,
// refunding it, voiding it and printing it; and the Credits card on a customer's page. The rules
// themselves live in credits.js.
import {
  aLabel, byName, cName, cashOpts, db, esc, fmtDate, item, money, optList, r2, sortedBy, today,
} from '../core/books.js';
import { save } from '../core/save.js';
import {
  A, CUSTOMER_CARDS, VIEWS, askChange, badge, bounded, chip, closeModal, formModal, keepFocus, none, onDialogSubmit, openModal,
  printHTML, render, srHead, toast,
} from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { METHODS, invTotals, invoice, newestFirst } from './invoices.js';
import {
  BACK, applications, applyCredit, createCredit, creditMemo, creditStatus, creditTotals, refundCredit, refundable, returnable,
  saleCost, unapplyCredit, voidCredit,
} from './credits.js';
import { creditDoc } from './credit-doc.js';
import { liveSearch } from './invoice-views.js';

const CREDIT_FILTERS = ['All', 'Open', 'Used', 'Void'];
let crFilter = 'All';
let crQ = '';

const $ = (id) => document.getElementById(id);
const kindWord = (m) => (m.kind === 'return' ? 'Return' : 'Credit memo');
const showLink = (m) => `<a href="#" data-act="showCredit" data-id="${esc(m.id)}">${esc(m.num)}</a>`;

/** The memos under a chip whose "number customer" contains q (any case), newest first. */
function creditList(filter, q, apps) {
  const needle = q.toLowerCase();
  return [...(db.credits || [])].sort(newestFirst)
    .filter((m) => (!needle || `${m.num} ${cName(m.clientId)}`.toLowerCase().includes(needle)) &&
      (filter === 'All' || creditStatus(m, apps) === filter));
}

function creditRow(m, apps) {
  const t = creditTotals(m, apps);
  return `<tr><td>${showLink(m)}</td><td>${fmtDate(m.date)}</td><td>${esc(cName(m.clientId))}</td><td>${kindWord(m)}</td>` +
    `<td class="num">${money(t.total)}</td><td class="num">${m.void ? '—' : money(t.left)}</td>` +
    `<td>${badge(creditStatus(m, apps))}</td></tr>`;
}

VIEWS.credits = () => {
  liveSearch('crQ', (v) => { crQ = v; });
  const apps = applications();
  const { rows, more } = bounded('credits', creditList(crFilter, crQ, apps), 7, 25);
  const chips = CREDIT_FILTERS.map((f) => chip('creditFilter', f, f, f === crFilter)).join('');
  return `<div class="head"><div><h1>Credits &amp; Refunds</h1>
    <p class="sub">Credit memos and returns: what customers are owed back, applied to their invoices or refunded.</p></div>
    <div class="row"><button class="btn primary" data-act="creditForm">+ New credit memo</button></div></div>
  <div class="card">
    <div class="row" style="margin-bottom:12px"><div class="chips">${chips}</div>
      <input id="crQ" type="search" aria-label="Search credit memos" title="Search (/)" class="sp" style="max-width:280px" placeholder="Search number or customer…" value="${esc(crQ)}"></div>
    <div class="wrap"><table><thead><tr><th>Number</th><th>Date</th><th>Customer</th><th>Kind</th>
      <th class="num">Total</th><th class="num">Left</th><th>Status</th></tr></thead>
      <tbody>${rows.map((m) => creditRow(m, apps)).join('') + more || none(7, 'No credit memos here yet.')}</tbody></table></div>
  </div>`;
};

A.creditFilter = (d) => {
  crFilter = d.k;
  render();
};

// The new memo dialog's working lines and the sale they were taken from; they live only while the
// dialog is open.
let crLines = [];
let crSale = null;

const blankLine = () => ({ itemId: '', desc: '', qty: 1, price: 0, tax: false, back: '' });

// A tracked item's line says what becomes of the goods; a line of a sale says so only when the goods
// left the shelf with that sale.
const offersBack = (l) => !!item(l.itemId)?.track && (!Number.isInteger(l.src) || !!crSale?.lines[l.src]?.stocked);

/** The lines of the sale still to credit, each at what is left of it, at the sale's price and the
 *  unit cost it went out at. */
function saleLines(inv) {
  const left = returnable(inv);
  return inv.lines.flatMap((l, i) => (left[i].left > 0 ? [{
    itemId: l.itemId, desc: l.desc, qty: left[i].left, price: l.price, tax: !!l.tax, src: i, cost: saleCost(inv, i),
    back: l.stocked ? 'stock' : '',
  }] : []));
}

// The customer's invoices a memo may be for, newest first.
const invoicesOf = (clientId) => db.invoices.filter((i) => !i.void && i.clientId === clientId).sort(newestFirst);
// Until a customer is chosen there is no sale to pick: walk-in sales are taken back at the register.
const saleOpts = (clientId) => [['', 'None'], ...(clientId ? invoicesOf(clientId) : [])
  .map((i) => [i.id, `${i.num} · ${fmtDate(i.date)} · ${money(invTotals(i).total)}`])];

function crTotal() {
  const rate = Number($('crRate').value) || 0;
  $('crTotal').textContent = `Total credit ${money(invTotals({ lines: crLines, taxRate: rate }).total)}`;
}

/** Draws the memo form's lines from `crLines` and keeps them and the total in step with every
 *  keystroke; choosing an item fills the line from it. */
function crUI() {
  const items = [['', 'Custom line'], ...db.items.map((it) => [it.id, it.name])];
  const many = crLines.length > 1;
  const rows = crLines.map((l, i) => `<tr><td><select data-i="${i}" data-f="itemId" aria-label="Item">${optList(items, l.itemId)}</select></td>` +
    `<td><input data-i="${i}" data-f="desc" value="${esc(l.desc)}" aria-label="Description"></td>` +
    `<td><input data-i="${i}" data-f="qty" type="number" min="0" step="any" value="${esc(l.qty)}" aria-label="Quantity" style="width:80px"></td>` +
    `<td><input data-i="${i}" data-f="price" type="number" min="0" step="any" value="${esc(l.price)}" aria-label="Price" style="width:100px"></td>` +
    `<td><input data-i="${i}" data-f="tax" type="checkbox"${l.tax ? ' checked' : ''} aria-label="Taxable"></td>` +
    `<td>${offersBack(l) ? `<select data-i="${i}" data-f="back" aria-label="What becomes of the goods">${optList(Object.entries(BACK), l.back)}</select>` : ''}</td>` +
    `<td>${many ? `<button type="button" class="btn sm ghost" data-act="creditRmLine" data-i="${i}" aria-label="Remove line">✕</button>` : ''}</td></tr>`,
  ).join('');
  keepFocus(() => { $('crLines').innerHTML = rows; });
  for (const el of $('crLines').querySelectorAll('[data-f]')) {
    const l = crLines[Number(el.dataset.i)];
    const f = el.dataset.f;
    const set = () => {
      if (f === 'tax') l.tax = el.checked;
      else if (f === 'qty' || f === 'price') l[f] = Number(el.value) || 0;
      else l[f] = el.value;
      crTotal();
    };
    if (f === 'itemId') {
      el.addEventListener('change', () => {
        const it = item(el.value);
        Object.assign(l, { itemId: el.value, src: undefined, cost: undefined }, it
          ? { desc: it.name, price: Number(it.price) || 0, tax: !!it.taxable, back: it.track ? 'stock' : '' } : { back: '' });
        crUI();
      });
    } else {
      el.addEventListener('input', set);
      el.addEventListener('change', set);
    }
  }
  crTotal();
}

// The customer chosen anew: the sales offered are theirs, and lines taken from another's go.
function crClientChanged() {
  $('crSale').innerHTML = optList(saleOpts($('crClient').value), '');
  if (crSale) crSaleChanged();
}

// A sale chosen: its lines (what is left of them) and its tax rate fill the form, for the owner to
// keep the ones credited.
function crSaleChanged() {
  crSale = invoice($('crSale').value) || null;
  crLines = crSale ? saleLines(crSale) : [blankLine()];
  if (!crLines.length) crLines = [blankLine()];
  if (crSale) $('crRate').value = crSale.taxRate;
  crUI();
}

A.creditForm = (d) => {
  crSale = null;
  crLines = [blankLine()];
  const clientId = d.client || '';
  const clients = [['', 'Choose a customer…'], ...sortedBy(db.clients, byName).map((c) => [c.id, cName(c.id)])];
  const fld = (label, id, input, half) => `<div class="fld${half ? ' half' : ''}"><label for="${id}">${label}</label>${input}</div>`;
  openModal('<h2>New credit memo</h2><p class="sub">A credit memo takes a sale back, in part or whole: what the customer ' +
    'is owed stays as their credit until you apply it to their invoices or refund it.</p>' +
    '<form id="crF"><div class="grid">' +
    fld('Customer', 'crClient', `<select id="crClient" name="client" required>${optList(clients, clientId)}</select>`, true) +
    fld('Date', 'crDate', `<input id="crDate" name="date" type="date" required value="${esc(today())}">`, true) +
    fld('For invoice', 'crSale', `<select id="crSale" name="sale">${optList(saleOpts(clientId), '')}</select>`, true) +
    fld('Tax rate (%)', 'crRate', `<input id="crRate" name="taxRate" type="number" step="any" min="0" value="${esc(db.company.taxRate ?? 0)}">`, true) +
    '</div><div class="wrap"><table><thead><tr><th>Item</th><th>Description</th><th>Qty</th><th>Price</th><th>Taxable</th>' +
    '<th>Goods</th><th><span class="sr">Remove</span></th></tr></thead><tbody id="crLines"></tbody></table></div>' +
    '<div class="row"><button type="button" class="btn sm" data-act="creditAddLine">+ Add line</button>' +
    '<span class="sp"></span><b id="crTotal"></b></div>' +
    `<div class="grid">${fld('Notes', 'crNotes', '<textarea id="crNotes" name="notes" rows="2"></textarea>')}</div>` +
    '<div class="err" id="crErr" role="alert"></div><div class="btns">' +
    '<button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Save credit memo</button></div></form>', true);
  crUI();
  $('crClient').addEventListener('change', crClientChanged);
  $('crSale').addEventListener('change', crSaleChanged);
  $('crRate').addEventListener('input', crTotal);
  let made = null;
  onDialogSubmit($('crF'), 'crErr', () => {
    if (!$('crClient').value) throw new Error('Choose the customer.');
    made = createCredit({
      clientId: $('crClient').value, date: $('crDate').value, lines: crLines, taxRate: $('crRate').value,
      notes: $('crNotes').value.trim(), invoiceId: crSale?.id || '',
    });
  }, 'Credit memo saved');
  // The new memo opens once it is saved, to apply or refund it.
  $('crF').addEventListener('submit', () => { if (made) A.showCredit({ id: made.id }); });
};

A.creditAddLine = () => {
  crLines.push(blankLine());
  crUI();
};

A.creditRmLine = (d) => {
  if (crLines.length > 1) crLines.splice(Number(d.i), 1);
  crUI();
};

const unapplyBtn = (inv, app, back) => `<button class="btn sm danger" data-act="creditUnapply" data-id="${esc(inv.id)}" ` +
  `data-app="${esc(app.id)}" data-back="${back}">Unapply</button>`;

/** The lines of a dialog's box: each a text and, maybe, a button. */
const boxLines = (title, lines) => (lines.length ? `<div class="card" style="margin:14px 0 0"><h3>${title}</h3>${lines.map(([text, btn]) =>
  `<div class="row" style="justify-content:space-between;margin-top:6px"><span>${text}</span>${btn || ''}</div>`).join('')}</div>` : '');

A.showCredit = (d) => {
  const m = creditMemo(d.id);
  if (!m) return;
  const id = esc(m.id);
  const apps = applications();
  const t = creditTotals(m, apps);
  const open = !m.void && t.left > 0.004;
  const btns = [
    open ? `<button class="btn primary" data-act="creditApply" data-id="${id}">Apply to invoices</button>` +
      `<button class="btn" data-act="creditRefund" data-id="${id}">Refund</button>` : '',
    `<button class="btn" data-act="creditPrint" data-id="${id}">Print / Save PDF</button>`,
    m.void ? '' : `<button class="btn danger" data-act="creditVoid" data-id="${id}">Void</button>`,
    '<button class="btn sp" data-act="closeModal">Close</button>',
  ].join('');
  const applied = (apps.get(m.id) || []).map(({ inv, app }) =>
    [`${esc(inv.num)} · ${fmtDate(app.date)} · ${money(app.amount)}`, unapplyBtn(inv, app, 'credit')]);
  const refunds = (m.refunds || []).map((r) =>
    [`${fmtDate(r.date)} · ${esc(r.method)} · ${money(r.amount)} from ${esc(aLabel(r.acct))}${r.ref ? ` · ${esc(r.ref)}` : ''}`]);
  openModal(`<h2 class="sr">${kindWord(m)} ${esc(m.num)}</h2><div class="row">${btns}</div>` +
    `<p style="margin:12px 0 0">${esc(cName(m.clientId))} · ${badge(creditStatus(m, apps))} · Credit left: <b>${money(t.left)}</b></p>` +
    `${boxLines('Applied to invoices', applied)}${boxLines('Refunds', refunds)}` +
    `<div style="border:1px solid var(--line);border-radius:8px;padding:18px;margin-top:14px">${creditDoc(m, apps)}</div>`, true);
};

A.creditPrint = (d) => {
  const m = creditMemo(d.id);
  if (m) printHTML(creditDoc(m));
};

/** Amounts for the invoices, oldest first, each up to its balance until `left` runs out. */
function fillOldestFirst(invs, left) {
  let rest = left;
  return invs.map((inv) => {
    const take = r2(Math.max(0, Math.min(rest, invTotals(inv).due)));
    rest = r2(rest - take);
    return take;
  });
}

A.creditApply = (d) => {
  const m = creditMemo(d.id);
  if (!m) return;
  const { left } = creditTotals(m);
  const invs = db.invoices.filter((i) => !i.void && i.clientId === m.clientId && invTotals(i).due > 0.004)
    .sort((a, b) => -newestFirst(a, b));
  if (!invs.length) {
    toast(`${cName(m.clientId)} has no open invoices to apply credit to.`, true);
    return;
  }
  const amounts = fillOldestFirst(invs, left);
  const rows = invs.map((inv, i) => `<tr><td>${esc(inv.num)}</td><td>${fmtDate(inv.date)}</td><td>${fmtDate(inv.due)}</td>` +
    `<td class="num">${money(invTotals(inv).due)}</td><td class="num"><input name="amt" data-inv="${esc(inv.id)}" type="number" ` +
    `min="0" step="any" value="${amounts[i] || ''}" aria-label="Amount to apply to ${esc(inv.num)}" style="width:110px"></td></tr>`).join('');
  openModal(`<h2>Apply ${esc(m.num)} to invoices</h2><p class="sub">${esc(cName(m.clientId))} · credit left ${money(left)}</p>` +
    '<form id="crApF"><div class="grid"><div class="fld half"><label for="crApDate">Date</label>' +
    `<input id="crApDate" name="date" type="date" required value="${esc(today())}"></div></div>` +
    '<div class="wrap"><table><thead><tr><th>Invoice</th><th>Date</th><th>Due</th><th class="num">Balance</th>' +
    `<th class="num">Apply</th></tr></thead><tbody>${rows}</tbody></table></div>` +
    '<div class="err" id="crApErr" role="alert"></div><div class="btns">' +
    '<button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Apply credit</button></div></form>', true);
  const form = $('crApF');
  onDialogSubmit(form, 'crApErr', () => {
    const parts = [...form.querySelectorAll('input[data-inv]')].map((el) => ({ invoiceId: el.dataset.inv, amount: Number(el.value) || 0 }));
    applyCredit(m, parts, $('crApDate').value);
  }, 'Credit applied');
};

A.creditRefund = (d) => {
  const m = creditMemo(d.id);
  if (!m) return;
  const { left } = creditTotals(m);
  const sale = m.invoiceId && invoice(m.invoiceId);
  const most = sale ? Math.max(0, Math.min(left, refundable(sale))) : left;
  formModal(`Refund ${m.num}`, [
    { k: 'date', label: 'Date', type: 'date', half: true, req: true },
    { k: 'amount', label: 'Amount', type: 'number', half: true, req: true },
    { k: 'method', label: 'Method', type: 'select', options: METHODS.map((x) => [x, x]), half: true },
    { k: 'acct', label: 'From account', type: 'select', options: cashOpts(), half: true },
    { k: 'ref', label: 'Reference / check #' },
  ], { date: today(), amount: most, method: 'Card', acct: db.sys.cash, ref: '' }, (v) => {
    refundCredit(m, v);
    toast('Refund recorded');
  }, `${cName(m.clientId)} · credit left ${money(left)}`);
};

A.creditVoid = (d) => {
  const m = creditMemo(d.id);
  if (!m) return;
  const invs = (applications().get(m.id) || []).map(({ inv }) => inv.num);
  const what = [
    invs.length ? `the credit applied to ${invs.join(', ')} comes off ${invs.length > 1 ? 'those invoices' : 'that invoice'}` : '',
    (m.refunds || []).length ? 'its refunds are reversed' : '',
  ].filter(Boolean);
  const keys = [`cm:${m.id}`, ...(m.refunds || []).map((r) => `cmr:${r.id}`)];
  if (!askChange(`Void ${m.num}? Its ledger entries will be reversed out${what.length ? `, ${what.join(' and ')}` : ''}.`, keys)) return;
  voidCredit(m);
  save();
  closeModal();
  render();
  toast(`${m.num} voided`);
};

A.creditUnapply = (d) => {
  const inv = invoice(d.id);
  if (!inv) return;
  unapplyCredit(inv, d.app);
  const app = (inv.credits || []).find((a) => a.id === d.app);
  save();
  render();
  if (d.back === 'invoice') A.showInvoice({ id: inv.id });
  else A.showCredit({ id: app?.memo });
  toast('Credit unapplied');
};

CUSTOMER_CARDS.push((c) => {
  const apps = applications();
  const memos = (db.credits || []).filter((m) => m.clientId === c.id).sort(newestFirst);
  const rows = memos.map((m) => {
    const t = creditTotals(m, apps);
    return `<tr><td>${showLink(m)}</td><td>${fmtDate(m.date)}</td><td>${kindWord(m)}</td><td class="num">${money(t.total)}</td>` +
      `<td class="num">${m.void ? '—' : money(t.left)}</td><td>${badge(creditStatus(m, apps))}</td></tr>`;
  }).join('');
  return `<div class="card"><div class="row" style="justify-content:space-between;margin-bottom:8px"><h2>Credits</h2>
    <button class="btn sm" data-act="creditForm" data-client="${esc(c.id)}">+ Credit memo</button></div>
    <div class="wrap"><table>${srHead('Number', 'Date', 'Kind', 'Total', 'Left', 'Status')}
      <tbody>${rows || none(6, 'No credit memos.')}</tbody></table></div></div>`;
});

recordKind('credits', { open: opens('credits', (id) => A.showCredit({ id })) });
