// The printed credit memo, or the refund receipt of a return made at the register. Markup only,
// built from `db` without touching the DOM, like the printed invoice, and in its `doc` classes.
// Its frame (company header, meta rows, totals) belongs with invoice-doc.js's document builder and
// is to come from it; until then this draws its own small frame in the same classes.
import { cName, db, esc, fmtDate, money } from '../core/books.js';
import { invoice } from './invoices.js';
import { applications, creditTotals } from './credits.js';
import { docAccent } from './invoice-doc.js';
import { taxN } from './taxrates.js';

const br = (t) => esc(t).replace(/\r?\n/g, '<br>');
const CELL = 'border:0;padding:2px 0 2px 16px';
const STRONG = ' style="font-weight:700;border-top:2px solid #12233B"';

/** The rows under the memo's lines: its totals, each refund and application, and what is left.
 *  [label, amount, strong]. */
export function creditDocTotals(memo, apps = applications()) {
  const t = creditTotals(memo, apps);
  return [
    ['Subtotal', t.sub],
    ...(t.tax !== 0 ? [[`${taxN()} (${memo.taxRate}%)`, t.tax]] : []),
    ['Total credit', t.total, true],
    ...(memo.refunds || []).map((r) => [`Refunded ${fmtDate(r.date)} · ${r.method}`, -r.amount]),
    ...(apps.get(memo.id) || []).map(({ inv, app }) => [`Applied to ${inv.num}`, -app.amount]),
    ['Credit left', t.left, true],
  ];
}

/** The markup of the printed memo. */
export function creditDoc(memo) {
  const c = db.company || {};
  const sale = memo.invoiceId ? invoice(memo.invoiceId) : null;
  const ret = memo.kind === 'return';
  const meta = [['Number', esc(memo.num)], ['Date', fmtDate(memo.date)],
    ...(sale ? [[ret ? 'For sale' : 'For invoice', esc(sale.num)]] : [])];
  const rows = memo.lines.map((l) => `<tr><td>${br(l.desc)}</td><td class="num">${esc(l.qty)}</td>` +
    `<td class="num">${money(l.price)}</td><td class="num">${money(l.qty * l.price)}</td></tr>`).join('');
  const totals = creditDocTotals(memo).map(([k, v, strong]) =>
    `<tr><td${strong ? STRONG : ''}>${esc(k)}</td><td class="num"${strong ? STRONG : ''}>${money(v)}</td></tr>`).join('');
  return `<div class="doc" style="--doc:${docAccent(c)}">
<div class="doc-top">
  <div><div class="doc-name">${esc(c.name)}</div>
    <div style="margin-top:6px">${[c.address, c.phone, c.email].filter((x) => String(x ?? '').trim()).map(br).join('<br>')}</div></div>
  <div style="text-align:right">
    <div class="doc-title">${ret ? 'REFUND RECEIPT' : 'CREDIT MEMO'}</div>
    <table style="width:auto;margin:8px 0 0 auto">${meta.map(([k, v]) =>
      `<tr><td class="doc-lbl" style="${CELL}">${k}</td><td class="num" style="${CELL}">${v}</td></tr>`).join('')}</table>
    ${memo.void ? '<div class="stamp" style="color:#c23a4b;margin-top:12px">VOID</div>' : ''}
  </div>
</div>
<div style="margin-bottom:16px"><div class="doc-lbl">Customer</div>${esc(cName(memo.clientId))}</div>
<table><thead><tr><th>Description</th><th class="num">Qty</th><th class="num">Price</th>` +
    `<th class="num">Amount</th></tr></thead><tbody>${rows}</tbody></table>
${memo.notes ? `<div style="margin-top:16px"><div class="doc-lbl">Notes</div>${br(memo.notes)}</div>` : ''}
<table style="width:auto;min-width:280px;margin:14px 0 0 auto">${totals}</table>
</div>`;
}
