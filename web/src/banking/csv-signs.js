// Whether a bank CSV is a card export that writes charges as positive numbers. Card issuers do:
// a charge is positive and a payment negative, the other way round from the account holder's side
// the books take. The guess is kept simple and deterministic; the caller checks the file against
// its own balances and offers to turn the signs over when the guess was wrong.
import { readAmount } from './csv-values.js';

// A line paying a card off: "PAYMENT THANK YOU", "AUTOPAY PAYMENT", "PAYMENT RECEIVED".
const PAYMENT = /\b(?:payment|autopay|auto pay|pymt|thank you)\b/i;

const REASONS = {
  card: 'it has a card column and most of its amounts are positive.',
  payments: 'most of its amounts are positive and its negative ones are payments.',
};

/** The owner's explanation of amounts read with their signs turned over, for the reason
 *  `signsOf` gave. */
export const invertedWarning = (reason) =>
  `This file was read as a card export, which writes charges as positive numbers, so its signs were turned over: ${REASONS[reason]}`;

/** How to read the signs of `rows` (data rows of a grid) laid out as profile `p`: { invert, card,
 *  reason }. A file whose header names a card column is a card export. One signed amount column
 *  is turned over when most of its amounts are positive and either the file is a card export or
 *  at least half its negative lines, and none of its positive ones, are payments. Debit and
 *  credit columns, or a debit/credit indicator, already say the direction. */
export function signsOf(rows, p, cardColumn, comma) {
  const keep = { invert: false, card: cardColumn, reason: '' };
  if (p.amount < 0 || p.dc >= 0) return keep;
  let positive = 0;
  let negative = 0;
  let paymentsOut = 0;
  let paymentsIn = 0;
  for (const row of rows) {
    const v = readAmount(row[p.amount], comma);
    const payment = PAYMENT.test(row[p.desc] ?? '');
    if (v > 0) { positive++; if (payment) paymentsIn++; }
    if (v < 0) { negative++; if (payment) paymentsOut++; }
  }
  if (positive <= negative) return keep;
  if (cardColumn) return { invert: true, card: true, reason: 'card' };
  if (negative && paymentsOut * 2 >= negative && !paymentsIn) return { invert: true, card: true, reason: 'payments' };
  return keep;
}
