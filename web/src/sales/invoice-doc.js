// The printed invoice or sales receipt. Markup only, built from `db` without touching the DOM, so
// the dialog, the print area and Node tests all get the same document. Its look comes from the
// style sheet's `doc` classes; the accent colour rides on the `--doc` property.
import { cName, client, db, esc, fmtDate, money } from '../core/books.js';
import { invStatus, invTotals } from './invoices.js';
import { taxN } from './taxrates.js';

/** The company's accent colour when it is a #rrggbb value, else the house teal. */
export const docAccent = (c) => (/^#[0-9a-f]{6}$/i.test(c?.accent ?? '') ? c.accent : '#0D6E63');

// Line breaks typed into addresses and notes survive on paper.
const br = (t) => esc(t).replace(/\r?\n/g, '<br>');
/** The non-empty texts, one per line. */
const perLine = (texts) => texts.filter((t) => String(t ?? '').trim() !== '').map(br).join('<br>');

// The number, date and due lines sit tight, without the rules of a data table.
const CELL = 'border:0;padding:2px 0 2px 16px';
const STAMP = { Paid: ['PAID', '#1f8a5b'], Void: ['VOID', '#c23a4b'] };

/** The markup of the printed invoice, or of a sales receipt when it is a paid receipt. */
export function invoiceDoc(inv) {
  const c = db.company || {};
  const t = invTotals(inv);
  const status = invStatus(inv);
  const receipt = inv.kind === 'receipt' && status === 'Paid';
  const cl = client(inv.clientId);
  const stamp = STAMP[status]
    ? `<div class="stamp" style="color:${STAMP[status][1]};margin-top:12px">${STAMP[status][0]}</div>` : '';
  const billTo = cl?.name
    ? [`<b>${esc(cl.name)}</b>`, perLine([cl.contact, cl.address, cl.email, cl.phone])].filter(Boolean).join('<br>')
    : esc(cName(inv.clientId));
  const rows = inv.lines.map((l) => `<tr><td>${br(l.desc)}</td><td class="num">${esc(l.qty)}</td>` +
    `<td class="num">${money(l.price)}</td><td class="num">${money(l.qty * l.price)}</td></tr>`).join('');
  const meta = [['Number', esc(inv.num)], ['Date', fmtDate(inv.date)], ...(receipt ? [] : [['Due', fmtDate(inv.due)]])];
  const pays = inv.payments || [];
  const totals = [
    ['Subtotal', t.sub],
    ...(t.tax !== 0 ? [[`${taxN()} (${inv.taxRate}%)`, t.tax]] : []),
    ['Total', t.total, true],
    ...pays.map((p) => [`Paid ${fmtDate(p.date)} · ${p.method}`, -p.amount]),
    ...(pays.length ? [['Balance due', t.due, true]] : []),
  ].map(([k, v, strong]) => {
    const s = strong ? ' style="font-weight:700;border-top:2px solid #12233B"' : '';
    return `<tr><td${s}>${esc(k)}</td><td class="num"${s}>${money(v)}</td></tr>`;
  }).join('');

  return `<div class="doc" style="--doc:${docAccent(c)}">
<div class="doc-top">
  <div>
    ${c.logo ? `<img class="doc-logo" src="${esc(c.logo)}" alt="" style="display:block;margin-bottom:8px">` : ''}
    <div class="doc-name">${esc(c.name)}</div>
    ${c.tagline ? `<div class="doc-tag">${esc(c.tagline)}</div>` : ''}
    <div style="margin-top:6px">${perLine([c.address, c.phone, c.email, c.website])}</div>
  </div>
  <div style="text-align:right">
    <div class="doc-title">${receipt ? 'SALES RECEIPT' : 'INVOICE'}</div>
    <table style="width:auto;margin:8px 0 0 auto">${meta.map(([k, v]) =>
      `<tr><td class="doc-lbl" style="${CELL}">${k}</td><td class="num" style="${CELL}">${v}</td></tr>`).join('')}</table>
    ${stamp}
  </div>
</div>
<div style="margin-bottom:16px"><div class="doc-lbl">Bill to</div>${billTo}</div>
<table><thead><tr><th>Description</th><th class="num">Qty</th><th class="num">Price</th>` +
    `<th class="num">Amount</th></tr></thead><tbody>${rows}</tbody></table>
${inv.notes ? `<div style="margin-top:16px"><div class="doc-lbl">Notes</div>${br(inv.notes)}</div>` : ''}
<table style="width:auto;min-width:280px;margin:14px 0 0 auto">${totals}</table>
${c.footer ? `<div class="doc-foot">${esc(c.footer)}</div>` : ''}
</div>`;
}
