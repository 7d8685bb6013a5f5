// Reading a bank or card statement file, whatever its format. The format is told from the content,
// never from the file's name (banks name .qfx and .qbo files as they like, and owners rename):
//   1. a file over 50 MB, or one that is not text (a PDF, an Excel workbook, other binary), is refused;
//   2. the bytes become text by decodeText: UTF-8 where valid, else Windows-1252, which also reads
//      the CHARSET:1252, 8859-1 and NONE of OFX headers and the encodings XML files declare;
//   3. OFX (also QFX, QBO), then ISO 20022 (CAMT.053; other messages refused), then QIF, and any
//      other text is handed to the CSV reader, which refuses what has no rows;
//   4. files too large or complex for a statement are refused (see limits.js).
//
// The result, whatever the format:
// { format: 'ofx' | 'ofx-xml' | 'camt053' | 'csv' | 'qif',
//   accounts: [{ bankId, acctId, type, currency, balance, opening, start, end, lines }],
//   warnings: [text for the owner], profile? (the CSV reader's) }
//   - bankId, acctId: texts, '' when the file has none; currency 'USD' unless the file says;
//     type 'checking' | 'savings' | 'moneymrkt' | 'creditline' | 'card' | 'bank' (kind unknown);
//   - balance: the closing (ledger) balance { amount, date } or null; opening likewise;
//   - start, end: the statement period, the file's own or else its first and last line dates;
//   - lines in file order: { date 'yyyy-mm-dd' as the bank wrote it, amount in dollars (positive
//     money in, negative money out), payee, memo, fitid, check } with cleaned texts.
// A file that cannot be read throws an Error whose message is for the owner; a date or amount that
// cannot be read names its line in the file.
import { decodeText } from '../import/text.js';
import { readCsvStatement } from './bank-csv.js';
import { looksLikeOfx, readOfx } from './ofx.js';
import { iso20022Message, readCamt } from './camt.js';
import { looksLikeQif, readQif } from './qif.js';
import {
  FORMATS, LINE_TOO_LONG, MAX_BYTES, MAX_LINES, MAX_LINE_LENGTH, MAX_TRANSACTIONS, TOO_BIG,
  TOO_MANY_LINES, TOO_MANY_TRANSACTIONS,
} from './limits.js';

const READ = `Statements are read from ${FORMATS} files, which your bank's website offers for download.`;

// Refuses bytes that are no text: a PDF, a workbook or other zipped file, or anything with NUL
// bytes near its start (except UTF-16 text, which has them and says so by its byte-order mark).
function refuseBinary(b, fileName) {
  const starts = (...sig) => sig.every((x, i) => b[i] === x);
  const name = fileName ? `"${fileName}"` : 'This file';
  if (starts(0x25, 0x50, 0x44, 0x46)) {
    throw new Error(`${name} is a PDF file. PDF statements cannot be read: they are made for printing. ` +
      'On your bank\'s website, download the statement as OFX, QFX or CSV instead.');
  }
  if (starts(0x50, 0x4b, 0x03, 0x04) || starts(0xd0, 0xcf, 0x11, 0xe0)) {
    throw new Error(`${name} is an Excel workbook (or another packed file), not a bank statement. ${READ} ` +
      'If your statement is in a workbook, open it in Excel, save it as CSV (File › Save As), and choose that file.');
  }
  const utf16 = starts(0xff, 0xfe) || starts(0xfe, 0xff);
  if (!utf16 && b.subarray(0, 4096).includes(0)) throw new Error(`${name} is not a bank statement: it is not text. ${READ}`);
}

// Refuses text with more lines, or a longer line, than a line-based statement has.
function checkLines(text) {
  let lines = 0;
  let from = 0;
  for (const m of text.matchAll(/\r\n?|\n/g)) {
    if (m.index - from > MAX_LINE_LENGTH) throw new Error(LINE_TOO_LONG);
    if (++lines > MAX_LINES) throw new Error(TOO_MANY_LINES);
    from = m.index + m[0].length;
  }
  if (text.length - from > MAX_LINE_LENGTH) throw new Error(LINE_TOO_LONG);
  if (text.length > from && lines === MAX_LINES) throw new Error(TOO_MANY_LINES);
}

function readText(text, fileName, profile) {
  if (looksLikeOfx(text)) return readOfx(text);
  if (iso20022Message(text)) return readCamt(text);
  if (/^\s*</.test(text)) {
    throw new Error(`${fileName ? `"${fileName}"` : 'This file'} holds XML or a web page, not a bank statement. ${READ}`);
  }
  checkLines(text);
  if (looksLikeQif(text)) return readQif(text);
  return { format: 'csv', ...readCsvStatement(text, profile) };
}

/** The statement in a file's bytes (Uint8Array, ArrayBuffer, or text already decoded), in the shape
 *  above. fileName only names the file in messages; profile is the CSV layout to read a CSV file with. */
export function readStatement(bytes, fileName, profile) {
  const b = typeof bytes === 'string' ? new TextEncoder().encode(bytes)
    : bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (b.length > MAX_BYTES) throw new Error(TOO_BIG);
  refuseBinary(b, fileName);
  const result = readText(decodeText(b), fileName, profile);
  const count = result.accounts.reduce((n, a) => n + a.lines.length, 0);
  if (count > MAX_TRANSACTIONS) throw new Error(TOO_MANY_TRANSACTIONS);
  return result;
}
