// The printed customer statement. Markup only, built from a statement record (statements.js) and
// the company, without touching the DOM, so the preview, the print run and Node tests get the same
// document. It wears the invoice's look: the `doc` classes and the company's accent colour.
import { db, esc, fmtDate, money } from '../core/books.js';
import { AGE_BUCKETS } from '../core/aging.js';
import { customerBlock, docAccent, docFoot, docTop } from './invoice-doc.js';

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
  const meta = [['Date', fmtDate(s.to)], ['Period', esc(periodText(s))], ['Amount due', money(s.due)]];
  const rows = s.rows.map((r) => `<tr>${r.map((v, i) => cellHTML(v, s.cols[i][1])).join('')}</tr>`).join('');
  // Totals close the body rather than sit in a tfoot, which the browser repeats on every page.
  const foot = s.foot.map((r) => `<tr class="tot">${r.map((v, i) => cellHTML(v, s.cols[i][1])).join('')}</tr>`).join('');
  const none = `<tr><td colspan="${s.cols.length}">Nothing in this period.</td></tr>`;

  return `<div class="doc stmt" style="--doc:${docAccent(db.company)}">
${docTop('STATEMENT', meta)}
${customerBlock('To', s.client.id)}
<table class="stmt-lines"><thead><tr>${s.cols.map(headHTML).join('')}</tr></thead>
<tbody>${rows || none}${foot}</tbody></table>
<div class="stmt-end">${agingBox(s)}
<div class="stmt-due"><div class="doc-lbl">Amount due</div><div class="stmt-amt">${money(s.due)}</div></div></div>
${docFoot()}
</div>`;
}

/** The markup of a run of statements, each after the first on a page of its own. */
export const statementsDoc = (list) => list.map(statementDoc).join('');
