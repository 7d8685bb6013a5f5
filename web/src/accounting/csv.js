// CSV text as spreadsheets read it: shared by the report and general-ledger exports.

// A cell as CSV text: numbers with exactly two decimals and no separators, texts as they are.
function cellText(c) {
  if (typeof c === 'number') return c.toFixed(2);
  return c == null ? '' : String(c);
}

// Quotes a value that would otherwise break the row: a double quote, a comma or a line feed.
const quoted = (s) => (/[",\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s);

/** CSV text of rows of cells: CRLF between rows, no break after the last, no byte-order mark. */
export const toCsv = (rows) => rows.map((r) => (r || []).map((c) => quoted(cellText(c))).join(',')).join('\r\n');
