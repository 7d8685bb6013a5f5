// From a file's cells to records of an import kind: finding the header row below report titles,
// mapping columns to fields by their headings, skipping total lines, telling the records that are
// imported from those that are not, and, for opening balances, the balance of a line and the
// account of the chart it goes into.
import { acct, db, r2 } from '../core/books.js';
import { nextNum, obeAcct } from '../core/opening.js';
import { AMOUNT_FIELDS, IMP } from './defs.js';
import { imp } from './state.js';
import { norm, parseAmt, unclearAmount } from './values.js';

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
    const count = fields.filter((f) => [...f.names, ...f.later].some((n) => cells.has(n))).length;
    if (count > bestCount) { best = r; bestCount = count; }
  }
  return best;
}

/** The first mapping of a header to the kind's fields: field key → column. Each field takes the
 *  first column named exactly like one of its header names (in their order), else the first whose
 *  heading begins or ends with one as a word, else the same with its `later` headings; a column
 *  already taken leaves the field unmapped. A blank first heading goes to the first required
 *  field when nothing else took it; a heading such as "#" over row numbers is no blank heading,
 *  and names no field. */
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
  const exact = (c, n) => c === n;
  const byWord = (c, n) => c !== '' && (c.startsWith(n + ' ') || c.endsWith(' ' + n));
  const fields = IMP[kind].fields;
  for (const f of fields) {
    let i = -1;
    for (const names of [f.names, f.later]) {
      if (i < 0) i = find(names, exact);
      if (i < 0) i = find(names, byWord);
    }
    if (i >= 0 && !taken.has(i)) { map[f.key] = i; taken.add(i); }
  }
  const first = fields.find((f) => f.req);
  if (map[first.key] === undefined && head.length && String(head[0]).trim() === '' && !taken.has(0)) map[first.key] = 0;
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

/** The refusal for rows of a kind whose amount can be read more than one way ("1,234,56"): the
 *  first such row that names its customer, vendor, item or account, as its number below the
 *  headings and its name; "" when there is none. Total lines are not looked at. */
export function unclearAmountIn(kind, rows, map) {
  const fields = IMP[kind].fields.filter((f) => AMOUNT_FIELDS.includes(f.key) && map[f.key] !== undefined);
  const nameCol = map[IMP[kind].fields.find((f) => f.req).key];
  if (!fields.length || nameCol === undefined) return '';
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i];
    const who = String(row[nameCol] ?? '').trim();
    if (!who || totalRow(row)) continue;
    const f = fields.find((x) => unclearAmount(row[map[x.key]]));
    if (f) {
      return `Nothing was imported: in row ${i + 1} below the headings (${who}), the ${f.label.toLowerCase()} ` +
        `“${String(row[map[f.key]]).trim()}” can be read more than one way. Write it with one decimal mark, ` +
        'such as 1234.56, then load the file again.';
    }
  }
  return '';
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

// [words, type]: the first rule whose words a file's type text holds decides.
const TEXT_RULES = [
  [['bank', 'cash'], 'asset'],
  [['receivable'], 'ar'],
  [['payable'], 'ap'],
  [['credit card', 'liabilit'], 'liability'],
  [['asset'], 'asset'],
  [['equity', 'capital'], 'equity'],
  [['cost of goods', 'cogs', 'cost of sales'], 'cogs'],
  [['income', 'revenue', 'sales'], 'income'],
  [['expense'], 'expense'],
];

// The account types of QuickBooks Desktop interchange files, as their ACCNTTYPE column writes them.
const IIF_TYPES = {
  bank: 'asset', ar: 'ar', ap: 'ap', ocasset: 'asset', fixasset: 'asset', oasset: 'asset',
  ccard: 'liability', ocliab: 'liability', ltliab: 'liability', equity: 'equity',
  inc: 'income', exinc: 'income', cogs: 'cogs', exp: 'expense', exexp: 'expense',
};

/** The account type a file's type text names ("Credit Card", "Fixed Asset", "CCARD"): one of the
 *  types of guessType, or "" when the text names none. */
export function typeOfText(typeText) {
  const x = norm(typeText);
  if (Object.hasOwn(IIF_TYPES, x)) return IIF_TYPES[x];
  return TEXT_RULES.find(([words]) => has(x, words))?.[1] ?? '';
}

// [words, type]: after receivables and payables, the first rule whose words an account's name
// holds decides.
const NAME_RULES = [
  [['checking', 'savings', 'bank', 'cash', 'petty'], 'asset'],
  [['inventory', 'prepaid', 'equipment', 'furniture', 'vehicle', 'deposit', 'depreciation'], 'asset'],
  [['loan', 'credit card', 'accrued', 'unearned'], 'liability'],
  [['equity', 'capital', 'draw', 'retained', 'owner'], 'equity'],
  [['cost of goods', 'cogs', 'cost of sales', 'materials'], 'cogs'],
  [['income', 'revenue', 'sales', 'fees earned'], 'income'],
];

// The account type a name in comparison form suggests, expense when nothing else.
function typeOfName(n) {
  if (has(n, ['receivable'])) return 'ar';
  if (has(n, ['payable'])) return has(n, ['sales tax', 'tax payable']) ? 'liability' : 'ap';
  return NAME_RULES.find(([words]) => has(n, words))?.[1] ?? 'expense';
}

/** The account type an old account most likely is: the one its type text in the file names, else
 *  the one its name suggests. asset, liability, equity, income, cogs or expense, or ar / ap for
 *  receivables and payables. */
export function guessType(name, typeText) {
  return typeOfText(typeText) || typeOfName(norm(name));
}

// [test of the name in comparison form and the guessed type, the type of the account found, that
// account]: the chart's own accounts for names every program uses. The first rule that holds and
// finds an account decides.
const BY_NAME = [
  [(n) => has(n, ['sales tax', 'gross receipts']), 'liability', () => db.sys.tax],
  [(n) => n.includes('retained earnings'), 'equity', () => db.sys.re],
  [(n) => /owner.*(investment|capital|contribution|equity)/.test(n) || n.startsWith('capital') || /partner.*capital/.test(n),
    'equity', () => db.sys.capital],
  [(n, g) => has(n, ['draw', 'distribution']) && g === 'equity', 'equity',
    () => db.accounts.find((x) => String(x.num) === '3100')?.id],
  [(n) => n.includes('opening bal'), 'equity', obeAcct],
  [(n, g) => g === 'asset' && /^(checking|operating|business checking)/.test(n), 'asset', () => db.sys.cash],
  [(n) => n.startsWith('inventory'), 'asset', () => db.sys.inv],
];

// The type of an account of the chart as guessType names types: ar and ap for the receivables
// and payables accounts.
const kindOf = (id) => (id === db.sys.ar ? 'ar' : id === db.sys.ap ? 'ap' : acct(id)?.type);

/** Where an opening record's balance goes: an account id of the chart, or "new:" + type for a new
 *  account. When the file gives the account a type, only an account of that type is taken, by
 *  number or by name, so "Capital One Card" of type Credit Card is a liability, not the owner's
 *  capital. Naming "opening balance" finds or creates the Opening Balance Equity account. */
export function matchAcct(r) {
  const written = String(r.account ?? '');
  const n = norm(written).replace(/^\d+ ?/, '');
  const typed = typeOfText(r.type);
  const g = typed || typeOfName(norm(written));
  const fits = (id) => !typed || kindOf(id) === typed;
  const num = String(r.number ?? '').trim() || (/^\s*(\d{3,6})\b/.exec(written)?.[1] ?? '');
  if (num) {
    const a = db.accounts.find((x) => String(x.num) === num);
    if (a && fits(a.id)) return a.id;
  }
  const same = db.accounts.find((x) => norm(x.name) === n);
  if (same && fits(same.id)) return same.id;
  if (g === 'ar') return db.sys.ar;
  if (g === 'ap') return db.sys.ap;
  for (const [test, type, find] of BY_NAME) {
    if (!test(n, g) || (typed && type !== typed)) continue;
    const id = find();
    if (id) return id;
  }
  return 'new:' + g;
}

/** The header and the data rows a file read by readImportFile gives the kind: an interchange
 *  file's table for the kind, or a grid's rows below its header row with the workbook's date
 *  system (date1904). Throws the load's message when the file has nothing for the kind. */
export function fileTable(read, kind) {
  if (read.iif) {
    const t = IMP[kind].iif ? read.iif[IMP[kind].iif] : null;
    if (!t || !t.rows.length) throw new Error(`This .iif file has no ${IMP[kind].title.toLowerCase()} in it.`);
    return { head: t.head, rows: t.rows };
  }
  if (!read.rows.length) throw new Error('The file is empty.');
  const h = findHeader(read.rows, kind);
  return { head: read.rows[h].map((c) => c.trim()), rows: read.rows.slice(h + 1), date1904: !!read.date1904 };
}

/** The import batches of a kind that are not undone. */
export const stepDone = (kind) => (db.imports || []).filter((b) => b.kind === kind && !b.undone);
