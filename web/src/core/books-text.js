// The books as JSON text for saving, and books built back from the pieces of their text read at
// start. Saving has two forms:
// - `booksText`: the whole text at once, for small books, the browser's copy and the last write
//   while the page closes;
// - `savePlan`: for a large book, what changed since the last save and where everything else
//   stands. Each list is cut into runs of records ("chunks"); a chunk keeps its place while the
//   same records stand in the same order, and its text stays with the uploader (uploader.js),
//   which joins the pieces into the request. Records in the books are sealed and replaced rather
//   than edited (books.js), so a chunk whose records are the same objects has the same text.
//   A save then costs what the change costs: one pass comparing record identities, and the text
//   of the few chunks that changed.
// Both forms are pure ASCII: characters beyond it are written as \u escapes, which JSON readers
// take as the same characters, and which let the browser read the file back on its fast path.
import { asciiJSON, seal } from './books.js';

/** JSON.stringify(doc), in ASCII. */
export const booksText = (doc) => asciiJSON(JSON.stringify(doc));

/** Books built from the pieces the uploader reads (uploader.js, the store's `read`): { doc, take },
 *  where take(pieces) adds each piece to doc in order; doc then equals JSON.parse of the bytes.
 *  arrived(key, list, recs) is told of the records added to each list. */
export function piecedBooks(arrived = () => {}) {
  const doc = {};
  let list = null;
  const take = (pieces) => {
    for (const [kind, key, text] of pieces) {
      if (kind === 'recs') {
        const recs = JSON.parse(text);
        for (const rec of recs) list.push(rec);
        arrived(key, list, recs);
      } else {
        // Defined rather than assigned, so any key (even "__proto__") is a plain member, as
        // JSON.parse makes it, and a key that comes again keeps its first place with its last value.
        const v = kind === 'list' ? (list = []) : JSON.parse(text);
        Object.defineProperty(doc, key, { value: v, writable: true, enumerable: true, configurable: true });
      }
    }
  };
  return { doc, take };
}

// Records per chunk: small enough that a changed chunk is quick to write (about 150 KB of
// invoices), large enough that a five-year book has a few hundred chunks.
const CHUNK = 256;

let lastId = 0;
// List key → its chunks in order: { id, recs } with recs the records the chunk's text was made from.
let tables = new Map();

/** Starts the chunk tables from books just read: each list cut into runs of CHUNK records whose
 *  text is a stretch of what was read. Gives the runs as [id, list key, first index, end index],
 *  for the uploader to find in the bytes it keeps. */
export function baseChunks(doc) {
  tables = new Map();
  const out = [];
  for (const k of Object.keys(doc)) {
    const list = doc[k];
    if (!Array.isArray(list)) continue;
    const chunks = [];
    for (let i = 0; i < list.length; i += CHUNK) {
      const id = ++lastId;
      const end = Math.min(i + CHUNK, list.length);
      chunks.push({ id, recs: list.slice(i, end) });
      out.push([id, k, i, end]);
    }
    tables.set(k, chunks);
  }
  return out;
}

/** Forgets every chunk: the next plan writes the whole book afresh (after the uploader lost its
 *  pieces, or when the books are replaced). */
export function dropChunks() {
  tables = new Map();
}

// Whether chunk c's records stand in `list` from position p on.
function standsAt(c, list, p) {
  const r = c.recs;
  if (p + r.length > list.length) return false;
  for (let i = 0; i < r.length; i++) if (list[p + i] !== r[i]) return false;
  return true;
}

// A new chunk of records, sealed so its text can never fall behind them.
function freshChunk(recs, add) {
  for (const r of recs) seal(r);
  const id = ++lastId;
  add.push([id, asciiJSON(JSON.stringify(recs).slice(1, -1))]);
  return { id, recs };
}

// The chunks of `list` now, reusing those whose records still stand in order. Records that no
// kept chunk covers are written in new chunks of at most CHUNK; a short chunk just before them
// is written again with them, so appending one record at a time does not leave a trail of tiny
// chunks behind.
function planList(list, old, add) {
  const byFirst = new Map();
  for (const c of old) if (c.recs.length && !byFirst.has(c.recs[0])) byFirst.set(c.recs[0], c);
  const next = [];
  let run = [];
  const endRun = () => {
    if (!run.length) return;
    const prev = next[next.length - 1];
    if (prev && prev.recs.length + run.length <= CHUNK) {
      next.pop();
      run = prev.recs.concat(run);
    }
    next.push(freshChunk(run, add));
    run = [];
  };
  for (let p = 0; p < list.length;) {
    const c = byFirst.get(list[p]);
    if (c && standsAt(c, list, p)) {
      endRun();
      next.push(c);
      p += c.recs.length;
    } else {
      run.push(list[p++]);
      if (run.length === CHUNK) endRun();
    }
  }
  endRun();
  return next;
}

/** What to send for a save of `doc`: `parts` in order, each a text or the id of a chunk, and
 *  `add`, the [id, text] of chunks new since the last plan. The pieces joined give exactly
 *  booksText(doc). Updates the chunk tables, so every plan must reach the uploader, in order. */
export function savePlan(doc) {
  const parts = [];
  const add = [];
  let text = '';
  const put = (t) => { text += t; };
  const next = new Map();
  let sep = '{';
  for (const k of Object.keys(doc)) {
    const v = doc[k];
    const key = `${sep}${JSON.stringify(k)}:`;
    if (Array.isArray(v)) {
      const chunks = planList(v, tables.get(k) || [], add);
      next.set(k, chunks);
      put(`${key}[`);
      chunks.forEach((c, i) => {
        if (i) put(',');
        parts.push(text, c.id);
        text = '';
      });
      put(']');
    } else {
      const t = JSON.stringify(v);
      if (t === undefined) continue;
      put(key + asciiJSON(t));
    }
    sep = ',';
  }
  put(sep === '{' ? '{}' : '}');
  parts.push(text);
  tables = next;
  return { parts: parts.filter((p) => p !== ''), add };
}
