// The printed invoice, sales receipt or estimate. Markup only, built from `db` without touching the DOM, so
// the dialog, the print area and Node tests all get the same document. Its look comes from the
// style sheet's `doc` classes; the accent colour rides on the `--doc` property.
import { cName, client, db, esc, fmtDate, money } from '../core/books.js';
import { invStatus, invTotals } from './invoices.js';
import { estInvoices, estProgress, estimate } from './estimates.js';
import { creditMemo } from './credits.js';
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

/** The stamp of a status that has one (paid, void), else ''. */
export const stampOf = (status) => (STAMP[status]
  ? `<div class="stamp" style="color:${STAMP[status][1]};margin-top:12px">${STAMP[status][0]}</div>` : '');

/** The printed selling document, whichever it is: d = { title, meta: [[label, markup]], stamp
 *  (markup, or ''), clientId, to (the customer block's label, "Bill to" unless given), head: the
 *  column headings' markup, rows: the lines' markup, note (markup under the lines, or ''), notes
 *  (text), totals: [[label, amount, strong]] }. */
export function saleDoc(d) {
  const totals = d.totals.map(([k, v, strong]) => {
    const s = strong ? ' style="font-weight:700;border-top:2px solid #12233B"' : '';
    return `<tr><td${s}>${esc(k)}</td><td class="num"${s}>${money(v)}</td></tr>`;
  }).join('');
  return `<div class="doc" style="--doc:${docAccent(db.company)}">
${docTop(d.title, d.meta, d.stamp)}
${customerBlock(d.to || 'Bill to', d.clientId)}
<table><thead><tr>${d.head}</tr></thead><tbody>${d.rows}</tbody></table>${d.note}
${d.notes ? `<div style="margin-top:16px"><div class="doc-lbl">Notes</div>${br(d.notes)}</div>` : ''}
<table style="width:auto;min-width:280px;margin:14px 0 0 auto">${totals}</table>
${docFoot()}
</div>`;
}

/** The head of every printed document: the company (logo, name, tagline, address) on the left;
 *  the title, its meta rows [[label, markup]] and a stamp (markup, or '') on the right. */
export function docTop(title, meta, stamp = '') {
  const c = db.company || {};
  return `<div class="doc-top">
  <div>
    ${c.logo ? `<img class="doc-logo" src="${esc(c.logo)}" alt="" style="display:block;margin-bottom:8px">` : ''}
    <div class="doc-name">${esc(c.name)}</div>
    ${c.tagline ? `<div class="doc-tag">${esc(c.tagline)}</div>` : ''}
    <div style="margin-top:6px">${perLine([c.address, c.phone, c.email, c.website])}</div>
  </div>
  <div style="text-align:right">
    <div class="doc-title">${title}</div>
    <table style="width:auto;margin:8px 0 0 auto">${meta.map(([k, v]) =>
      `<tr><td class="doc-lbl" style="${CELL}">${k}</td><td class="num" style="${CELL}">${v}</td></tr>`).join('')}</table>
    ${stamp}
  </div>
</div>`;
}

/** The customer a document is addressed to, under `label`: name, contact, address, email and
 *  phone, or "Walk-in customer". */
export function customerBlock(label, clientId) {
  const cl = client(clientId);
  const to = cl?.name
    ? [`<b>${esc(cl.name)}</b>`, perLine([cl.contact, cl.address, cl.email, cl.phone])].filter(Boolean).join('<br>')
    : esc(cName(clientId));
  return `<div style="margin-bottom:16px"><div class="doc-lbl">${label}</div>${to}</div>`;
}

/** The company's footer line of a document, or ''. */
export const docFoot = () => (db.company?.footer ? `<div class="doc-foot">${esc(db.company.footer)}</div>` : '');

/** The column headings of a document's lines, and the lines' rows. */
export const HEAD = '<th>Description</th><th class="num">Qty</th><th class="num">Price</th><th class="num">Amount</th>';
export const lineRows = (lines) => lines.map((l) => `<tr><td>${br(l.desc)}</td><td class="num">${esc(l.qty)}</td>` +
  `<td class="num">${money(l.price)}</td><td class="num">${money(l.qty * l.price)}</td></tr>`).join('');

/** Subtotal, the tax when there is any, and the total (so called unless `total` names it) of
 *  anything with lines and a rate. */
export const totalRows = (doc, t, total = 'Total') => [
  ['Subtotal', t.sub],
  ...(t.tax !== 0 ? [[`${taxN()} (${doc.taxRate}%)`, t.tax]] : []),
  [total, t.total, true],
];

/** The markup of the printed invoice, or of a sales receipt when it is a paid receipt. An invoice
 *  made from an estimate shows, per line, the estimate's amount, what earlier invoices billed of
 *  it and this invoice's amount, and how much of the estimate is invoiced through this one. */
export function invoiceDoc(inv) {
  const t = invTotals(inv);
  const status = invStatus(inv);
  const receipt = inv.kind === 'receipt' && status === 'Paid';
  const stamp = stampOf(status);
  const pays = inv.payments || [];
  const credits = inv.credits || [];
  const est = estimate(inv.estimateId);
  return saleDoc({
    title: receipt ? 'SALES RECEIPT' : 'INVOICE',
    meta: [['Number', esc(inv.num)], ['Date', fmtDate(inv.date)], ...(receipt ? [] : [['Due', fmtDate(inv.due)]])],
    stamp,
    clientId: inv.clientId,
    ...(est ? estimateColumns(inv, est) : { head: HEAD, rows: lineRows(inv.lines), note: '' }),
    notes: inv.notes,
    totals: [
      ...totalRows(inv, t),
      ...pays.map((p) => [`Paid ${fmtDate(p.date)} · ${p.method}`, -p.amount]),
      ...credits.map((a) => [`Credit ${creditMemo(a.memo)?.num || ''} applied ${fmtDate(a.date)}`, -a.amount]),
      ...(pays.length || credits.length ? [['Balance due', t.due, true]] : []),
    ],
  });
}

/** The line table of an invoice made from an estimate, and the line saying where the estimate
 *  stands: "before" is what the non-void invoices ahead of this one in the books billed. */
function estimateColumns(inv, est) {
  const made = estInvoices(est);
  const at = made.findIndex((x) => x.id === inv.id);
  const earlier = at < 0 ? made : made.slice(0, at);
  const before = estProgress(est, earlier);
  const through = estProgress(est, [...earlier, inv]);
  const rows = inv.lines.map((l) => {
    const e = Number.isInteger(l.est) ? before.lines[l.est] : undefined;
    const each = l.part || l.qty === 1 ? '' : `<div class="mut">${esc(l.qty)} × ${money(l.price)}</div>`;
    return `<tr><td>${br(l.desc)}${each}</td><td class="num">${e ? money(e.amount) : ''}</td>` +
      `<td class="num">${e ? money(e.invoiced) : ''}</td><td class="num">${money(l.qty * l.price)}</td></tr>`;
  }).join('');
  return {
    head: '<th>Description</th><th class="num">Estimate</th><th class="num">Invoiced before</th><th class="num">This invoice</th>',
    rows,
    note: `<div style="margin-top:10px">Estimate ${esc(est.num)} · ${through.pct} % invoiced to date</div>`,
  };
}

/** The markup of the printed estimate: no due date, no payments. */
export function estimateDoc(est) {
  return saleDoc({
    title: 'ESTIMATE',
    meta: [['Number', esc(est.num)], ['Date', fmtDate(est.date)], ['Valid until', fmtDate(est.until)]],
    stamp: '',
    clientId: est.clientId,
    head: HEAD,
    rows: lineRows(est.lines),
    note: '',
    notes: est.notes,
    totals: totalRows(est, invTotals(est)),
  });
}
