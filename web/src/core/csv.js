// CSV text as spreadsheets read it: shared by every export (reports, ledger, history, statements).
import { r2 } from './util.js';

// The first characters with which a spreadsheet reads a cell as a formula, or drops to reach one.
const FORMULA_START = /^[=+\-@\t\r]/;

// A cell as CSV text: numbers with exactly two decimals and no separators, texts as they are, but
// a text that a spreadsheet would run as a formula (a customer named =HYPERLINK(...)) is led by an
// apostrophe, which makes it plain text there. Numbers are never texts here, so a negative amount
// stays a number. Rounded as the screen rounds first: toFixed alone writes 1.005 (stored a hair
// below) as 1.00.
function cellText(c) {
  if (typeof c === 'number') return r2(c).toFixed(2);
  const s = c == null ? '' : String(c);
  return FORMULA_START.test(s) ? `'${s}` : s;
}

// Quotes a value that would otherwise break the row: a double quote, a comma or a line break.
const quoted = (s) => (/[",\r\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s);

/** CSV text of rows of cells: CRLF between rows, no break after the last, no byte-order mark. */
export const toCsv = (rows) => rows.map((r) => (r || []).map((c) => quoted(cellText(c))).join(',')).join('\r\n');
