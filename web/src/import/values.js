// Reading the values of other programs' exports: the comparison form of texts, amounts written in
// the many ways reports write them, and dates. Pure functions of one value.
import { isoOf, r2 } from '../core/books.js';

/** Comparison form: lower case, every run of characters other than a-z, 0-9 and "/" one space,
 *  trimmed. "E-mail" → "e mail", "Account #" → "account". */
export const norm = (x) => String(x ?? '').toLowerCase().replace(/[^a-z0-9/]+/g, ' ').trim();

// The number at the start of an amount once signs, "$", "USD" and white space are gone: digits
// with "," and "." among them, then an exponent.
const LEADING_NUMBER = /^([\d.,]*\d|[.,]\d+)\.?(e\+?\d+)?/i;

// The digits and separators of a number ("1,234.56", "1.234,56", "1 234,56" without its spaces)
// written with a decimal point and no thousands marks, or null when they can be read more than one
// way. US files are the norm, so "1,234" is a thousand and "1.234" one and a bit. A comma is the
// decimal mark when it is the one comma and not followed by exactly three digits ("12,50",
// "1234,5"), or when it follows the periods ("1.234,56"); periods are thousands marks when there
// are several of them in groups of three ("1.234.567"). What fits none ("1,234,56", "1.23.4",
// "1.234,56.7") is unclear.
function plainDigits(s) {
  const commas = s.split(',').length - 1;
  const dots = s.split('.').length - 1;
  if (!commas && dots <= 1) return s;
  const groupsOfThree = (mark) => s.split(mark).slice(1).every((g) => g.length === 3);
  if (commas && dots) {
    const point = s.lastIndexOf(',') > s.lastIndexOf('.') ? ',' : '.';
    if ((point === ',' ? commas : dots) > 1) return null;
    return s.replaceAll(point === ',' ? '.' : ',', '').replace(',', '.');
  }
  if (commas === 1 && s.length - s.indexOf(',') - 1 !== 3) return s.replace(',', '.');
  if (commas) return s.slice(s.lastIndexOf(',') + 1).length === 3 ? s.replaceAll(',', '') : null;
  return groupsOfThree('.') ? s.replaceAll('.', '') : null;
}

// An amount's value, and whether its separators left it unclear (the value is then NaN).
function readAmount(x) {
  const s = String(x ?? '').trim();
  if (!s) return { value: 0, unclear: false };
  const neg = (s.startsWith('(') && s.endsWith(')')) || s.endsWith('-') || s.startsWith('-') || s.startsWith('$-');
  const m = LEADING_NUMBER.exec(s.replace(/usd/gi, '').replace(/[()$\s-]/g, ''));
  if (!m) return { value: NaN, unclear: false };
  const digits = plainDigits(m[1]);
  if (digits === null) return { value: NaN, unclear: true };
  const v = r2(Number(digits + (m[2] ?? '')));
  return { value: neg && v ? -v : v, unclear: false };
}

/** An amount in dollars, rounded to cents: 0 for blank, NaN for text without a number or with one
 *  whose separators can be read more than one way. (1,234.50), 1,234.50-, -1234.5 and $-1,234.50
 *  are negative; "$", white space and "USD" are ignored; anything after the number is too.
 *  "1,234.50", "1.234,50" and "1 234,50" are all 1234.5; "1,234" is 1234 and "1,5" is 1.5. */
export const parseAmt = (x) => readAmount(x).value;

/** True when the text holds a number whose separators can be read more than one way ("1,234,56"),
 *  which no import may guess at. */
export const unclearAmount = (x) => readAmount(x).unclear;

const leapYear = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
// Days in month m (1-12) of year y, for any year: the Date object takes years 0-99 for 1900-1999.
const daysIn = (y, m) => (m === 2 && leapYear(y) ? 29 : MONTH_DAYS[m - 1]);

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

// Days from 1899-12-30, where the 1900 date system counts from, to 1904-01-01, where the 1904
// system of older Mac workbooks counts from.
const DAYS_TO_1904 = 1462;

/** An ISO date (yyyy-mm-dd) read from a value, or "" when none can be read. A date with a month
 *  or day that cannot be (such as 31.12.2024 read month first) gives "" too. A spreadsheet serial
 *  day counts from 1904-01-01 when opts.date1904 is true (the workbook said so), else 1899-12-30. */
export function parseDate(x, { date1904 = false } = {}) {
  const s = String(x ?? '').trim();
  if (!s) return '';
  // A spreadsheet serial day: serials from 20001 to 79999 (1954 to 2119 in the 1900 system).
  if (/^\d{5}(\.\d+)?$/.test(s)) {
    const n = Math.floor(Number(s));
    const days = n + (date1904 ? DAYS_TO_1904 : 0);
    if (n > 20000 && n < 80000) return new Date(Date.UTC(1899, 11, 30) + days * 86400000).toISOString().slice(0, 10);
  }
  let m = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(s);
  if (m) return dateOf(+m[1], +m[2], +m[3]);
  m = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{2,4})/.exec(s);
  if (m) return dateOf(fullYear(+m[3]), +m[1], +m[2]);
  return writtenDate(s);
}
