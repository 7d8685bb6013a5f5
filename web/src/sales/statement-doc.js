// The printed customer statement. Markup only, built from a statement record (statements.js) and
// the company, without touching the DOM, so the preview, the print run and Node tests get the same
// document. It wears the invoice's look: the `doc` classes and the company's accent colour.
import { db, esc, fmtDate, money } from '../core/books.js';
import { AGE_BUCKETS } from '../core/aging.js';
import { docAccent } from './invoice-doc.js';

// Line breaks typed into addresses survive on paper.
const br = (t) => esc(t).replace(/\r?\n/g, '<br>');
/** The non-empty texts, one per line. */
const perLine = (texts) => texts.filter((t) => String(t ?? '').trim() !== '').map(br).join('<br>');

// The date and period lines sit tight, without the rules of a data table.
const CELL = 'border:0;padding:2px 0 2px 16px';

// A cell by its column's kind; a total's label may stand in an amount column.
const cellHTML = (v, kind) => {
  if (kind === 'money') return `<td class="num">${typeof v === 'number' ? money(v) : esc(v)}</td>`;
  return `<td>${kind === 'date' ? fmtDate(v) : esc(v)}</td>`;
};
const headHTML = ([name, kind]) => `<th${kind === 'money' ? ' class="num"' : ''}>${esc(name)}</th>`;

/** The period line: an open-item statement stands on its last day, the others cover the range. */
export const periodText = (s) => (s.form === 'open' ? `As of ${fmtDate(s.to)}` : `${fmtDate(s.from)} – ${fmtDate(s.to)}`);

function agingBox(s) {
  return '<table class="stmt-aging"><thead><tr>' +
    `${[...AGE_BUCKETS, 'Total'].map((h) => `<th class="num">${esc(h)}</th>`).join('')}</tr></thead>` +
    `<tbody><tr>${[...s.aging.buckets, s.aging.total].map((v) => `<td class="num">${money(v)}</td>`).join('')}</tr></tbody></table>`;
}

/** The markup of one printed statement. */
export function statementDoc(s) {
  const c = db.company || {};
  const cl = s.client;
  const to = [`<b>${esc(cl.name)}</b>`, perLine([cl.contact, cl.address, cl.email, cl.phone])].filter(Boolean).join('<br>');
  const meta = [['Date', fmtDate(s.to)], ['Period', esc(periodText(s))], ['Amount due', money(s.due)]];
  const rows = s.rows.map((r) => `<tr>${r.map((v, i) => cellHTML(v, s.cols[i][1])).join('')}</tr>`).join('');
  // Totals close the body rather than sit in a tfoot, which the browser repeats on every page.
  const foot = s.foot.map((r) => `<tr class="tot">${r.map((v, i) => cellHTML(v, s.cols[i][1])).join('')}</tr>`).join('');
  const none = `<tr><td colspan="${s.cols.length}">Nothing in this period.</td></tr>`;

  return `<div class="doc stmt" style="--doc:${docAccent(c)}">
<div class="doc-top">
  <div>
    ${c.logo ? `<img class="doc-logo" src="${esc(c.logo)}" alt="" style="display:block;margin-bottom:8px">` : ''}
    <div class="doc-name">${esc(c.name)}</div>
    ${c.tagline ? `<div class="doc-tag">${esc(c.tagline)}</div>` : ''}
    <div style="margin-top:6px">${perLine([c.address, c.phone, c.email, c.website])}</div>
  </div>
  <div style="text-align:right">
    <div class="doc-title">STATEMENT</div>
    <table style="width:auto;margin:8px 0 0 auto">${meta.map(([k, v]) =>
      `<tr><td class="doc-lbl" style="${CELL}">${k}</td><td class="num" style="${CELL}">${v}</td></tr>`).join('')}</table>
  </div>
</div>
<div style="margin-bottom:16px"><div class="doc-lbl">To</div>${to}</div>
<table class="stmt-lines"><thead><tr>${s.cols.map(headHTML).join('')}</tr></thead>
<tbody>${rows || none}${foot}</tbody></table>
<div class="stmt-end">${agingBox(s)}
<div class="stmt-due"><div class="doc-lbl">Amount due</div><div class="stmt-amt">${money(s.due)}</div></div></div>
${c.footer ? `<div class="doc-foot">${esc(c.footer)}</div>` : ''}
</div>`;
}

/** The markup of a run of statements, each after the first on a page of its own. */
export const statementsDoc = (list) => list.map(statementDoc).join('');
