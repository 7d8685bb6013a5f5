// Reading the values of other programs' exports: the comparison form of texts, amounts written in
// the many ways reports write them, and dates. Pure functions of one value.
import { isoOf, r2 } from '../core/books.js';

/** Comparison form: lower case, every run of characters other than a-z, 0-9 and "/" one space,
 *  trimmed. "E-mail" → "e mail", "Account #" → "account". */
export const norm = (x) => String(x ?? '').toLowerCase().replace(/[^a-z0-9/]+/g, ' ').trim();

const LEADING_NUMBER = /^(?:\d+\.?\d*|\.\d+)(?:e\+?\d+)?/i;

/** An amount in dollars, rounded to cents: 0 for blank, NaN for text without a number.
 *  (1,234.50), 1,234.50-, -1234.5 and $-1,234.50 are negative; "$", ",", white space and "USD"
 *  are ignored; anything after the number is too. */
export function parseAmt(x) {
  const s = String(x ?? '').trim();
  if (!s) return 0;
  const neg = (s.startsWith('(') && s.endsWith(')')) || s.endsWith('-') || s.startsWith('-') || s.startsWith('$-');
  const m = LEADING_NUMBER.exec(s.replace(/usd/gi, '').replace(/[()$,\s-]/g, ''));
  if (!m) return NaN;
  const v = r2(Number(m[0]));
  return neg && v ? -v : v;
}

const daysIn = (y, m) => new Date(Date.UTC(y, m, 0)).getUTCDate();

// An ISO date of year, month and day, or "" when the month or the day cannot be.
function dateOf(y, m, d) {
  return m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m) ? isoOf(y, m, d) : '';
}

// A two-digit year: 00-69 are 2000-2069, 70-99 are 1970-1999.
const fullYear = (y) => (y < 100 ? y + (y < 70 ? 2000 : 1900) : y);

const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
const WEEKDAYS = /^(mon|tue|wed|thu|fri|sat|sun)/;

// Month number of a word such as "Jan", "January" or "Sept.", or 0.
function monthOf(word) {
  const w = word.toLowerCase();
  if (w.length < 3 || WEEKDAYS.test(w)) return 0;
  const i = MONTHS.indexOf(w.slice(0, 3));
  return i >= 0 && ('january february march april may june july august september october november december'
    .split(' ')[i].startsWith(w) || w === 'sept') ? i + 1 : 0;
}

// Written-out dates, read as the calendar day they name with no clock or time zone involved:
// "Jan 5, 2024", "January 5 2024", "5 January 2024", "5-Jan-24", "Friday, January 5, 2024",
// "2024/01/05", "2024.1.5". A time of day after the date is ignored.
function writtenDate(s) {
  const ymd = /^(\d{4})[/.](\d{1,2})[/.](\d{1,2})(?!\d)/.exec(s);
  if (ymd) return dateOf(+ymd[1], +ymd[2], +ymd[3]);
  const bare = s.replace(/\b\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?(\s*[ap]\.?m\.?)?/gi, ' ');
  const words = bare.match(/[a-z]+/gi) || [];
  const nums = bare.match(/\d+/g) || [];
  let month = 0;
  for (const w of words) {
    const m = monthOf(w);
    if (m) { if (month) return ''; month = m; continue; }
    if (!WEEKDAYS.test(w.toLowerCase()) && !/^(st|nd|rd|th|of|at)$/i.test(w)) return '';
  }
  if (!month || nums.length !== 2) return '';
  const [a, b] = nums;
  if (a.length <= 2 && (b.length === 4 || b.length === 2)) return dateOf(fullYear(+b), month, +a);
  if (a.length === 4 && b.length <= 2) return dateOf(+a, month, +b);
  return '';
}

/** An ISO date (yyyy-mm-dd) read from a value, or "" when none can be read. A date with a month
 *  or day that cannot be (such as 31.12.2024 read month first) gives "" too. */
export function parseDate(x) {
  const s = String(x ?? '').trim();
  if (!s) return '';
  // A spreadsheet serial day (1954-10-04 to 2119-01-10), counted from 1899-12-30.
  if (/^\d{5}(\.\d+)?$/.test(s)) {
    const n = Math.floor(Number(s));
    if (n > 20000 && n < 80000) return new Date(Date.UTC(1899, 11, 30) + n * 86400000).toISOString().slice(0, 10);
  }
  let m = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(s);
  if (m) return dateOf(+m[1], +m[2], +m[3]);
  m = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{2,4})/.exec(s);
  if (m) return dateOf(fullYear(+m[3]), +m[1], +m[2]);
  return writtenDate(s);
}
