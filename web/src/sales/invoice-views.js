// The invoice screens: the list with its chips and search, the invoice dialog, the payment dialog,
// removing a payment, voiding, printing and handing an invoice to the point of sale for editing.
import { aLabel, cName, cashOpts, db, esc, fmtDate, money, r2, today } from '../core/books.js';
import { save } from '../core/save.js';
import {
  A, COUNTS, COUNT_WORDS, VIEWS, askChange, badge, chip, bounded, changeAndClose, closeModal, formModal, go, none, oTag, openModal, printHTML, render,
  setAfter, toast,
} from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import {
  INV_FILTERS, METHODS, addPayment, checkPayment, creditsMadeFrom, invList, invStatus, invTotals, invoice, overdueCount, removePayment,
  unpaidTotal, voidInvoice,
} from './invoices.js';
import { invoiceDoc } from './invoice-doc.js';
import { clientCredit, creditMemo, payWithCredit, returnable } from './credits.js';
import { editCart, setCart } from './pos-logic.js';

let invFilter = 'All';
let invQ = '';

/** Wires the search box `id` of the view being rendered: each keystroke stores the text through
 *  `set` and redraws the view, then puts the focus and the caret back where they were. */
export function liveSearch(id, set) {
  setAfter(() => {
    const box = document.getElementById(id);
    box?.addEventListener('input', () => {
      const at = box.selectionStart;
      set(box.value);
      render();
      const again = document.getElementById(id);
      again?.focus();
      again?.setSelectionRange(at, at);
    });
  });
}

const owing = (inv) => !inv.void && invTotals(inv).due > 0.004;
const payBtn = (inv, cls = 'btn sm primary') => `<button class="${cls}" data-act="payForm" data-id="${esc(inv.id)}">Receive payment</button>`;

function invRow(inv) {
  const t = invTotals(inv);
  return `<tr><td><a href="#" data-act="showInvoice" data-id="${esc(inv.id)}">${esc(inv.num)}</a></td>` +
    `<td>${fmtDate(inv.date)}</td><td>${esc(cName(inv.clientId))}</td><td>${fmtDate(inv.due)}</td>` +
    `<td class="num">${money(t.total)}</td><td class="num">${inv.void ? '—' : money(t.due)}</td>` +
    `<td>${badge(invStatus(inv))} ${oTag(inv)}</td>` +
    `<td class="num">${owing(inv) ? payBtn(inv) : ''} ` +
    `<button class="btn sm" data-act="showInvoice" data-id="${esc(inv.id)}">View / Print</button></td></tr>`;
}

VIEWS.invoices = () => {
  liveSearch('invQ', (v) => { invQ = v; });
  const list = invList(invFilter, invQ);
  const { rows, more } = bounded('invoices', list, 8, 25);
  const chips = INV_FILTERS.map((f) => chip('invFilter', f, f, f === invFilter)).join('');
  return `<div class="head"><div><h1>Invoices</h1>
    <p class="sub">Every sale and invoice. Unpaid total: ${money(unpaidTotal())}</p></div>
    <div class="row"><button class="btn primary" data-act="go" data-v="pos" title="New sale (N) · new invoice (I)">+ New sale / invoice</button></div></div>
  <div class="card">
    <div class="row" style="margin-bottom:12px"><div class="chips">${chips}</div>
      <input id="invQ" type="search" aria-label="Search invoices" title="Search (/)" class="sp" style="max-width:280px" placeholder="Search number or customer…" value="${esc(invQ)}"></div>
    <div class="wrap"><table><thead><tr><th>Number</th><th>Date</th><th>Customer</th><th>Due</th>
      <th class="num">Total</th><th class="num">Balance</th><th>Status</th><th></th></tr></thead>
      <tbody>${rows.map(invRow).join('') + more || none(8, 'No invoices here yet.')}</tbody></table></div>
  </div>`;
};

COUNTS.invoices = overdueCount;
COUNT_WORDS.invoices = 'overdue';

A.invFilter = (d) => {
  invFilter = d.k;
  render();
};

A.showInvoice = (d) => {
  const inv = invoice(d.id);
  if (!inv) return;
  const id = esc(inv.id);
  const pays = inv.payments || [];
  const btns = [
    owing(inv) ? payBtn(inv, 'btn primary') : '',
    `<button class="btn" data-act="printInvoice" data-id="${id}">Print / Save PDF</button>`,
    inv.void ? '' : `<button class="btn" data-act="editInvoice" data-id="${id}">Edit</button>`,
    // The return dialog belongs to the point of sale, which may not offer it.
    A.returnForm && !inv.void && returnable(inv).some((l) => l.left > 0)
      ? `<button class="btn" data-act="returnForm" data-id="${id}">Return</button>` : '',
    inv.void ? '' : `<button class="btn danger" data-act="voidInvoice" data-id="${id}">Void</button>`,
    '<button class="btn sp" data-act="closeModal">Close</button>',
  ].join('');
  const payBox = pays.length ? `<div class="card" style="margin:14px 0 0"><h3>Payments recorded</h3>${pays.map((p) =>
    `<div class="row" style="justify-content:space-between;margin-top:6px"><span>${fmtDate(p.date)} · ${esc(p.method)} · ` +
    `${money(p.amount)} into ${esc(aLabel(p.acct))}</span><button class="btn sm danger" data-act="removePayment" ` +
    `data-id="${id}" data-pid="${esc(p.id)}">Remove payment (mark unpaid)</button></div>`).join('')}</div>` : '';
  const credits = inv.credits || [];
  const creditBox = credits.length ? `<div class="card" style="margin:14px 0 0"><h3>Credit applied</h3>${credits.map((c) =>
    `<div class="row" style="justify-content:space-between;margin-top:6px"><span>Credit ${esc(creditMemo(c.memo)?.num || '')} applied · ` +
    `${money(c.amount)}</span><button class="btn sm danger" data-act="creditUnapply" data-id="${id}" data-app="${esc(c.id)}" ` +
    'data-back="invoice">Unapply</button></div>').join('')}</div>` : '';
  openModal(`<h2 class="sr">${inv.kind === 'receipt' ? 'Sales receipt' : 'Invoice'} ${esc(inv.num)}</h2><div class="row">${btns}</div>${payBox}${creditBox}
    <div style="border:1px solid var(--line);border-radius:8px;padding:18px;margin-top:14px">${invoiceDoc(inv)}</div>`, true);
};

A.payForm = (d) => {
  const inv = invoice(d.id);
  if (!inv) return;
  // The balance the user sees is the limit, even if something changes while the dialog is open.
  const due = invTotals(inv).due;
  // A customer with credit may pay with it, in part or whole; the cash amount is then the rest.
  const have = clientCredit(inv.clientId);
  const use = Math.min(have, due);
  formModal(`Receive payment — ${inv.num}`, [
    ...(have > 0.004 ? [{ k: 'credit', label: `Apply credit (available ${money(have)})`, type: 'number' }] : []),
    { k: 'date', label: 'Date received', type: 'date', half: true, req: true },
    { k: 'amount', label: 'Amount', type: 'number', half: true, req: true },
    { k: 'method', label: 'Method', type: 'select', options: METHODS.map((m) => [m, m]), half: true },
    { k: 'acct', label: 'Deposit to', type: 'select', options: cashOpts(), half: true },
    { k: 'ref', label: 'Reference / check #' },
  ], { credit: use, date: today(), amount: r2(due - use), method: 'Card', acct: db.sys.cash, ref: '' }, (v) => {
    if (have <= 0.004) checkPayment(v.amount, due);
    const target = invoice(inv.id);
    if (!target) throw new Error('That invoice no longer exists.');
    if (have > 0.004) payWithCredit(target, v, due);
    else addPayment(target, v);
    toast(v.credit && !v.amount ? 'Credit applied' : 'Payment recorded');
  }, `${cName(inv.clientId)} · balance ${money(due)}`);
};

A.printInvoice = (d) => {
  const inv = invoice(d.id);
  if (inv) printHTML(invoiceDoc(inv));
};

// The keys of an invoice's own record and of its payments, as its journal entries carry them.
const invoiceKeys = (inv) => [`inv:${inv.id}`, ...(inv.payments || []).map((p) => `pay:${p.id}`)];

A.editInvoice = (d) => {
  const inv = invoice(d.id);
  if (!inv) return;
  if (inv.opening) {
    toast('Imported opening invoices cannot be edited. Record payments against them, or void them if they are no longer owed.', true);
    return;
  }
  if (!askChange('', invoiceKeys(inv))) return;
  setCart(editCart(inv));
  closeModal();
  go('pos');
};

A.voidInvoice = (d) => {
  const inv = invoice(d.id);
  if (!inv) return;
  const paid = (inv.payments || []).length ? ' and recorded payments' : '';
  const { credited } = invTotals(inv);
  const from = [...new Set((inv.credits || []).map((c) => creditMemo(c.memo)?.num || ''))].join(', ');
  const question = credited
    ? `${inv.num} has ${money(credited)} of credit applied from ${from}. Unapply it and void the invoice?`
    : `Void ${inv.num}? Its ledger entries${paid} will be reversed out and stock returned.`;
  // Nothing is asked of an invoice with returns made from it: it cannot be voided, and the refusal says why.
  if (!creditsMadeFrom(inv).length && !askChange(question, invoiceKeys(inv))) return;
  changeAndClose(() => voidInvoice(inv, { unapply: !!credited }), `${inv.num} voided`);
};

A.removePayment = (d) => {
  const inv = invoice(d.id);
  const p = inv?.payments?.find((x) => x.id === d.pid);
  if (!p) return;
  if (!askChange(`Remove the ${money(p.amount)} payment from ${inv.num}? The invoice will show that amount as owed again.`,
    [`pay:${p.id}`])) return;
  removePayment(inv, p.id);
  save();
  render();
  A.showInvoice({ id: inv.id });
  toast('Payment removed');
};

recordKind('invoices', { open: opens('invoices', (id) => A.showInvoice({ id })) });
