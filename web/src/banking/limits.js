// How much of a statement file the readers take in. A file is untrusted: a few bytes of markup can
// nest a million levels deep, and one giant line or row count can hold the page for minutes. The
// caps sit far above what a bank sends for years of a busy account, and each refusal says so.

export const MAX_BYTES = 50 * 1024 * 1024;
/** Lines a line-based statement (QIF, CSV) may have. */
export const MAX_LINES = 200000;
/** Characters one line of a line-based statement may have. */
export const MAX_LINE_LENGTH = 1000000;
/** Transactions one file may hold, over all its accounts. */
export const MAX_TRANSACTIONS = 100000;
/** How deep the tags of an OFX or CAMT file may nest. */
export const MAX_DEPTH = 64;

/** The formats the statement readers know, as the owner's bank names them. */
export const FORMATS = 'OFX, QFX, QBO, CAMT.053, QIF or CSV';

export const TOO_BIG = 'This file is larger than 50 MB, too large for a bank statement. ' +
  'Download a shorter date range from your bank.';

const fmt = (n) => n.toLocaleString('en-US');
const tooMuch = (what) => `This file is too large or complex to be a bank statement: ${what}. ` +
  'Check that it is the right file, or download a shorter date range from your bank.';

export const TOO_MANY_LINES = tooMuch(`it has more than ${fmt(MAX_LINES)} lines`);
export const LINE_TOO_LONG = tooMuch(`it has a line longer than ${fmt(MAX_LINE_LENGTH)} characters`);
export const TOO_MANY_TRANSACTIONS = tooMuch(`it holds more than ${fmt(MAX_TRANSACTIONS)} transactions`);
export const TOO_DEEP = tooMuch(`its tags are nested more than ${MAX_DEPTH} levels deep`);
