// The layout of a bank's CSV export, guessed from its cells: the header row below any summary
// block, which column holds the date, the description and the amount (one signed column, debit and
// credit columns, or an amount beside a debit/credit indicator), and the other columns a bank
// adds. The guess is a "profile", a plain object the page can remember for the next file with the
// same header.
import { signsOf } from './csv-signs.js';
import { dateLike, dateOrder, decimalComma, direction, numberLike, readAmount, statusWord } from './csv-values.js';

/** Rows of a file shown for mapping, and looked through for the header. */
export const LAYOUT_ROWS = 30;

// The comparison form of a heading: lower case, runs of other characters one space, trimmed.
const norm = (c) => String(c ?? '').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();

/** The text a profile is recognised by: the header's cells in comparison form joined with "|",
 *  or for a file with no header "noheader:" and its number of columns. */
export const profileSig = (headerCells) => headerCells.map(norm).join('|');
const noHeaderSig = (cols) => `noheader:${cols}`;

// Headings by the column they name, in comparison form. Each is anchored and free of nested
// repeats, so a hostile heading cannot make it slow.
const HEADINGS = {
  date: /^(?:\w+ )?date(?: \w+)?$/,
  debit: /^(?:debits?|withdrawals?|money out|paid out|outflow|(?:debit|withdrawal) amount|amount debit)$/,
  credit: /^(?:credits?|deposits?|money in|paid in|inflow|(?:credit|deposit) amount|amount credit)$/,
  amount: /^(?:transaction )?(?:amount|amt)(?: \w+)?$/,
  balance: /^(?:running |ledger |account |current )?bal(?:ance)?(?: \w+)?$/,
  check: /^(?:check|cheque|chk)(?: number| no| num| or slip)?$|^ref(?:erence)?(?: number| no)?$/,
  status: /^(?:transaction )?status$/,
  memo: /^(?:memo|notes?|comments?)$/,
  card: /^card(?: no| number| member| holder| member name)?$|^cardmember$/,
};
// Description headings, the more certain first: a file with both "Details" and "Description"
// describes its lines under the second.
const DESCRIPTIONS = [
  /^(?:transaction |original )?description$/,
  /^(?:payee|merchant)(?: name)?$/,
  /^name$/,
  /^(?:details?|narrative|particulars|transaction)$/,
];

/** Index of the header among the first rows: the first row naming both a date and an amount
 *  column (an amount, debit or credit, withdrawals or deposits), or -1. */
export function findHeader(rows) {
  const amountLike = (c) => HEADINGS.amount.test(c) || HEADINGS.debit.test(c) || HEADINGS.credit.test(c);
  for (let r = 0; r < Math.min(rows.length, LAYOUT_ROWS); r++) {
    const cells = rows[r].map(norm);
    if (cells.some((c) => HEADINGS.date.test(c)) && cells.some(amountLike)) return r;
  }
  return -1;
}

const ABSENT = { date: -1, desc: -1, memo: -1, amount: -1, debit: -1, credit: -1, dc: -1, check: -1, balance: -1, status: -1 };

// The columns a header names: field → column, each column taken once, -1 for a field it does
// not name; `card` tells whether it names a card column.
function columnsByHeading(head) {
  const cells = head.map(norm);
  const taken = new Set();
  const take = (re) => {
    const i = cells.findIndex((c, k) => !taken.has(k) && re.test(c));
    if (i >= 0) taken.add(i);
    return i;
  };
  const cols = { ...ABSENT };
  for (const f of ['date', 'debit', 'credit', 'amount', 'balance', 'check', 'status', 'memo']) cols[f] = take(HEADINGS[f]);
  for (const re of DESCRIPTIONS) if (cols.desc < 0) cols.desc = take(re);
  if (cols.debit >= 0 && cols.credit >= 0) cols.amount = -1;
  else { cols.debit = -1; cols.credit = -1; }
  return { cols, card: cells.some((c) => HEADINGS.card.test(c)), taken };
}

// The trimmed cells of column c among rows.
const columnOf = (rows, c) => rows.map((r) => String(r[c] ?? '').trim());
// True when every filled cell of a column passes `test`, and one at least is filled.
const allAre = (cells, test) => cells.some((c) => c !== '') && cells.every((c) => c === '' || test(c));
// The column among `free` with the most text in all, or -1.
function wordiest(rows, free) {
  let best = -1;
  let most = 0;
  for (const c of free) {
    const size = columnOf(rows, c).reduce((n, s) => n + s.length, 0);
    if (size > most) { best = c; most = size; }
  }
  return best;
}

// The columns of a file with no header, told from its data rows. The number columns (every
// filled cell a number) are the amounts: two that never both hold a sum are debit and credit,
// else the first is the amount and the last the running balance; one of whole numbers beside
// them is the check number. The others are left `free`.
function columnsByValues(rows, date, width) {
  const cols = { ...ABSENT, date };
  const sums = [];
  const whole = [];
  const free = [];
  for (let c = 0; c < width; c++) {
    if (c === date) continue;
    const cells = columnOf(rows, c);
    if (!allAre(cells, numberLike)) free.push(c);
    else (cells.every((s) => /^\d*$/.test(s)) ? whole : sums).push(c);
  }
  if (whole.length && sums.length) cols.check = whole[0];
  const [a, b] = sums;
  const nonZero = (row, c) => readAmount(row[c], false) !== 0;
  if (b !== undefined && rows.every((row) => !(nonZero(row, a) && nonZero(row, b)))) {
    cols.debit = a;
    cols.credit = b;
    if (sums.length > 2) cols.balance = sums[sums.length - 1];
  } else if (a !== undefined) {
    cols.amount = a;
    if (b !== undefined) cols.balance = sums[sums.length - 1];
  }
  return cols;
}

// The index of the column most of the first rows hold a date in (the leftmost on a tie), or -1.
function dateColumn(rows, width) {
  let best = -1;
  let most = 0;
  for (let c = 0; c < width; c++) {
    const n = rows.slice(0, LAYOUT_ROWS).filter((r) => dateLike(r[c] ?? '')).length;
    if (n > most) { best = c; most = n; }
  }
  return best;
}

/** The number of columns of a grid: the widest of its first rows. */
const widthOf = (rows) => Math.max(0, ...rows.slice(0, LAYOUT_ROWS).map((r) => r.length));

// The header's reading of a grid whose header is row `at`: { sig, skip, header, cols, free, card,
// data } with `free` the columns no heading named and `data` the rows below holding a date.
function byHeading(rows, at) {
  const { cols, card, taken } = columnsByHeading(rows[at]);
  const data = rows.slice(at + 1).filter((r) => dateLike(r[cols.date] ?? ''));
  const free = [...Array(Math.max(rows[at].length, widthOf(data))).keys()].filter((c) => !taken.has(c));
  return { sig: profileSig(rows[at]), skip: at, header: true, cols, free, card, data };
}

// The same reading of a grid with no header, from its values, or null when no column holds dates.
function byValues(rows) {
  const date = dateColumn(rows, widthOf(rows));
  if (date < 0) return null;
  const skip = rows.findIndex((r) => dateLike(r[date] ?? ''));
  const data = rows.slice(skip).filter((r) => dateLike(r[date] ?? ''));
  const width = widthOf(data);
  const cols = columnsByValues(data, date, width);
  const taken = Object.values(cols);
  const free = [...Array(width).keys()].filter((c) => !taken.includes(c));
  return { sig: noHeaderSig(width), skip, header: false, cols, free, card: false, data };
}

/** The cells of the amount columns of a profile among rows (to tell a decimal comma). */
export const amountCells = (rows, p) =>
  [p.amount, p.debit, p.credit, p.balance].filter((c) => c >= 0).flatMap((c) => columnOf(rows, c));

/** The guessed layout of a grid (its rows as lists of cells): { profile, why } with `why` the
 *  reason its signs are turned over ('' when they are not, see csv-signs.js), or null when no
 *  date, description and amount columns can be found. A debit/credit indicator is looked for
 *  only beside amounts that are never negative; the description, when no heading names it, is
 *  the wordiest column left. */
export function guessLayout(rows) {
  const at = findHeader(rows);
  const found = at >= 0 ? byHeading(rows, at) : byValues(rows);
  if (!found) return null;
  const { cols, free, data } = found;
  const unsigned = cols.amount >= 0 && columnOf(data, cols.amount).every((s) => !(readAmount(s, false) < 0));
  if (unsigned) cols.dc = free.find((c) => allAre(columnOf(data, c), (s) => direction(s) !== 0)) ?? -1;
  if (cols.status < 0) cols.status = free.find((c) => c !== cols.dc && allAre(columnOf(data, c), statusWord)) ?? -1;
  if (cols.desc < 0) {
    const texts = free.filter((c) => c !== cols.dc && c !== cols.status && !allAre(columnOf(data, c), numberLike));
    cols.desc = wordiest(data, texts);
  }
  if (cols.date < 0 || cols.desc < 0 || (cols.amount < 0 && cols.debit < 0)) return null;
  const p = { sig: found.sig, skip: found.skip, header: found.header, ...cols, invert: false, dates: dateOrder(columnOf(data, cols.date)), card: found.card };
  const signs = signsOf(data, p, found.card, decimalComma(amountCells(data, p)));
  return { profile: { ...p, invert: signs.invert, card: signs.card }, why: signs.reason };
}

/** What the page shows for choosing a file's columns: { delimiter, rows (the first rows, as
 *  lists of cells), skip, header (the header's cells, or null), guess (a profile, or null) }. */
export function layoutOf(rows, delimiter) {
  const guess = guessLayout(rows)?.profile ?? null;
  const headerAt = guess ? (guess.header ? guess.skip : -1) : findHeader(rows);
  return {
    delimiter,
    rows: rows.slice(0, LAYOUT_ROWS),
    skip: guess ? guess.skip : Math.max(headerAt, 0),
    header: headerAt >= 0 ? rows[headerAt] : null,
    guess,
  };
}
