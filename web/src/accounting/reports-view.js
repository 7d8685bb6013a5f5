// The Reports screen: report chips, the date bar with its presets, the grouping chips, the drawn
// report, and its printing and CSV export. The figures come from reports.js.
import { db, esc, money, r2 } from '../core/books.js';
import { onDateSet } from '../core/date-box.js';
import { A, VIEWS, bounded, chip, download, printHTML, render, setAfter } from '../core/shell.js';
import { taxN } from '../sales/taxrates.js';
import { PRESETS, REPORTS, buildReport, csvName, preset, reportCsv, rp } from './reports.js';

// Reports that read like a statement: a narrow card keeps labels and amounts close together.
const NARROW = new Set(['pl', 'bs', 'tb', 'cf']);
const isNarrow = () => NARROW.has(rp.k) || (rp.k === 'exp' && !['vendor', 'month'].includes(rp.g2));

const hasCell = (c) => c !== '' && c != null;

// A check line that finds the report out of step with the books ("⚠ Out of balance by …") shows
// in the warning colour, not in the colour of one that agrees.
const rowClass = (r) => (r.cls === 'ok' && String(r.c[0]).startsWith('⚠') ? 'ok off' : r.cls);

const rowHTML = (r, n) => {
  const cells = r.c.map((c) => (typeof c === 'number'
    ? `<td class="num${r2(c) < 0 ? ' neg' : ''}">${money(c)}</td>` : `<td>${esc(c)}</td>`)).join('');
  const rest = n - r.c.length;
  const cls = rowClass(r);
  return `<tr${cls ? ` class="${esc(cls)}"` : ''}>${cells}${rest > 0 ? `<td colspan="${rest}"></td>` : ''}</tr>`;
};

/** Markup of a report record: company, title and line under it, then the table. With a list key
 *  (on screen) the rows before the grand total are bounded with "Show more"; printing gives all. */
export function reportHTML(rep, key) {
  const n = rep.cols.length;
  const heads = rep.cols.map((h, i) => {
    const first = i > 0 && rep.rows.find((r) => hasCell(r.c[i]));
    return `<th${first && typeof first.c[i] === 'number' ? ' class="num"' : ''}>${esc(h)}</th>`;
  }).join('');
  const cut = rep.rows.findLastIndex((r) => r.cls === 'grand');
  const detail = cut < 0 ? rep.rows : rep.rows.slice(0, cut);
  const { rows, more } = key ? bounded(key, detail, n) : { rows: detail, more: '' };
  const body = rows.map((r) => rowHTML(r, n)).join('') + more +
    (cut < 0 ? '' : rep.rows.slice(cut).map((r) => rowHTML(r, n)).join(''));
  return `<div class="rephd"><h2>${esc(db.company?.name || '')}</h2><div class="reptitle">${esc(rep.title)}</div>` +
    `<div class="mut">${esc(rep.sub)}</div></div>` +
    `<table class="rep"><thead><tr>${heads}</tr></thead><tbody>${body}</tbody></table>`;
}

function dateBar(dates) {
  const box = (id, v) => `<input type="date" id="${id}" value="${esc(v)}">`;
  if (dates === 'asof') return `<div class="row repbar"><label for="repTo">As of</label>${box('repTo', rp.to)}</div>`;
  return `<div class="row repbar"><label for="repFrom">From</label>${box('repFrom', rp.from)}` +
    `<label for="repTo">to</label>${box('repTo', rp.to)}` +
    `<div class="chips">${PRESETS.map(([k, l]) => chip('repPreset', k, l, null)).join('')}</div></div>`;
}

const GROUPS = {
  sales: ['repGroup', 'g', [['customer', 'Customer'], ['item', 'Item'], ['month', 'Month']]],
  exp: ['repGroup2', 'g2', [['category', 'Category'], ['vendor', 'Vendor'], ['month', 'Month']]],
};

function groupBar() {
  const g = GROUPS[rp.k];
  if (!g) return '';
  const [act, key, opts] = g;
  return `<div class="row repbar"><span>Group by</span><div class="chips">` +
    `${opts.map(([k, l]) => chip(act, k, l, rp[key] === k)).join('')}</div></div>`;
}

// A date set in a date box is kept in `rp` and the report drawn again.
function wireDates() {
  for (const [id, key] of [['repFrom', 'from'], ['repTo', 'to']]) {
    const box = document.getElementById(id);
    if (box) onDateSet(box, (v) => { rp[key] = v; render(); });
  }
}

VIEWS.reports = () => {
  if (!rp.from) preset('year');
  const r = REPORTS.find((x) => x.k === rp.k) || REPORTS.at(-1);
  const chips = REPORTS.map((x) => chip('repPick', x.k, x.k === 'grt' ? taxN() : x.chip, x === r)).join('');
  setAfter(wireDates);
  return '<div class="head"><div><h1>Reports</h1><p class="sub">Built live from the general ledger.</p></div>' +
    '<div class="row"><button class="btn" data-act="repCsv">Export CSV</button>' +
    '<button class="btn primary" data-act="repPrint">Print / Save PDF</button></div></div>' +
    `<div class="chips repchips">${chips}</div>` +
    `${r.dates === 'none' ? '' : dateBar(r.dates)}${groupBar()}` +
    `<div class="card${isNarrow() ? ' narrow' : ''}" id="report">${reportHTML(buildReport(), `report-${rp.k}`)}</div>`;
};

A.repPick = (d) => { rp.k = d.k; render(); };
A.repPreset = (d) => { preset(d.k); render(); };
A.repGroup = (d) => { rp.g = d.k; render(); };
A.repGroup2 = (d) => { rp.g2 = d.k; render(); };
A.repPrint = () => printHTML(reportHTML(buildReport()));
A.repCsv = () => {
  const rep = buildReport();
  download(csvName(rep), reportCsv(rep), 'text/csv');
};
