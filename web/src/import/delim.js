// Comma- and tab-separated text into a grid: a list of rows, each a list of text cells, with the
// rows that are blank throughout left out. Cells are never trimmed or converted.
//
// One pass over the text. Outside quotes, a double quote that opens a field turns quoting on, the
// delimiter ends the field, and LF, CR LF or a lone CR end the row; a double quote anywhere else
// in a field is an ordinary character. Inside quotes everything is kept except that two double
// quotes give one and a single one ends the quoting; what follows the closing quote up to the next
// delimiter or line end still belongs to the field. A quote never closed runs to the end.

const QUOTE = 34;
const LF = 10;
const CR = 13;

/** True when no cell of the row holds anything but white space. */
export const blankRow = (row) => row.every((c) => c === '' || c.trim() === '');

/** The delimiter of a text: tab when its first line has more tabs than commas, else comma. */
export function sniffDelim(text) {
  let end = text.indexOf('\n');
  if (end < 0) end = text.length;
  let tabs = 0;
  let commas = 0;
  for (let i = 0; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === 9) tabs++;
    else if (c === 44) commas++;
  }
  return tabs > commas ? '\t' : ',';
}

/** The rows of `text` cut at delimiter `d`, gathered into `out`. A generator so that a caller
 *  reading a large file can pause between steps: it yields the share of the text read so far,
 *  every `step` rows. */
export function* delimRows(text, d, out, step = 2000) {
  const D = d.charCodeAt(0);
  const n = text.length;
  let row = [];
  let field = '';
  let quoted = false;
  let i = 0;
  let rowsSincePause = 0;
  while (i < n) {
    if (quoted) {
      const q = text.indexOf('"', i);
      if (q < 0) { field += text.slice(i); i = n; break; }
      field += text.slice(i, q);
      if (text.charCodeAt(q + 1) === QUOTE) { field += '"'; i = q + 2; } else { quoted = false; i = q + 1; }
      continue;
    }
    const c = text.charCodeAt(i);
    if (c === QUOTE && field === '') { quoted = true; i++; continue; }
    if (c === D) { row.push(field); field = ''; i++; continue; }
    if (c === LF || c === CR) {
      row.push(field);
      field = '';
      if (!blankRow(row)) out.push(row);
      row = [];
      i += c === CR && text.charCodeAt(i + 1) === LF ? 2 : 1;
      if (++rowsSincePause === step) { rowsSincePause = 0; yield i / n; }
      continue;
    }
    // A run of ordinary characters, taken in one piece: a quote inside it is ordinary too.
    let j = i + 1;
    while (j < n) {
      const k = text.charCodeAt(j);
      if (k === D || k === LF || k === CR) break;
      j++;
    }
    field = field === '' ? text.slice(i, j) : field + text.slice(i, j);
    i = j;
  }
  if (field !== '' || row.length) {
    row.push(field);
    if (!blankRow(row)) out.push(row);
  }
  return out;
}

/** The grid of `text` cut at the one-character delimiter `d` (comma or tab). */
export function parseDelim(text, d) {
  const rows = [];
  const steps = delimRows(text, d, rows, Infinity);
  while (!steps.next().done);
  return rows;
}
