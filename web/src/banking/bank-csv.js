// Bank and card statements exported as CSV: read with a column layout (a "profile") the page
// remembers for the file's header, or with the layout guessed from the file; pending lines left
// out, amounts given the account holder's signs, and the opening and closing balances taken from
// a running-balance column.
import { r2 } from '../core/util.js';
import { gridOf, sniffDelimiter } from './csv-grid.js';
import { LAYOUT_ROWS, amountCells, guessLayout, layoutOf, profileSig } from './csv-layout.js';
import { invertedWarning } from './csv-signs.js';
import { dateOrder, decimalComma, direction, readAmount, readDate } from './csv-values.js';

export { profileSig };

export const UNMAPPED = 'The columns of this file could not be matched to a date, a description and an amount. Choose them below.';

const COLUMNS = ['date', 'desc', 'memo', 'amount', 'debit', 'credit', 'dc', 'check', 'balance', 'status'];
// What a profile leaves out: no such column, signs as written, not a card.
const PROFILE_DEFAULTS = { ...Object.fromEntries(COLUMNS.map((c) => [c, -1])), invert: false, card: false };

/** What the page shows for choosing the columns of a CSV text: { delimiter, rows (the first 30,
 *  as lists of cell texts), skip, header (the header's cells, or null), guess (a profile, or
 *  null) }. */
export function csvLayout(text) {
  const d = sniffDelimiter(text);
  return layoutOf(gridOf(text, d).map((r) => r.cells), d);
}

// True when a profile names a column for each of date, description and one way of amounts, and
// every column as a whole number.
function usable(p) {
  const whole = (v) => Number.isInteger(v) && v >= -1;
  return COLUMNS.every((f) => whole(p[f])) && Number.isInteger(p.skip) && p.skip >= 0 &&
    p.date >= 0 && p.desc >= 0 && (p.amount >= 0 || (p.debit >= 0 && p.credit >= 0));
}

// A remembered profile placed on this file: when the summary block above its header grew or
// shrank since, the header is found again among the first rows by its text.
function placed(p, rows) {
  if (!p.header || (rows[p.skip] && profileSig(rows[p.skip]) === p.sig)) return p;
  const at = rows.slice(0, LAYOUT_ROWS).findIndex((r) => profileSig(r) === p.sig);
  return at >= 0 ? { ...p, skip: at } : p;
}

// A line of totals or balances below or above the lines ("Total", "Ending balance"), skipped when
// it has no date or no amount: some banks date a "Beginning balance" line and leave its amount blank.
const SUMMARY = /^\s*(?:(?:grand\s+)?totals?\b|(?:beginning|opening|starting|ending|closing|current|available|ledger)\s+balance\b)/i;
const PENDING = /^\s*pending\b/i;

// The text of a value for an error message, cut short when long.
const shown = (s) => (s.length > 40 ? `${s.slice(0, 40)}…` : s);
const unreadable = (line, what, s) => new Error(`Line ${line}: the ${what} "${shown(s)}" cannot be read.`);
const clean = (s) => s.replace(/\s+/g, ' ').trim();

// The statement lines of `rows` ({ cells, line } below the header) read with profile `p`, dates in
// `order` and amounts with a decimal comma when `comma`: { lines (with their running balance, or
// null), pending (how many pending lines were left out) }. Rows with neither a date nor an amount
// (notes, page footers) and the header repeated are passed over.
function readLines(rows, p, order, comma) {
  const lines = [];
  let pending = 0;
  for (const { cells, line } of rows) {
    const at = (c) => (c >= 0 ? String(cells[c] ?? '').trim() : '');
    const amountAt = (c) => {
      const v = readAmount(at(c), comma);
      if (Number.isNaN(v)) throw unreadable(line, 'amount', at(c));
      return v;
    };
    const date = readDate(at(p.date), order);
    const noAmount = ![p.amount, p.debit, p.credit].some((c) => at(c));
    if ((!date || noAmount) && cells.some((c) => SUMMARY.test(c))) continue;
    if (PENDING.test(at(p.status)) || PENDING.test(at(p.date)) || PENDING.test(at(p.desc))) { pending++; continue; }
    if (!date && (noAmount || (p.header && profileSig(cells) === p.sig))) continue;
    if (!date) throw unreadable(line, 'date', at(p.date));
    let amount;
    if (p.debit >= 0 && p.credit >= 0) amount = Math.abs(amountAt(p.credit)) - Math.abs(amountAt(p.debit));
    else {
      amount = amountAt(p.amount);
      const dir = direction(at(p.dc));
      if (dir) amount = dir * Math.abs(amount);
    }
    const sign = p.invert ? -1 : 1;
    const balance = at(p.balance) ? sign * amountAt(p.balance) : null;
    lines.push({
      date, amount: r2(sign * amount) || 0, payee: clean(at(p.desc)), memo: clean(at(p.memo)), fitid: '',
      check: clean(at(p.check)), balance,
    });
  }
  return { lines, pending };
}

// The balances a running-balance column gives: { opening, balance }, each { amount, date } or
// null. In date order (a file listing the newest line first is read from its end), the opening
// balance is the one before the earliest line and the closing one the one after the latest;
// lines with no balance of their own are counted from the nearest line that has one.
function balancesOf(lines) {
  const chrono = lines.length > 1 && lines[0].date > lines[lines.length - 1].date ? [...lines].reverse() : lines;
  const first = chrono.findIndex((l) => l.balance !== null);
  if (first < 0) return { opening: null, balance: null };
  const last = chrono.findLastIndex((l) => l.balance !== null);
  const total = (from, to) => chrono.slice(from, to).reduce((s, l) => s + l.amount, 0);
  return {
    opening: { amount: r2(chrono[first].balance - total(0, first + 1)) || 0, date: chrono[0].date },
    balance: { amount: r2(chrono[last].balance + total(last + 1)) || 0, date: chrono[chrono.length - 1].date },
  };
}

/** The statement in a CSV text: { format: 'csv', accounts: [one account], warnings, profile }
 *  (see statement.js for the shape). Read with `profile` when given (its order of month and day
 *  changed only when the file's dates contradict it), else with the layout guessed from the text;
 *  the profile used is returned for the page to remember. Throws UNMAPPED, with the file's layout
 *  as `err.layout`, when no date, description and amount columns can be found, and names the
 *  line of a date or amount that cannot be read. */
export function readCsvStatement(text, profile) {
  const d = sniffDelimiter(text);
  const grid = gridOf(text, d);
  const rows = grid.map((r) => r.cells);
  const asked = profile ? { ...PROFILE_DEFAULTS, ...profile } : null;
  const guessed = asked ? null : guessLayout(rows);
  if (asked ? !usable(asked) : !guessed) throw Object.assign(new Error(UNMAPPED), { layout: layoutOf(rows, d) });
  const given = asked ? placed(asked, rows) : guessed.profile;
  const below = grid.slice(given.skip + (given.header ? 1 : 0));
  const belowCells = below.map((r) => r.cells);
  const p = { ...given, dates: dateOrder(belowCells.map((r) => String(r[given.date] ?? '')), given.dates) };
  const { lines, pending } = readLines(below, p, p.dates, decimalComma(amountCells(belowCells, p)));
  const { opening, balance } = balancesOf(lines);
  const dates = lines.map((l) => l.date).sort();
  const warnings = [];
  if (pending) {
    warnings.push(pending === 1 ? '1 pending line was left out: its amount changes when it posts.'
      : `${pending} pending lines were left out: their amounts change when they post.`);
  }
  if (guessed?.why) warnings.push(invertedWarning(guessed.why));
  const account = {
    bankId: '', acctId: '', type: p.card ? 'card' : 'bank', currency: 'USD', balance, opening,
    start: dates[0] ?? '', end: dates[dates.length - 1] ?? '',
    lines: lines.map(({ balance: _, ...l }) => l),
  };
  return { format: 'csv', accounts: [account], warnings, profile: p };
}
