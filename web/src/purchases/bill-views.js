// The Bills screen: the list by status, the bill form with its working lines, the payment form
// and voiding. The rules themselves live in bills.js.
import { addDays, db, esc, fmtDate, money, optList, sum, today } from '../core/books.js';
import { save } from '../core/save.js';
import {
  A, COUNTS, COUNT_WORDS, VIEWS, askChange, badge, bounded, chip, formModal, go, keepFocus, none, oTag, onDialogSubmit, openModal,
  render, toast,
} from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import {
  BILL_FILTERS, billById, billCatOpts, billEditRefusal, billOwed, billPayOpts, billStatus,
  billTotal, billsUnder, newBillLine, overdueBills, recordBillPayment, saveBill, stillToPay,
  vendorNames, voidBill,
} from './bills.js';

let billFilter = 'Unpaid';
// The bill form's working lines; they live only while the form is open.
let billLines = [];

const $ = (id) => document.getElementById(id);

function billRow(b) {
  const st = billStatus(b);
  const owes = !b.void && billOwed(b) > 0.004;
  const btns = [
    owes ? `<button class="btn sm" data-act="billPay" data-id="${esc(b.id)}">Pay</button>` : '',
    !b.void && !(b.payments || []).length ? `<button class="btn sm" data-act="billForm" data-id="${esc(b.id)}">Edit</button>` : '',
    !b.void ? `<button class="btn sm danger" data-act="billVoid" data-id="${esc(b.id)}">Void</button>` : '',
  ].join(' ');
  return `<tr><td><b>${esc(b.vendor)}</b>${b.memo ? `<div class="mut">${esc(b.memo)}</div>` : ''}</td>` +
    `<td>${esc(b.ref)}</td><td>${fmtDate(b.date)}</td><td>${fmtDate(b.due)}</td>` +
    `<td class="num">${money(billTotal(b))}</td><td class="num">${b.void ? '—' : money(billOwed(b))}</td>` +
    `<td>${badge(st)} ${oTag(b)}</td><td class="num">${btns}</td></tr>`;
}

VIEWS.bills = () => {
  const list = billsUnder(billFilter);
  const { rows, more } = bounded('bills', list, 8);
  const chips = Object.keys(BILL_FILTERS).map((k) => chip('billFilter', k, k, k === billFilter)).join('');
  const empty = billFilter === 'Unpaid' ? 'No unpaid bills.' : 'No bills here yet.';
  return `<div class="head"><div><h1>Bills</h1><p class="sub">Money you owe vendors and will pay later. ` +
    `Still to pay: <b>${money(stillToPay())}</b></p></div>` +
    '<div class="row"><button class="btn primary" data-act="billForm">+ New bill</button></div></div>' +
    `<div class="chips">${chips}</div>` +
    '<div class="card"><table><thead><tr><th>Vendor</th><th>Bill #</th><th>Date</th><th>Due</th>' +
    '<th class="num">Total</th><th class="num">Still owed</th><th>Status</th><th></th></tr></thead><tbody>' +
    (list.length ? rows.map(billRow).join('') + more : none(8, empty)) + '</tbody></table></div>';
};

COUNTS.bills = overdueBills;
COUNT_WORDS.bills = 'overdue';

A.billFilter = (d) => { billFilter = d.k; render(); };

/** Draws the bill form's lines from `billLines` and keeps each line and the total in step with
 *  every keystroke. */
export function billUI() {
  const cats = billCatOpts();
  const many = billLines.length > 1;
  const rows = billLines.map((l, i) =>
    `<tr><td><select data-i="${i}" data-f="acct" aria-label="Category">${optList(cats, l.acct)}</select></td>` +
    `<td><input data-i="${i}" data-f="desc" value="${esc(l.desc)}" placeholder="What it was for" aria-label="Description"></td>` +
    `<td><input data-i="${i}" data-f="amount" type="number" min="0" step="any" value="${esc(l.amount || '')}" aria-label="Amount"></td>` +
    `<td>${many ? `<button type="button" class="btn sm ghost" data-act="billRmLine" data-i="${i}" aria-label="Remove line">✕</button>` : ''}</td></tr>`,
  ).join('');
  keepFocus(() => { $('billLines').innerHTML = rows; });
  const total = () => { $('billTotal').textContent = `Total ${money(sum(billLines, (l) => l.amount))}`; };
  for (const el of $('billLines').querySelectorAll('[data-f]')) {
    const set = () => {
      const l = billLines[Number(el.dataset.i)];
      l[el.dataset.f] = el.dataset.f === 'amount' ? Number(el.value) || 0 : el.value;
      total();
    };
    el.addEventListener('input', set);
    el.addEventListener('change', set);
  }
  total();
}

A.billForm = (d) => {
  const b = d.id ? billById(d.id) : null;
  const refusal = b && billEditRefusal(b);
  if (refusal) { toast(refusal, true); return; }
  billLines = b ? b.lines.map((l) => ({ ...l })) : [newBillLine()];
  const v = b || { vendor: '', ref: '', date: today(), due: addDays(today(), 30), memo: '' };
  const fld = (label, input, half) =>
    `<div class="fld${half ? ' half' : ''}"><label>${label}</label>${input}</div>`;
  openModal(`<h2>${b ? 'Edit bill' : 'New bill'}</h2><p class="sub">A bill is something you owe a vendor and ` +
    'will pay later. It counts as an expense on the bill date and stays in Accounts Payable until you pay it.</p>' +
    '<form id="billF"><div class="grid">' +
    fld('Vendor', `<input name="vendor" list="billVendors" required value="${esc(v.vendor)}">` +
      `<datalist id="billVendors">${vendorNames().map((n) => `<option value="${esc(n)}">`).join('')}</datalist>`, true) +
    fld('Bill / reference #', `<input name="ref" value="${esc(v.ref)}">`, true) +
    fld('Bill date', `<input name="date" type="date" required value="${esc(v.date)}">`, true) +
    fld('Due date', `<input name="due" type="date" required value="${esc(v.due)}">`, true) +
    '</div><table><thead><tr><th>Category</th><th>Description</th><th>Amount</th><th></th></tr></thead>' +
    '<tbody id="billLines"></tbody></table>' +
    '<div class="row"><button type="button" class="btn sm" data-act="billAddLine">+ Add line</button>' +
    '<span class="sp"></span><b id="billTotal"></b></div>' +
    `<div class="grid">${fld('Memo', `<input name="memo" value="${esc(v.memo)}">`)}</div>` +
    '<div class="err" id="billErr" role="alert"></div><div class="btns">' +
    '<button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Save bill</button></div></form>', true);
  billUI();
  const form = $('billF');
  const val = (k) => form.elements.namedItem(k).value;
  onDialogSubmit(form, 'billErr', () => saveBill(
    { vendor: val('vendor'), ref: val('ref'), date: val('date'), due: val('due'), memo: val('memo') },
    billLines, b?.id), 'Bill saved');
};

A.billAddLine = () => {
  billLines.push({ acct: billLines.at(-1).acct, desc: '', amount: 0 });
  billUI();
};

A.billRmLine = (d) => {
  if (billLines.length > 1) billLines.splice(Number(d.i), 1);
  billUI();
};

A.billPay = (d) => {
  const b = billById(d.id);
  const owed = billOwed(b);
  formModal(`Pay bill — ${b.vendor}`, [
    { k: 'date', label: 'Date paid', type: 'date', req: true, half: true },
    { k: 'amount', label: 'Amount', type: 'number', req: true, half: true },
    { k: 'acct', label: 'Paid from', type: 'select', options: billPayOpts() },
    { k: 'ref', label: 'Check # / reference' },
  ], { date: today(), amount: owed, acct: db.sys.cash, ref: '' }, (v) => {
    recordBillPayment(b.id, v);
    toast('Bill payment recorded');
  }, `${b.ref ? `Bill ${b.ref} · ` : ''}still owed ${money(owed)}`);
};

A.billVoid = (d) => {
  const b = billById(d.id);
  const what = (b.payments || []).length ? ' and payments' : '';
  const keys = [`bill:${b.id}`, ...(b.payments || []).map((p) => `billpay:${p.id}`)];
  if (!askChange(`Void this bill from ${b.vendor}? Its entries${what} will be reversed.`, keys)) return;
  voidBill(b.id);
  save();
  render();
  toast('Bill voided');
};

// A bill that can no longer be edited is shown in the list of every bill.
recordKind('bills', {
  open: opens('bills', (id, b) => {
    if (!billEditRefusal(b)) A.billForm({ id });
    else {
      billFilter = 'All';
      go('bills');
    }
  }),
});
