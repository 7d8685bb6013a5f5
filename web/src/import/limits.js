// How much of a file the readers take in. A file is untrusted: a few bytes can name a cell millions
// of columns to the right, or a packed workbook can unfold into millions of rows, and building such
// a grid (then a drop-down per column) would take the page down. The caps sit far above any list
// or report a small business brings over from another program, and a reader stops at the first
// cell past one of them, before the grid or any drop-down grows.

/** Columns a file may use; a cell holding something further right refuses the file. */
export const MAX_COLS = 1000;
/** Rows a file may hold, blank ones included. */
export const MAX_ROWS = 200000;
/** Cells a file may hold, empty ones included. */
export const MAX_CELLS = 5000000;

const fmt = (n) => n.toLocaleString('en-US');
const tooMuch = (what) => `This file cannot be imported: it holds more than ${what}, far more than a list or report ` +
  'from another program holds. Check that it is the right file, or split it into smaller files, then try again.';

export const TOO_WIDE = tooMuch(`${fmt(MAX_COLS)} columns`);
export const TOO_LONG = tooMuch(`${fmt(MAX_ROWS)} rows`);
export const TOO_MANY_CELLS = tooMuch(`${fmt(MAX_CELLS)} cells`);

/** A reader's running count of rows and cells; each step throws the refusal once a cap is passed. */
export function capCounter() {
  let rows = 0;
  let cells = 0;
  return {
    row() { if (++rows > MAX_ROWS) throw new Error(TOO_LONG); },
    cell() { if (++cells > MAX_CELLS) throw new Error(TOO_MANY_CELLS); },
    /** Whether a cell at column `col` (from 0) holding `value` is kept: past the last column an
     *  empty cell is dropped, and one holding something refuses the file. */
    keeps(col, value) {
      if (col < MAX_COLS) return true;
      if (value.trim() !== '') throw new Error(TOO_WIDE);
      return false;
    },
  };
}
