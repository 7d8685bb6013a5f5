// Backup files of the whole books: the name a download gets, which files a restore takes, and
// putting a restored document in place.
import { setDb, upgrade } from '../core/books.js';
import { shapeProblems } from '../core/shape.js';

/** "tillwright-backup-2025-03-04.json": the product name in lower case with every run of
 *  characters other than a-z and 0-9 turned into "-", then "-backup-" and the day. */
export const backupFileName = (appName, day) =>
  `${String(appName).toLowerCase().replace(/[^a-z0-9]+/g, '-')}-backup-${day}.json`;

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

/** The books document a backup file's text holds, or null when the text is not JSON or the
 *  document lacks its accounts, journal or company (a file of some other program). */
export function backupFromText(text) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  const ok = isObject(doc) && Array.isArray(doc.accounts) && Array.isArray(doc.journal) && isObject(doc.company);
  return ok ? doc : null;
}

/** What keeps a backup's document from being restored, as sentences naming list, record and
 *  field (see shape.js); empty when it can be restored. */
export const backupProblems = (doc) => shapeProblems(upgrade(doc));

/** Makes a backup's document the books, upgraded as on load (lists a file predates become empty). */
export function restoreBooks(doc) {
  setDb(upgrade(doc));
}
