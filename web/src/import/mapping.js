// From a file's cells to records of an import kind: finding the header row below report titles,
// mapping columns to fields by their headings, skipping total lines, telling the records that are
// imported from those that are not, and, for opening balances, the balance of a line and the
// account of the chart it goes into.
import { db, r2 } from '../core/books.js';
import { nextNum, obeAcct } from '../core/opening.js';
import { IMP } from './defs.js';
import { imp } from './state.js';
import { norm, parseAmt } from './values.js';

export { nextNum };

// The header search looks no further down than this.
const HEADER_ROWS = 25;

/** Index of the header row among the first rows of a grid: the row whose cells name the most
 *  fields of the kind, the earlier on a tie, row 0 when none names any. */
export function findHeader(rows, kind) {
  const fields = IMP[kind].fields;
  let best = 0;
  let bestCount = 0;
  for (let r = 0; r < Math.min(rows.length, HEADER_ROWS); r++) {
    const cells = new Set(rows[r].map(norm));
    const count = fields.filter((f) => f.names.some((n) => cells.has(n))).length;
    if (count > bestCount) { best = r; bestCount = count; }
  }
  return best;
}

/** The first mapping of a header to the kind's fields: field key → column. Each field takes the
 *  first column named exactly like one of its header names (in their order), else the first whose
 *  heading begins or ends with one as a word; a column already taken leaves the field unmapped.
 *  A blank first heading goes to the first required field when nothing else took it. */
export function autoMap(head, kind) {
  const cols = head.map(norm);
  const map = {};
  const taken = new Set();
  const find = (names, test) => {
    for (const n of names) {
      const i = cols.findIndex((c) => test(c, n));
      if (i >= 0) return i;
    }
    return -1;
  };
  const fields = IMP[kind].fields;
  for (const f of fields) {
    let i = find(f.names, (c, n) => c === n);
    if (i < 0) i = find(f.names, (c, n) => c !== '' && (c.startsWith(n + ' ') || c.endsWith(' ' + n)));
    if (i >= 0 && !taken.has(i)) { map[f.key] = i; taken.add(i); }
  }
  const first = fields.find((f) => f.req);
  if (map[first.key] === undefined && head.length && cols[0] === '' && !taken.has(0)) map[first.key] = 0;
  return map;
}

/** True for a total or subtotal line: a cell that begins with the word "total", or a first cell
 *  that begins with "total" or "grand total" (Totals, Grand Total, Totally Fresh Produce). */
export function totalRow(row) {
  if (/^\s*(grand )?total/i.test(row[0] ?? '')) return true;
  return row.some((c) => /^\s*total\b/i.test(c));
}

/** One record per row that is not a total line, with a trimmed text for every field of the kind
 *  (empty for a skipped field or a row too short). */
export function records(kind, rows, map) {
  const fields = IMP[kind].fields.map((f) => [f.key, map[f.key]]);
  const out = [];
  for (const row of rows) {
    if (totalRow(row)) continue;
    const rec = {};
    for (const [k, col] of fields) rec[k] = col === undefined ? '' : String(row[col] ?? '').trim();
    out.push(rec);
  }
  return out;
}

// The records of the loaded file, worked out again only when the file, the kind or the mapping
// changed: a render of a 50,000-row file then costs nothing more than its first 50 records.
let memo = { rows: null, step: '', map: '', recs: [] };

/** The records of the loaded file for the current kind, under the current mapping. */
export function impRecords() {
  const key = JSON.stringify(imp.map);
  if (memo.rows !== imp.rows || memo.step !== imp.step || memo.map !== key) {
    memo = { rows: imp.rows, step: imp.step, map: key, recs: records(imp.step, imp.rows, imp.map) };
  }
  return memo.recs;
}

const nonZero = (x) => Math.abs(parseAmt(x)) > 0; // NaN is no amount

/** Whether a record of the kind is imported; the others show as "Skipped". */
export function impValid(kind, r) {
  switch (kind) {
    case 'customers': return !!(r.name || r.first || r.last);
    case 'items': return !!r.name;
    case 'opening': return !!r.account && (nonZero(r.debit) || nonZero(r.credit) || nonZero(r.balance));
    case 'invoices': return !!r.customer && parseAmt(r.balance) > 0;
    case 'bills': return !!r.vendor && parseAmt(r.balance) > 0;
    default: return false;
  }
}

/** The signed balance of an opening record, debit positive: its one Balance column when that is
 *  mapped and debit and credit hold nothing, else debit minus credit. NaN when the Balance text
 *  holds no number. */
export function bal(r, map = imp.map) {
  if (map.balance !== undefined && !nonZero(r.debit) && !nonZero(r.credit)) return parseAmt(r.balance);
  return r2(r2(parseAmt(r.debit)) - r2(parseAmt(r.credit)));
}

const has = (s, words) => words.some((w) => s.includes(w));

// [test, type]: the first test that holds decides. x is the file's type text, n the name, both
// in comparison form.
const TYPE_RULES = [
  [(x) => has(x, ['bank', 'cash']), 'asset'],
  [(x) => has(x, ['receivable']), 'ar'],
  [(x) => has(x, ['payable']), 'ap'],
  [(x) => has(x, ['credit card', 'liabilit']), 'liability'],
  [(x) => has(x, ['asset']), 'asset'],
  [(x) => has(x, ['equity', 'capital']), 'equity'],
  [(x) => has(x, ['cost of goods', 'cogs', 'cost of sales']), 'cogs'],
  [(x) => has(x, ['income', 'revenue', 'sales']), 'income'],
  [(x) => has(x, ['expense']), 'expense'],
  [(x, n) => has(n, ['receivable']), 'ar'],
  [(x, n) => has(n, ['payable']) && (has(n, ['sales tax', 'tax payable']) ? 'liability' : 'ap'), null],
  [(x, n) => has(n, ['checking', 'savings', 'bank', 'cash', 'petty']), 'asset'],
  [(x, n) => has(n, ['inventory', 'prepaid', 'equipment', 'furniture', 'vehicle', 'deposit', 'depreciation']), 'asset'],
  [(x, n) => has(n, ['loan', 'credit card', 'accrued', 'unearned']), 'liability'],
  [(x, n) => has(n, ['equity', 'capital', 'draw', 'retained', 'owner']), 'equity'],
  [(x, n) => has(n, ['cost of goods', 'cogs', 'cost of sales', 'materials']), 'cogs'],
  [(x, n) => has(n, ['income', 'revenue', 'sales', 'fees earned']), 'income'],
];

/** The account type an old account most likely is, from its name and the file's type text:
 *  asset, liability, equity, income, cogs or expense, or ar / ap for receivables and payables. */
export function guessType(name, typeText) {
  const x = norm(typeText);
  const n = norm(name);
  for (const [test, type] of TYPE_RULES) {
    const hit = test(x, n);
    if (hit) return type || hit;
  }
  return 'expense';
}

/** Where an opening record's balance goes: an account id of the chart, or "new:" + type for a new
 *  account. Naming "opening balance" finds or creates the Opening Balance Equity account. */
export function matchAcct(r) {
  const written = String(r.account ?? '');
  const n = norm(written).replace(/^\d+ ?/, '');
  const num = String(r.number ?? '').trim() || (/^\s*(\d{3,6})\b/.exec(written)?.[1] ?? '');
  if (num) {
    const a = db.accounts.find((x) => String(x.num) === num);
    if (a) return a.id;
  }
  const same = db.accounts.find((x) => norm(x.name) === n);
  if (same) return same.id;
  const g = guessType(written, r.type);
  if (g === 'ar') return db.sys.ar;
  if (g === 'ap') return db.sys.ap;
  if (has(n, ['sales tax', 'gross receipts'])) return db.sys.tax;
  if (n.includes('retained earnings')) return db.sys.re;
  if (/owner.*(investment|capital|contribution|equity)/.test(n) || n.startsWith('capital') || /partner.*capital/.test(n)) {
    return db.sys.capital;
  }
  if (has(n, ['draw', 'distribution']) && g === 'equity') {
    const draws = db.accounts.find((x) => String(x.num) === '3100');
    if (draws) return draws.id;
  }
  if (n.includes('opening balance')) return obeAcct();
  if (g === 'asset' && /^(checking|operating|business checking)/.test(n)) return db.sys.cash;
  if (n.startsWith('inventory')) return db.sys.inv;
  return 'new:' + g;
}

/** The header and the data rows a file read by readImportFile gives the kind: an interchange
 *  file's table for the kind, or a grid's rows below its header row. Throws the load's message
 *  when the file has nothing for the kind. */
export function fileTable(read, kind) {
  if (read.iif) {
    const t = IMP[kind].iif ? read.iif[IMP[kind].iif] : null;
    if (!t || !t.rows.length) throw new Error(`This .iif file has no ${IMP[kind].title.toLowerCase()} in it.`);
    return { head: t.head, rows: t.rows };
  }
  if (!read.rows.length) throw new Error('The file is empty.');
  const h = findHeader(read.rows, kind);
  return { head: read.rows[h].map((c) => c.trim()), rows: read.rows.slice(h + 1) };
}

/** The import batches of a kind that are not undone. */
export const stepDone = (kind) => (db.imports || []).filter((b) => b.kind === kind && !b.undone);
