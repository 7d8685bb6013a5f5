// Comma- and tab-separated text into a grid: a list of rows, each a list of text cells, with the
// rows that are blank throughout left out. Cells are never trimmed or converted.
//
// One pass over the text. Outside quotes, a double quote that opens a field turns quoting on, the
// delimiter ends the field, and LF, CR LF or a lone CR end the row; a double quote anywhere else
// in a field is an ordinary character. Inside quotes everything is kept except that two double
// quotes give one and a single one ends the quoting; what follows the closing quote up to the next
// delimiter or line end still belongs to the field. A quote never closed runs to the end.

import { capCounter } from './limits.js';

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
 *  every `step` rows. Throws the refusal of limits.js when the text holds more than a file may. */
export function* delimRows(text, d, out, step = 2000) {
  const D = d.charCodeAt(0);
  const n = text.length;
  const count = capCounter();
  let row = [];
  let field = '';
  let i = 0;
  let rowsSincePause = 0;
  const endField = () => {
    count.cell();
    if (count.keeps(row.length, field)) row.push(field);
    field = '';
  };
  const endRow = () => {
    endField();
    count.row();
    if (!blankRow(row)) out.push(row);
    row = [];
  };
  while (i < n) {
    const c = text.charCodeAt(i);
    if (c === QUOTE && field === '') {
      // A quoted field, up to its closing quote (the first one not doubled): cut at its doubled
      // quotes and joined once with single ones, never grown a piece at a time.
      let q = text.indexOf('"', i + 1);
      let doubled = false;
      while (q >= 0 && text.charCodeAt(q + 1) === QUOTE) { doubled = true; q = text.indexOf('"', q + 2); }
      const end = q < 0 ? n : q;
      field = doubled ? text.slice(i + 1, end).split('""').join('"') : text.slice(i + 1, end);
      i = end + 1;
      continue;
    }
    if (c === D) { endField(); i++; continue; }
    if (c === LF || c === CR) {
      endRow();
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
  if (field !== '' || row.length) endRow();
  return out;
}

/** The grid of `text` cut at the one-character delimiter `d` (comma or tab). */
export function parseDelim(text, d) {
  const rows = [];
  const steps = delimRows(text, d, rows, Infinity);
  while (!steps.next().done);
  return rows;
}
