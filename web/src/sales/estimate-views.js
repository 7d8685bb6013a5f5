// The estimate screens: the list with its chips and search, the editor page with its working
// lines, the estimate dialog (document, progress, the invoices made from it), the dialog that
// makes an invoice from it, and the card of a project's estimates on the project's page. The
// rules live in estimates.js.
import { addDays, byName, cName, db, esc, fmtDate, item, money, optList, r2, sealBooks, sortedBy, sum, today } from '../core/books.js';
import { save } from '../core/save.js';
import {
  A, PROJECT_CARDS, VIEWS, ask, badge, bounded, changeAndClose, chip, closeModal, go, none, openModal, printHTML, render, setAfter, setView, toast, vp,
} from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { invLine, invStatus, invTotals } from './invoices.js';
import {
  EST_FILTERS, VALID_DAYS, deleteEstimate, estInvoices, estList, estProgress, estStatus, estimate, invoiceEstimate,
  invoicesByEstimate, pastWhole, saveEstimate, setEstStatus, shareLines,
} from './estimates.js';
import { estimateDoc } from './invoice-doc.js';
import { liveSearch } from './invoice-views.js';
import { taxN } from './taxrates.js';

const $ = (id) => document.getElementById(id);
const num = (x) => (Number.isFinite(Number(x)) ? Number(x) : 0);

// A shown status in the colours of the invoice statuses it is most like.
const LOOK = { Invoiced: 'Paid', Accepted: 'Partial', Declined: 'Overdue', Expired: 'Void' };
const estBadge = (s) => `<span class="badge ${LOOK[s] || ''}">${esc(s)}</span>`;
const pctText = (pct) => `${pct} %`;

let estFilter = 'All';
let estQ = '';

function estRow(est, made, on) {
  const p = estProgress(est, made);
  const id = esc(est.id);
  return `<tr><td><a href="#" data-act="showEstimate" data-id="${id}">${esc(est.num)}</a></td>` +
    `<td>${fmtDate(est.date)}</td><td>${esc(cName(est.clientId))}</td><td>${fmtDate(est.until)}</td>` +
    `<td class="num">${money(invTotals(est).total)}</td><td class="num">${pctText(p.pct)}</td>` +
    `<td>${estBadge(estStatus(est, on, made))}</td>` +
    `<td class="num"><button class="btn sm" data-act="showEstimate" data-id="${id}">View / Print</button></td></tr>`;
}

VIEWS.estimates = () => {
  liveSearch('estQ', (v) => { estQ = v; });
  const list = estList(estFilter, estQ);
  const made = invoicesByEstimate();
  const on = today();
  const { rows, more } = bounded('estimates', list, 8, 25);
  const chips = EST_FILTERS.map((f) => chip('estFilter', f, f, f === estFilter)).join('');
  const total = sum(list, (e) => invTotals(e).total);
  const invoiced = sum(list, (e) => estProgress(e, made.get(e.id) || []).invoiced);
  return `<div class="head"><div><h1>Estimates</h1>
    <p class="sub">Quotes for customers; they post nothing until you invoice them. Shown: ${money(total)}, of which ${money(invoiced)} invoiced (before tax).</p></div>
    <div class="row"><button class="btn primary" data-act="estNew">+ New estimate</button></div></div>
  <div class="card">
    <div class="row" style="margin-bottom:12px"><div class="chips">${chips}</div>
      <input id="estQ" type="search" aria-label="Search estimates" title="Search (/)" class="sp" style="max-width:280px" placeholder="Search number or customer…" value="${esc(estQ)}"></div>
    <div class="wrap"><table><thead><tr><th>Number</th><th>Date</th><th>Customer</th><th>Valid until</th>
      <th class="num">Total</th><th class="num">% invoiced</th><th>Status</th><th></th></tr></thead>
      <tbody>${rows.map((e) => estRow(e, made.get(e.id) || [], on)).join('') + more || none(8, 'No estimates here yet.')}</tbody></table></div>
  </div>`;
};

A.estFilter = (d) => {
  estFilter = d.k;
  render();
};

// The editor's working copy: { id ('' for a new estimate), num, clientId, projectId, date, until,
// taxRate, notes, lines }. Typing writes into it; it becomes books only when saved.
let work = null;

function startWork(est) {
  const on = today();
  work = est
    ? { ...est, lines: est.lines.map((l) => ({ ...l })) }
    : { id: '', num: '', clientId: '', projectId: '', date: on, until: addDays(on, VALID_DAYS), taxRate: num(db.company.taxRate), notes: '', lines: [] };
}

A.estNew = () => {
  startWork(null);
  go('estimate');
};

A.estEdit = (d) => {
  const est = estimate(d.id);
  if (!est) return;
  startWork(est);
  closeModal();
  go('estimate', { id: est.id });
};

const projectsOf = (clientId) => db.projects.filter((p) => (p.clientId || '') === clientId);

function lineRow(l, i) {
  return `<tr data-li="${i}">
    <td><input data-l="desc" value="${esc(l.desc)}" placeholder="Description" aria-label="Description of line ${i + 1}"></td>
    <td><input type="number" step="any" data-l="qty" value="${esc(l.qty)}" aria-label="Quantity of line ${i + 1}"></td>
    <td><input type="number" step="any" data-l="price" value="${esc(l.price)}" aria-label="Price of line ${i + 1}"></td>
    <td><input type="checkbox" data-l="tax" aria-label="Charge tax on line ${i + 1}"${l.tax ? ' checked' : ''}></td>
    <td class="num" data-amt>${money(num(l.qty) * num(l.price))}</td>
    <td><button class="btn sm ghost" data-act="estRmLine" data-i="${i}" aria-label="Remove line ${i + 1}">✕</button></td></tr>`;
}

function totalsBox() {
  const t = invTotals({ lines: work.lines.map(invLine), taxRate: num(work.taxRate) });
  return `<table class="tot"><tr><td>Subtotal</td><td class="num">${money(t.sub)}</td></tr>
    <tr><td>${esc(taxN())} ${esc(work.taxRate)}% on ${money(t.taxable)}</td><td class="num">${money(t.tax)}</td></tr>
    <tr class="grand"><td>Total</td><td class="num">${money(t.total)}</td></tr></table>`;
}

VIEWS.estimate = () => {
  const id = vp.id || '';
  if (!work || work.id !== id) {
    const est = estimate(id);
    if (id && !est) {
      setView('estimates');
      return VIEWS.estimates();
    }
    startWork(est);
  }
  setAfter(wireEditor);
  const who = [['', 'Walk-in customer'], ...sortedBy(db.clients, byName).map((c) => [c.id, c.name || 'Walk-in customer'])];
  const projects = [['', 'No project'], ...projectsOf(work.clientId).map((p) => [p.id, p.name])];
  const items = [['', 'Choose an item to add…'], ...sortedBy(db.items, byName).map((it) => [it.id, `${it.name} · ${money(it.price)}`])];
  const fld = (id2, label, input) => `<div class="fld half"><label for="${id2}">${label}</label>${input}</div>`;
  return `<p><a href="#" class="mut" data-act="go" data-v="estimates">Estimates</a><span class="mut"> ›</span></p>
  <div class="head"><div><h1>${work.id ? `Edit estimate ${esc(work.num)}` : 'New estimate'}</h1>
    <p class="sub">An estimate posts nothing to your books. Once the customer agrees, make invoices from it: all at once or in parts.</p></div></div>
  <div class="card cart" id="estForm"><div class="grid">
    ${fld('estClient', 'Customer', `<select id="estClient" data-f="clientId">${optList(who, work.clientId)}</select>`)}
    ${fld('estProject', 'Project', `<select id="estProject" data-f="projectId">${optList(projects, work.projectId)}</select>`)}
    ${fld('estDate', 'Date', `<input id="estDate" type="date" data-f="date" value="${esc(work.date)}">`)}
    ${fld('estUntil', 'Valid until', `<input id="estUntil" type="date" data-f="until" value="${esc(work.until)}">`)}
  </div>
  <table class="lines"><thead><tr><th>Description</th><th class="num">Qty</th><th class="num">Price</th>
    <th>Tax</th><th class="num">Amount</th><th><span class="sr">Remove</span></th></tr></thead>
    <tbody>${work.lines.length ? work.lines.map(lineRow).join('')
      : '<tr><td colspan="6" class="empty">No lines yet — add an item or a custom line.</td></tr>'}</tbody></table>
  <div class="row" style="margin-top:8px"><label for="estItem">Add an item</label>
    <select id="estItem" class="grow">${optList(items, '')}</select>
    <button class="btn sm" data-act="estAddLine">+ Custom line</button></div>
  <div class="cartfoot"><div>
      <div class="fld"><label for="estNotes">Notes on estimate</label><textarea id="estNotes" rows="2" data-f="notes">${esc(work.notes)}</textarea></div>
      <div class="row" style="margin-top:10px"><label for="estRate">${esc(taxN())} rate %</label>
        <input id="estRate" type="number" step="any" class="rate" data-f="taxRate" value="${esc(work.taxRate)}" style="width:90px"></div></div>
    <div class="totals" id="estTotals">${totalsBox()}</div></div>
  <div class="err" id="estErr" role="alert"></div>
  <div class="btns"><button class="btn" data-act="go" data-v="estimates">Cancel</button>
    <button class="btn primary" data-act="estSave">Save estimate</button></div></div>`;
};

// The editor is drawn again in place (it keeps its elements), so its listeners go on once.
const wired = new WeakSet();

function wireEditor() {
  const box = $('estForm');
  if (!box || wired.has(box)) return;
  wired.add(box);
  box.addEventListener('input', onEditorInput);
  box.addEventListener('change', onEditorInput);
}

// Typing goes into the working copy; only a change of customer or a new item draws the editor again.
function onEditorInput(e) {
  const el = e.target;
  const chosen = e.type === 'change';
  if (el.tagName === 'SELECT' && !chosen) return;
  if (el.id === 'estItem') {
    const it = item(el.value);
    if (it) work.lines.push({ itemId: it.id, desc: it.desc ? `${it.name} — ${it.desc}` : it.name, qty: 1, price: num(it.price), tax: !!it.taxable });
    render();
    return;
  }
  const f = el.dataset.f;
  if (f) {
    // A valid-until date still at its default follows the date.
    if (f === 'date' && work.until === addDays(work.date, VALID_DAYS) && el.value) {
      work.until = addDays(el.value, VALID_DAYS);
      $('estUntil').value = work.until;
    }
    work[f] = el.value;
    if (f === 'clientId') {
      work.projectId = '';
      render();
      return;
    }
  } else {
    const row = el.closest('tr[data-li]');
    const l = row && work.lines[Number(row.dataset.li)];
    if (!l || !el.dataset.l) return;
    l[el.dataset.l] = el.dataset.l === 'tax' ? el.checked : el.value;
    row.querySelector('[data-amt]').textContent = money(num(l.qty) * num(l.price));
  }
  $('estTotals').innerHTML = totalsBox();
}

A.estAddLine = () => {
  work.lines.push({ itemId: '', desc: '', qty: 1, price: 0, tax: true });
  render();
  $('estForm').querySelector(`tr[data-li="${work.lines.length - 1}"] input`)?.focus();
};

A.estRmLine = (d) => {
  work.lines.splice(Number(d.i), 1);
  render();
};

A.estSave = () => {
  let est;
  try {
    est = saveEstimate(work.id, work);
  } catch (e) {
    $('estErr').textContent = e.message;
    return;
  }
  work = null;
  save();
  go('estimates');
  A.showEstimate({ id: est.id });
  toast(`${est.num} saved`);
};

// Status buttons: [stored status, label], each shown unless the estimate already has it.
const MARKS = [['sent', 'Mark sent'], ['accepted', 'Accepted'], ['declined', 'Declined'], ['draft', 'Back to draft']];

function madeList(est) {
  const made = estInvoices(est);
  if (!made.length) return '<p class="mut">No invoices made from it yet.</p>';
  return `<table><thead><tr><th>Invoice</th><th>Date</th><th class="num">Before tax</th><th>Status</th></tr></thead><tbody>${made.map((inv) =>
    `<tr><td><a href="#" data-act="showInvoice" data-id="${esc(inv.id)}">${esc(inv.num)}</a></td><td>${fmtDate(inv.date)}</td>` +
    `<td class="num">${money(invTotals(inv).sub)}</td><td>${badge(invStatus(inv))}</td></tr>`).join('')}</tbody></table>`;
}

A.showEstimate = (d) => {
  const est = estimate(d.id);
  if (!est) return;
  const id = esc(est.id);
  const p = estProgress(est);
  const status = estStatus(est);
  const btn = (act, label, extra = '', cls = 'btn') => `<button class="${cls}" data-act="${act}" data-id="${id}"${extra}>${label}</button>`;
  const btns = [
    est.status === 'declined' ? '' : btn('estInvoiceForm', 'Make invoice', '', 'btn primary'),
    btn('estEdit', 'Edit'),
    ...MARKS.filter(([k]) => k !== est.status).map(([k, label]) => btn('estMark', label, ` data-k="${k}"`)),
    btn('printEstimate', 'Print / Save PDF'),
    estInvoices(est).length ? '' : btn('estDelete', 'Delete', '', 'btn danger'),
    '<button class="btn sp" data-act="closeModal">Close</button>',
  ].join('');
  openModal(`<h2 class="sr">Estimate ${esc(est.num)}</h2><div class="row">${btns}</div>
    <div class="card" style="margin:14px 0 0"><div class="row" style="justify-content:space-between"><h3>Invoiced ${pctText(p.pct)}</h3>${estBadge(status)}</div>
      <p>${money(p.invoiced)} of ${money(p.amount)} invoiced (before tax), ${money(p.left)} left.</p>${madeList(est)}</div>
    <div style="border:1px solid var(--line);border-radius:8px;padding:18px;margin-top:14px">${estimateDoc(est)}</div>`, true);
};

A.estMark = (d) => {
  const est = estimate(d.id);
  if (!est) return;
  try {
    setEstStatus(est, d.k);
  } catch (e) {
    toast(e.message, true);
    return;
  }
  save();
  render();
  A.showEstimate({ id: est.id });
  toast(`${est.num}: ${estStatus(estimate(est.id))}`);
};

A.printEstimate = (d) => {
  const est = estimate(d.id);
  if (est) printHTML(estimateDoc(est));
};

A.estDelete = (d) => {
  const est = estimate(d.id);
  if (!est || !ask(`Delete estimate ${est.num}? This cannot be undone.`)) return;
  changeAndClose(() => deleteEstimate(est), `${est.num} deleted`);
};

// The make-invoice form's choices, in the order offered.
const HOW = [['whole', 'The whole estimate, or what is left of it'], ['pct', 'A percentage of each line'], ['amounts', 'An amount for each line']];

/** What the make-invoice form asks for, read from its controls. */
function readInvoiceForm(form, seen) {
  const val = (k) => form.elements.namedItem(k)?.value ?? '';
  return {
    date: val('date'), how: form.querySelector('input[name=how]:checked')?.value, pct: num(val('pct')),
    amounts: [...form.querySelectorAll('[data-amount]')].map((el) => num(el.value)),
    confirm: $('estConfirm').checked, seen,
  };
}

A.estInvoiceForm = (d) => {
  const est = estimate(d.id);
  if (!est) return;
  const p = estProgress(est);
  // What the estimate had invoiced when the form opened: a second submit of the same form finds
  // it changed and is refused, so two quick clicks make one invoice.
  const seen = p.invoiced;
  const first = p.lines.every((l) => Math.abs(l.invoiced) < 0.005);
  const rows = est.lines.map((l, i) => {
    const e = p.lines[i];
    return `<tr><td>${esc(l.desc)}</td><td class="num">${money(e.amount)}</td><td class="num">${money(e.invoiced)}</td>` +
      `<td class="num">${money(e.left)}</td><td class="num"><input type="number" step="any" min="0" data-amount="${i}" ` +
      `aria-label="Amount to invoice of line ${i + 1}" style="width:100px;text-align:right" value="${e.left}"></td></tr>`;
  }).join('');
  openModal(`<h2>Make an invoice from ${esc(est.num)}</h2>
    <p class="sub">${esc(cName(est.clientId))} · ${money(p.amount)} before tax · ${money(p.invoiced)} invoiced so far (${pctText(p.pct)})</p>
    <form id="estInvF"><fieldset style="border:0;padding:0;margin:0 0 10px"><legend>How much to invoice</legend>
      ${HOW.map(([k, label]) => `<label class="tick" style="display:block;margin:4px 0"><input type="radio" name="how" value="${k}"${k === 'whole' ? ' checked' : ''}> ` +
        `${k === 'whole' && first ? 'The whole estimate' : esc(label)}</label>`).join('')}
      <div class="row"><label for="estPct">Percentage of each line</label><input id="estPct" name="pct" type="number" step="any" min="0" value="50" style="width:90px"></div>
    </fieldset>
    <div class="wrap"><table><thead><tr><th>Line</th><th class="num">Estimate</th><th class="num">Invoiced before</th>
      <th class="num">Left</th><th class="num">This invoice</th></tr></thead><tbody>${rows}</tbody></table></div>
    <div class="row" style="margin-top:10px"><div class="fld half"><label for="estInvDate">Invoice date</label>
      <input id="estInvDate" name="date" type="date" required value="${today()}"></div><span class="sp"></span><b id="estInvTotal"></b></div>
    <div id="estOver" hidden><label class="tick"><input type="checkbox" id="estConfirm"> <span id="estOverText"></span></label></div>
    <div class="err" id="estInvErr" role="alert"></div><div class="btns"><button type="button" class="btn" data-act="closeModal">Cancel</button>
    <button type="submit" class="btn primary">Make invoice</button></div></form>`, true);
  const form = $('estInvF');
  const show = () => followInvoiceForm(est, p, form, seen);
  form.addEventListener('input', show);
  form.addEventListener('change', show);
  show();
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    sealBooks();
    let inv;
    try {
      inv = invoiceEstimate(est, readInvoiceForm(form, seen));
    } catch (e) {
      $('estInvErr').textContent = e.message;
      return;
    }
    save();
    render();
    A.showInvoice({ id: inv.id });
    toast(`${inv.num} made from ${est.num}`);
  });
};

// Keeps the make-invoice form in step with its choice: the amounts per line are typed only for
// "an amount for each line" and otherwise show what the choice bills; the total shows, and the
// box confirming billing past 100 % only while the entry goes past it.
function followInvoiceForm(est, p, form, seen) {
  const o = readInvoiceForm(form, seen);
  const inputs = [...form.querySelectorAll('[data-amount]')];
  let billed = o.amounts;
  if (o.how !== 'amounts') {
    try {
      billed = shareLines(est, p, o).billed;
    } catch {
      billed = inputs.map(() => 0);
    }
    inputs.forEach((el, i) => { el.value = r2(billed[i]); });
  }
  for (const el of inputs) el.readOnly = o.how !== 'amounts';
  const over = pastWhole(p, billed);
  $('estOver').hidden = !over;
  $('estOverText').textContent = `Bill ${money(over)} past 100 % of the estimate`;
  $('estInvTotal').textContent = `This invoice: ${money(sum(billed, (a) => a))} before tax`;
}

// Each estimate of the project against what the project has actually taken: time at each entry's
// rate and the cost of stocked goods sold on its invoices, and what was invoiced from the estimate.
PROJECT_CARDS.push((p) => {
  const list = db.estimates.filter((e) => e.projectId === p.id);
  if (!list.length) return '';
  const entries = db.time.filter((te) => te.projectId === p.id);
  const hours = sum(entries, (te) => te.hours);
  const timeValue = sum(entries, (te) => r2(num(te.hours) * num(te.rate)));
  let goods = 0;
  for (const inv of db.invoices) {
    if (inv.projectId !== p.id || inv.void) continue;
    for (const l of inv.lines) if (l.stocked) goods += r2(num(l.cost) * num(l.qty));
  }
  goods = r2(goods);
  const actual = r2(timeValue + goods);
  const rows = list.map((e) => {
    const pr = estProgress(e);
    return `<tr><td><a href="#" data-act="showEstimate" data-id="${esc(e.id)}">${esc(e.num)}</a></td><td>${estBadge(estStatus(e))}</td>` +
      `<td class="num">${money(pr.amount)}</td><td class="num">${money(actual)}</td><td class="num">${money(r2(pr.amount - actual))}</td>` +
      `<td class="num">${money(pr.invoiced)} (${pctText(pr.pct)})</td></tr>`;
  }).join('');
  return `<div class="card"><h2>Estimates against actual</h2>
    <p class="sub">Actual so far: ${hours} hours logged, worth ${money(timeValue)} at their rates, and ${money(goods)} of stocked goods sold at cost.</p>
    <div class="wrap"><table><thead><tr><th>Estimate</th><th>Status</th><th class="num">Estimate (before tax)</th><th class="num">Actual</th>
      <th class="num">Estimate less actual</th><th class="num">Invoiced from it</th></tr></thead><tbody>${rows}</tbody></table></div></div>`;
});

recordKind('estimates', { open: opens('estimates', (id) => A.showEstimate({ id })) });
