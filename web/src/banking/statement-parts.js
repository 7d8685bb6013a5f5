// The pieces every statement reader builds its result from (the shape is described in
// statement.js): one line, one account, and the refusals of a date or amount that cannot be read.
import { parseAmt, parseDate } from '../import/values.js';
import { r2 } from '../core/util.js';

/** Text trimmed, with each run of white space one space. */
export const clean = (s) => String(s ?? '').replace(/\s+/g, ' ').trim();

/** The refusal of the date written as `raw` on line `line` (1-based) of the file. */
export const badDate = (raw, line) => new Error(`Line ${line}: the date "${clean(raw)}" cannot be read.`);

/** The amount in a statement's number text ("-20.00", "+5", "-20,00", "1,234.56"), rounded to
 *  cents; throws naming line `line` when the text is no plain number. */
export function amountAt(raw, line) {
  const s = clean(raw);
  const v = /^[+-]?(\d[\d.,]*|[.,]\d+)$/.test(s) ? parseAmt(s.replace(/^\+/, '')) : NaN;
  if (!Number.isFinite(v)) throw new Error(`Line ${line}: the amount "${s}" cannot be read.`);
  return v;
}

/** The ISO date of year, month and day as texts of digits, or '' when there is no such day. */
export const isoDay = (y, m, d) => (y.length === 4 ? parseDate(`${y}-${m}-${d}`) : '');

/** One statement line with its texts cleaned and its amount in cents. */
export const statementLine = ({ date, amount, payee = '', memo = '', fitid = '', check = '' }) => ({
  date, amount: r2(amount), payee: clean(payee), memo: clean(memo), fitid: clean(fitid), check: clean(check),
});

/** One account of a statement, with the defaults filled in: currency USD, the period from the
 *  first and last line dates where the file gives none, and a balance without a date dated at
 *  the end of the period (an opening one at its start). */
export function statementAccount({ bankId, acctId, type, currency, balance = null, opening = null, start, end, lines }) {
  let first = '';
  let last = '';
  for (const { date } of lines) {
    if (!first || date < first) first = date;
    if (date > last) last = date;
  }
  const from = start || first;
  const to = end || last;
  const dated = (bal, date) => bal && { amount: bal.amount, date: bal.date || date };
  return {
    bankId: clean(bankId), acctId: clean(acctId), type, currency: clean(currency).toUpperCase() || 'USD',
    balance: dated(balance, to), opening: dated(opening, from), start: from, end: to, lines,
  };
}
