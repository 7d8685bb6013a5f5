// The values in a bank's CSV export: dates in the file's order of month and day, amounts with a
// decimal point or (in European files) a decimal comma, and the words that give a line's
// direction or status. The importer's readers do the reading; this adds what bank files need.
import { parseAmt, parseDate } from '../import/values.js';

// Day, month and year written as numbers: 05/01/2024, 5.1.24, 05-01-2024.
const NUMERIC_DATE = /^\s*(\d{1,2})[/.-](\d{1,2})[/.-](\d{2,4})(?!\d)/;
// A year first: 2024-01-05, 2024/1/5, 2024.01.05, and the run-together 20240105.
const YEAR_FIRST = /^\s*(\d{4}[/.-]\d{1,2}[/.-]\d{1,2}|\d{8})(?!\d)/;

const ORDERS = ['mdy', 'dmy', 'ymd'];

/** The order of the numeric dates among `cells`: 'ymd' when they put the year first; else
 *  'dmy' when a first number over 12 shows the day comes first, 'mdy' when a second number over
 *  12 shows the month does; else `preferred` (a profile's order, or month first as US banks
 *  write), month first too when `preferred` is unknown or puts the year first and the dates do
 *  not. A file that shows both is left to `preferred`, and its dates that cannot be fail. */
export function dateOrder(cells, preferred = 'mdy') {
  let dayFirst = false;
  let monthFirst = false;
  let yearFirst = 0;
  let numeric = 0;
  for (const c of cells) {
    if (YEAR_FIRST.test(c)) { yearFirst++; continue; }
    const m = NUMERIC_DATE.exec(c);
    if (!m) continue;
    numeric++;
    if (+m[1] > 12) dayFirst = true;
    if (+m[2] > 12) monthFirst = true;
  }
  if (yearFirst > numeric) return 'ymd';
  if (dayFirst !== monthFirst) return dayFirst ? 'dmy' : 'mdy';
  return ORDERS.includes(preferred) && !(preferred === 'ymd' && numeric) ? preferred : 'mdy';
}

// The longest date a bank writes ("Wednesday, September 25, 2024 12:00:00 PM" and then some): a
// longer cell is no date, and is not searched for one.
const LONGEST_DATE = 60;

/** The ISO date of a cell read in `order`, or '' when it holds none. Dates written out
 *  ("Jan 5, 2024") and ISO dates read the same in every order. */
export function readDate(cell, order) {
  const s = String(cell ?? '').trim();
  if (s.length > LONGEST_DATE) return '';
  if (/^\d{8}$/.test(s)) return parseDate(`${s.slice(0, 4)}-${s.slice(4, 6)}-${s.slice(6)}`);
  const m = order === 'dmy' && NUMERIC_DATE.exec(s);
  return m ? parseDate(`${m[2]}/${m[1]}/${m[3]}`) : parseDate(s);
}

/** True when a cell holds a date in any order (for finding the date column of a file with no
 *  header). */
export const dateLike = (cell) => readDate(cell, 'mdy') !== '' || readDate(cell, 'dmy') !== '';

// An amount with a decimal comma and, maybe, periods between groups of three digits: 12,50,
// -1.234,56, (20,00), 1.500 (fifteen hundred). Anchored and without nested repeats, so linear.
const EURO_AMOUNT = /^[^\d,.]*\d{1,3}(?:\.\d{3})*(?:,\d+)?[^\d,.]*$|^[^\d,.]*\d+(?:,\d+)?[^\d,.]*$/;

/** True when the amount cells of a file write cents after a comma (12,50) and none after a
 *  point (12.50): a European export, where "1.500" is fifteen hundred and "1,5" one and a half. */
export function decimalComma(cells) {
  let comma = false;
  for (const c of cells) {
    if (/\d\.\d{1,2}(?!\d)/.test(c)) return false;
    if (/\d,\d{1,2}(?!\d)/.test(c)) comma = true;
  }
  return comma;
}

/** The amount in a cell, 0 when it is blank, NaN when it cannot be read (no number, or one whose
 *  separators can be read more than one way). With `comma` the file writes a decimal comma. */
export function readAmount(cell, comma) {
  let s = String(cell ?? '').trim();
  if (comma && EURO_AMOUNT.test(s)) s = s.replaceAll('.', '').replace(',', '.');
  return parseAmt(s);
}

// A cell short enough to be a number and written like one: digits with separators, a sign, "$",
// parentheses. The length cap keeps the test linear on a hostile cell.
const NUMBER_TEXT = /^\(?[-+]?\$?[-+]?\d[\d.,]*\)?-?$/;

/** True when a cell is written as a number (for telling the amount columns of a file with no
 *  header from its text columns). */
export const numberLike = (cell) => {
  const s = String(cell ?? '').replace(/\s+/g, '');
  return s.length <= 30 && NUMBER_TEXT.test(s);
};

const OUT_WORDS = new Set(['dr', 'd', 'debit', 'dbit', 'withdrawal']);
const IN_WORDS = new Set(['cr', 'c', 'credit', 'crdt', 'deposit']);

/** The direction a debit/credit indicator cell gives: -1 for money out ("DR", "Debit", "D"),
 *  1 for money in ("CR", "Credit", "C"), 0 for anything else. */
export function direction(cell) {
  const w = String(cell ?? '').toLowerCase().replace(/[^a-z]/g, '');
  return OUT_WORDS.has(w) ? -1 : IN_WORDS.has(w) ? 1 : 0;
}

const STATUS_WORDS = new Set(['pending', 'posted', 'cleared', 'complete', 'completed', 'booked', 'settled', 'processed']);

/** True when a cell holds a line's status ("Pending", "Posted"). */
export const statusWord = (cell) => STATUS_WORDS.has(String(cell ?? '').trim().toLowerCase());
