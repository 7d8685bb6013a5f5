// CSV text as spreadsheets read it: shared by the report and general-ledger exports.
import { r2 } from '../core/util.js';

// A cell as CSV text: numbers with exactly two decimals and no separators, texts as they are.
// Rounded as the screen rounds first: toFixed alone writes 1.005 (stored a hair below) as 1.00.
function cellText(c) {
  if (typeof c === 'number') return r2(c).toFixed(2);
  return c == null ? '' : String(c);
}

// Quotes a value that would otherwise break the row: a double quote, a comma or a line feed.
const quoted = (s) => (/[",\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s);

/** CSV text of rows of cells: CRLF between rows, no break after the last, no byte-order mark. */
export const toCsv = (rows) => rows.map((r) => (r || []).map((c) => quoted(cellText(c))).join(',')).join('\r\n');
