// The first screen of a large book, kept beside it. Reading and building a five-year book takes
// seconds; the dashboard needs little of it: the small lists, the invoices still owed, and the
// journal only as per-day totals. The page keeps that much with the host once its saves are done
// (the host hands it back only while books.json is still the file it was made for), and at the
// next start draws the dashboard from it while the whole books arrive. Nothing is changed or saved
// until they have (`opening` in books.js).
import { FIRST_SCREEN } from './books.js';
import { dayTotals } from './ledger-index.js';
import { shapeProblems } from './shape.js';

const VERSION = 1;

// Records looked at between pauses: working out what 25,000 invoices still owe takes a quarter
// of a second when nothing is known of them yet.
const SLICE = 1000;

/** The first screen of `doc` as JSON text: every value beside the lists, each list as much of it
 *  as the first screen reads (`FIRST_SCREEN`), and the journal's per-day totals. Awaits pause()
 *  after every slice of records and every value written out, so a large book never holds the
 *  page for long: the text is put together from its pieces, as JSON.stringify of the whole would
 *  write it. */
export async function firstScreenText(doc, pause = async () => {}) {
  const parts = [];
  for (const k of Object.keys(doc)) {
    const v = doc[k];
    const keep = Array.isArray(v) && FIRST_SCREEN[k];
    let kept = v;
    if (keep) {
      kept = [];
      for (let i = 0; i < v.length; i += SLICE) {
        for (const rec of keep(v.slice(i, i + SLICE))) kept.push(rec);
        await pause();
      }
    }
    const text = JSON.stringify(kept);
    if (text !== undefined) parts.push(`${JSON.stringify(k)}:${text}`);
    await pause();
  }
  const days = dayTotals(doc.journal ?? []);
  await pause();
  return `{"v":${VERSION},"books":{${parts.join(',')}},"days":${JSON.stringify(days)}}`;
}

const isCount = (n) => Number.isInteger(n) && n >= 0;

// Whether `row` is one day as dayTotals gives it.
function isDay(row) {
  if (!Array.isArray(row) || row.length < 2 || (row.length - 2) % 3 || typeof row[0] !== 'string' || !isCount(row[1])) {
    return false;
  }
  for (let i = 2; i < row.length; i += 3) {
    if (typeof row[i] !== 'string' || !Number.isFinite(row[i + 1]) || !isCount(row[i + 2])) return false;
  }
  return true;
}

/** The first screen in `text` as { books, days }, or null when it is not one this page wrote:
 *  then the page simply waits for the whole books. */
export function readFirstScreen(text) {
  let s;
  try {
    s = JSON.parse(text);
  } catch {
    return null;
  }
  if (!s || s.v !== VERSION || !s.books || typeof s.books !== 'object' || Array.isArray(s.books)) return null;
  if (!s.books.setup || !Array.isArray(s.days) || !s.days.every(isDay)) return null;
  if (shapeProblems(s.books).length) return null;
  return { books: s.books, days: s.days };
}
