// Returns at the counter: finding the sale the goods came from, the return dialog (each line with
// what can still come back, the refund worked out as quantities are typed), and the return booked
// by returnSale with its refund receipt shown at once. The figures come from pos-return-logic.js.
import { aLabel, cName, db, esc, fmtDate, money, r2, today } from '../core/books.js';
import { afterPaint } from '../core/after-paint.js';
import { save } from '../core/save.js';
import { A, closeModal, openModal, render, toast } from '../core/shell.js';
import { BACK, applications, returnSale } from './credits.js';
import { invTotals, invoice, newestFirst } from './invoices.js';
import { num } from './pos-logic.js';
import { returnLines, returnPreview } from './pos-return-logic.js';
import { taxN } from './taxrates.js';

const $ = (id) => document.getElementById(id);

// The search for a sale lists this many, newest first: the one at the counter is near the top.
const FOUND_MAX = 20;

const kindWord = (inv) => (inv.kind === 'receipt' ? 'Sales receipt' : 'Invoice');

/** The newest sales (not void) that pass `match`, at most FOUND_MAX, newest first. Picked in one pass from the end of the list, where the newest sales
 *  sit, rather than by sorting every invoice of a large book. */
function newestSales(match) {
  const top = [];
  const list = db.invoices;
  for (let i = list.length - 1; i >= 0; i--) {
    const inv = list[i];
    if (inv.void || (top.length === FOUND_MAX && newestFirst(inv, top.at(-1)) >= 0) || !match(inv)) continue;
    let at = top.length;
    while (at > 0 && newestFirst(inv, top[at - 1]) < 0) at--;
    top.splice(at, 0, inv);
    if (top.length > FOUND_MAX) top.pop();
  }
  return top;
}

const WALK_IN = 'Walk-in customer';

/** Rows of the newest sales whose number or customer contains q (any case); `names` maps
 *  customer ids to [name, name in lower case]. */
function foundRows(q, names) {
  const needle = q.trim().toLowerCase();
  const who = (inv) => names.get(inv.clientId)?.[0] || WALK_IN;
  const hit = (inv) => !needle || String(inv.num).toLowerCase().includes(needle) ||
    (names.get(inv.clientId)?.[1] || WALK_IN.toLowerCase()).includes(needle);
  const rows = newestSales(hit).map((inv) =>
    `<tr><td>${esc(inv.num)} <span class="mut">${kindWord(inv)}</span></td><td>${fmtDate(inv.date)}</td>` +
    `<td>${esc(who(inv))}</td><td class="num">${money(invTotals(inv).total)}</td>` +
    `<td class="num"><button class="btn sm" data-act="returnForm" data-id="${esc(inv.id)}" ` +
    `aria-label="Return items from ${esc(inv.num)}">Return items</button></td></tr>`);
  return rows.join('') || '<tr><td class="empty" colspan="5">No sale matches.</td></tr>';
}

// The register's Return button: which sale are the goods from? Enter takes the first one listed.
A.findReturn = () => {
  // Customer names looked up once for the dialog, not per sale and keystroke.
  const names = new Map();
  for (const c of db.clients) if (!names.has(c.id) && c.name) names.set(c.id, [c.name, String(c.name).toLowerCase()]);
  openModal('<h2>Return a sale</h2><p class="sub">Find the sales receipt or invoice the goods came from.</p>' +
    '<input id="retQ" type="search" aria-label="Search sales by number or customer" placeholder="Number or customer…">' +
    '<div class="wrap" style="margin-top:10px"><table><thead><tr><th>Number</th><th>Date</th><th>Customer</th>' +
    `<th class="num">Total</th><th><span class="sr">Return</span></th></tr></thead><tbody id="retFound">${foundRows('', names)}</tbody></table></div>` +
    '<div class="btns"><button type="button" class="btn" data-act="closeModal">Cancel</button></div>', true);
  const q = $('retQ');
  q.addEventListener('input', () => { $('retFound').innerHTML = foundRows(q.value, names); });
  q.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    document.querySelector('#retFound [data-act=returnForm]')?.click();
  });
};

function lineRow({ line, l, sold, returned, left }) {
  const what = esc(l.desc || 'this line');
  const back = l.stocked
    ? `<select data-back aria-label="What becomes of ${what}">${Object.entries(BACK).filter(([k]) => k)
      .map(([k, label]) => `<option value="${k}">${esc(label)}</option>`).join('')}</select>`
    : '<span class="mut">—</span>';
  return `<tr data-line="${line}"><td>${esc(l.desc)}</td><td class="num">${sold}</td><td class="num">${returned}</td>` +
    `<td class="num">${money(l.price)}</td>` +
    `<td><input type="number" min="0" max="${left}" step="any" value="0" data-q aria-label="How many of ${what} come back (up to ${left})"></td>` +
    `<td>${back}</td><td class="num" data-amt>${money(0)}</td></tr>`;
}

/** Markup of the refund worked out for the quantities chosen: its sums and where its money goes. */
function refundBox(inv, f) {
  const where = [];
  if (f.applied) where.push(`${money(f.applied)} comes off the ${money(invTotals(inv).due)} still owed on ${esc(inv.num)}`);
  if (f.refund) where.push(`Refund ${money(f.refund)} to ${esc(f.pay.method)} (${esc(aLabel(f.pay.acct))})`);
  if (f.kept) where.push(`${money(f.kept)} stays as ${esc(cName(inv.clientId))}'s credit`);
  return `<table class="tot"><tr><td>Subtotal</td><td class="num">${money(f.sub)}</td></tr>` +
    `<tr><td>${esc(taxN())} ${esc(inv.taxRate)}% on ${money(f.taxable)}</td><td class="num">${money(f.tax)}</td></tr>` +
    `<tr class="grand"><td>Total</td><td class="num">${money(f.total)}</td></tr></table>` +
    `<p>${where.length ? where.join('<br>') : 'Enter how many of each come back.'}</p>`;
}

/** What the toast says the return did with its money. */
function moneyWords(inv, { memo, refund, applied }) {
  const parts = [];
  if (refund) parts.push(`${money(refund.amount)} refunded to ${refund.method}`);
  if (applied) parts.push(`${money(applied)} off ${inv.num}`);
  const kept = r2(invTotals(memo).total - (refund?.amount || 0) - applied);
  if (kept > 0.004) parts.push(`${money(kept)} kept as credit`);
  return `Return ${memo.num}: ${parts.join(', ')}`;
}

// The return is booked; its receipt comes up over the dialog at once, ready to print, and the
// view behind is drawn again (stock counts move) once the receipt has painted.
function afterReturn(inv, done) {
  toast(moneyWords(inv, done));
  if (A.showCredit) {
    A.showCredit({ id: done.memo.id });
    document.querySelector('#modal [data-act=creditPrint]')?.focus();
  } else closeModal();
  let drawn = false;
  // The save and the redraw of the view behind come in a task of their own after that paint: the
  // receipt is what the counter waits on.
  afterPaint(() => {
    if (drawn) return;
    drawn = true;
    setTimeout(() => {
      save();
      render();
    }, 0);
  });
}

// The return dialog for the sale `id` (an invoice or a sales receipt).
A.returnForm = (d) => {
  // Found through the invoices' index, which the return itself reads again: a large book's first
  // look-up builds it, here rather than between the click on "Make the return" and its receipt.
  const inv = invoice(d.id);
  if (!inv) return;
  if (inv.void) { toast(`${inv.num} is void: nothing on it can be returned.`, true); return; }
  const rows = returnLines(inv);
  if (!rows.length) { toast(`Everything sold on ${inv.num} has been returned.`, true); return; }
  const preview = returnPreview(inv);
  const picks = rows.map((r) => ({ line: r.line, qty: 0, back: 'stock' }));
  openModal(`<h2>Return from ${kindWord(inv).toLowerCase()} ${esc(inv.num)}</h2>` +
    `<p class="sub">${esc(cName(inv.clientId))} · sold ${fmtDate(inv.date)} · ${esc(taxN())} refunded at the sale's ${esc(inv.taxRate)}%</p>` +
    // Not checked by the browser: the return's own refusal says what is left on each line.
    '<form id="retF" novalidate><div class="wrap"><table class="retlines"><thead><tr><th>Description</th><th class="num">Sold</th>' +
    '<th class="num">Returned</th><th class="num">Price</th><th>Return</th><th>Condition</th><th class="num">Amount</th></tr></thead>' +
    `<tbody>${rows.map(lineRow).join('')}</tbody></table></div>` +
    `<div class="cartfoot retfoot"><div class="fld"><label for="retDate">Date</label><input id="retDate" type="date" required value="${today()}"></div>` +
    `<div class="totals" id="retSum">${refundBox(inv, preview(picks))}</div></div>` +
    '<div class="err" id="retErr" role="alert"></div><div class="btns">' +
    '<button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Make the return</button></div></form>', true);
  const form = $('retF');
  const sumBox = $('retSum');
  // The return reads where credit stands on the invoices; a large book's first reading of it is
  // done while the owner types the quantities, not after "Make the return".
  afterPaint(applications);
  // A keystroke changes its own line's amount and the refund box, nothing else.
  form.addEventListener('input', (e) => {
    const row = e.target.closest('tr[data-line]');
    if (!row) return;
    const p = picks[row.sectionRowIndex];
    if (e.target.matches('[data-back]')) { p.back = e.target.value; return; }
    p.qty = num(e.target.value);
    row.querySelector('[data-amt]').textContent = money(r2(p.qty * inv.lines[p.line].price));
    sumBox.innerHTML = refundBox(inv, preview(picks));
  });
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    let done;
    try {
      // One all-or-nothing change: it seals the books first and takes the change in as it ends.
      done = returnSale(inv, picks, { date: $('retDate').value });
    } catch (e) {
      // Refused (more than is left, nothing chosen, the closed period): the dialog stays as typed.
      $('retErr').textContent = e.message || String(e);
      return;
    }
    afterReturn(inv, done);
  });
};
