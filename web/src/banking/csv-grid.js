// A bank's CSV export as a grid of rows that remember their line in the file: the delimiter told
// from the first lines, the cutting left to the importer's delimited-text reader (which keeps to
// the grid caps of limits.js), and each row's first line counted so an unreadable value can be
// pointed out the way the owner sees the file in a text editor.
import { delimRows } from '../import/delim.js';

/** The delimiters a bank export uses, the more telling first when two fit the lines equally. */
const DELIMITERS = ['\t', ';', '|', ','];

// The sniffing reads no further than this many characters and lines of the file's top.
const SNIFF_CHARS = 65536;
const SNIFF_LINES = 40;

// How many times `d` occurs outside double quotes in one line.
function countOutsideQuotes(line, d) {
  let n = 0;
  let quoted = false;
  for (const ch of line) {
    if (ch === '"') quoted = !quoted;
    else if (ch === d && !quoted) n++;
  }
  return n;
}

/** The delimiter of a bank export: the one that cuts the most of its first lines into the same
 *  number of cells. A summary block above the header cuts differently, and a decimal comma in a
 *  semicolon file does not hold steady across header and data, so the steadiest count wins; a tie
 *  goes to the delimiter earlier in DELIMITERS, a text with none of them is comma-separated. */
export function sniffDelimiter(text) {
  const lines = text.slice(0, SNIFF_CHARS).split(/\r\n|\r|\n/).filter((l) => l.trim() !== '').slice(0, SNIFF_LINES);
  let best = ',';
  let bestScore = 0;
  for (const d of DELIMITERS) {
    const seen = new Map();
    for (const l of lines) {
      const n = countOutsideQuotes(l, d);
      if (n) seen.set(n, (seen.get(n) ?? 0) + 1);
    }
    const score = Math.max(0, ...seen.values());
    if (score > bestScore) { best = d; bestScore = score; }
  }
  return best;
}

// Line breaks in text[from, to): LF, CR LF and a lone CR count one each.
function breaksIn(text, from, to) {
  let n = 0;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    if (c === 10 || (c === 13 && text.charCodeAt(i + 1) !== 10)) n++;
  }
  return n;
}

/** The rows of `text` cut at `d`, blank ones left out, each as { cells, line } with `line` the
 *  1-based line of the file the row starts on. The reader reports the share of the text read after
 *  every row (blank ones too), which tells where each row ends and so where the next begins. */
export function gridOf(text, d) {
  const out = [];
  const rows = [];
  const steps = delimRows(text, d, out, 1);
  let start = 0;
  let line = 1;
  for (;;) {
    const step = steps.next();
    const end = step.done ? text.length : Math.round(step.value * text.length);
    if (out.length > rows.length) rows.push({ cells: out[out.length - 1], line });
    if (step.done) return rows;
    line += breaksIn(text, start, end);
    start = end;
  }
}
