// The words of statement lines as matching compares them: the comparison form of a payee (the
// bank's wrapping of card numbers, dates and "POS PURCHASE" taken off), how alike two payees are,
// whether a line names a document, and the check number a line carries.

// Dates and times banks write into descriptions: 03/14, 3/14/24, 03/14/2024, 14:05, 14:05:59.
const DATES = /\b\d{1,2}[/:]\d{1,2}(?:[/:]\d{2,4})?\b/g;
// Card, reference and terminal numbers: any run of four digits or more.
const LONG_NUMBERS = /\d{4,}/g;
const NOT_WORD = /[^\p{L}\p{N}]+/u;
// What is left of a masked card number ("XXXXXXXXXXXX1234") once its digits are gone.
const MASK = /^x{2,}$/;
// Words banks put before the merchant's name, taken off the start one after another.
const PREFIXES = [
  'debit card', 'check card', 'checkcard', 'card purchase', 'pos', 'ach', 'purchase', 'authorized on', 'recurring',
  'debit',
].map((p) => p.split(' '));
// Descriptions longer than this say nothing more that matching could use.
const LONGEST = 500;

const prefixAt = (words) =>
  PREFIXES.find((p) => p.length < words.length && p.every((w, i) => words[i] === w))?.length || 0;

/** The comparison form of a payee: lower case, without dates, runs of 4+ digits, masked card
 *  numbers, punctuation and the bank's leading words ("POS", "ACH", "DEBIT CARD PURCHASE" ...),
 *  single spaces. "POS PURCHASE SHELL OIL 57444 03/14" → "shell oil". A description that is only
 *  such words keeps its last one. */
export function cleanPayee(text) {
  let words = String(text ?? '').slice(0, LONGEST).toLowerCase()
    .replace(/['’]/g, '')
    .replace(DATES, ' ')
    .replace(LONG_NUMBERS, ' ')
    .split(NOT_WORD)
    .filter((w) => w && !MASK.test(w));
  for (let n = prefixAt(words); n; n = prefixAt(words)) words = words.slice(n);
  return words.join(' ');
}

/** Lower case with white space runs as one space, trimmed: how the owner's rule texts compare. */
export const spaced = (text) => String(text ?? '').toLowerCase().replace(/\s+/g, ' ').trim();

/** The words of a cleaned payee that say something (three letters or more). */
export const wordsOf = (clean) => clean.split(' ').filter((w) => w.length > 2);

/** How alike two lists of words are, 0 to 1: the share of the shorter list found in the other. */
export function likeness(a, b) {
  if (!a.length || !b.length) return 0;
  const [few, many] = a.length <= b.length ? [a, b] : [b, a];
  const set = new Set(many);
  return few.filter((w) => set.has(w)).length / few.length;
}

const isAlnum = (c) => /[\p{L}\p{N}]/u.test(c ?? '');

/** True when `text` names the document number `num` as a word of its own ("INV-1041" in
 *  "PAYMENT INV-1041 THANK YOU", any case), or names the digits of its number, four or more
 *  ("1041" of "INV-1041" in "INVOICE 1041"). Numbers shorter than three characters name nothing. */
export function mentions(text, num) {
  const t = String(text ?? '').toLowerCase();
  const wanted = [String(num ?? '').toLowerCase().trim()];
  const digits = /\d{4,}/.exec(wanted[0]);
  if (digits && digits[0] !== wanted[0]) wanted.push(digits[0]);
  return wanted.some((w) => {
    if (w.length < 3) return false;
    for (let at = t.indexOf(w); at >= 0; at = t.indexOf(w, at + 1)) {
      if (!isAlnum(t[at - 1]) && !isAlnum(t[at + w.length])) return true;
    }
    return false;
  });
}

/** The digits of a check or reference number without leading zeros: "No. 001042" → "1042". */
export const digitsOf = (ref) => String(ref ?? '').replace(/\D+/g, '').replace(/^0+/, '');

const CHECK_IN_TEXT = /\b(?:check|chk|ck)(?:\s*(?:no\.?|#))?\s*(\d{1,10})\b/i;

/** The line's check number as digits: its own, else one its payee or memo names ("CHECK 1042"). */
export function checkNumber(line) {
  const own = digitsOf(line.check);
  if (own) return own;
  const m = CHECK_IN_TEXT.exec(`${String(line.payee ?? '').slice(0, LONGEST)} ${String(line.memo ?? '').slice(0, LONGEST)}`);
  return m ? digitsOf(m[1]) : '';
}

/** Who a new record from the line is made out to: its payee, else its memo. */
export const lineName = (line) => String(line.payee || line.memo || '');
