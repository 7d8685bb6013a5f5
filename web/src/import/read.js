// Picking the reader for a file the user chose or dropped, by the ending of its name:
//   .xlsx → the workbook reader, a grid;   .xls → refused with advice;
//   .iif  → the interchange tables;        anything else → delimited text, a grid, with tab as the
//   delimiter when the first line holds more tabs than commas, else comma.
// Text is decoded by decodeText (UTF-8, UTF-16 with a byte-order mark, else Windows-1252).
// Nothing here touches the books; a failure is an Error whose message is meant for the user.
import { decodeText } from './text.js';
import { delimRows, sniffDelim } from './delim.js';
import { iifTables } from './iif.js';
import { readXLSX } from './xlsx.js';
import { pauser } from './pause.js';

export const OLD_XLS = 'Old .xls files cannot be read. In Excel, choose File › Save As › Excel Workbook (.xlsx) or CSV, then try again.';

/** Reads `file` ({ name, arrayBuffer() }, such as a File). Gives { rows } (a grid; from a
 *  workbook with date1904 too) or { iif } (tables). onProgress, when given, hears the share of the work done, from 0 to 1. */
export async function readImportFile(file, onProgress) {
  const name = String(file.name || '').toLowerCase();
  if (name.endsWith('.xls')) throw new Error(OLD_XLS);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (name.endsWith('.xlsx')) return readXLSX(bytes, onProgress);
  const text = decodeText(bytes);
  if (name.endsWith('.iif')) return { iif: iifTables(text) };
  const rows = [];
  const pause = pauser();
  for (const share of delimRows(text, sniffDelim(text), rows)) {
    if (pause.due()) {
      onProgress?.(share);
      await pause.now();
    }
  }
  onProgress?.(1);
  return { rows };
}
