// Loading the books as the page starts: the first screen the host kept for a large book, drawn
// while the whole books arrive; the books from the host, or with no host from the browser's copy;
// a new set when there are none; and books that fail the shape check held back.
import { APP, ARRIVING, holdBack, seed, setDb, showFirstScreen, upgrade } from './books.js';
import {
  NO_BOOKS, SYS, drain, enterServerMode, hostHeaders, io, parseDoc, serverMode, setSys, sys, turnAway,
} from './host-link.js';
import { logErr } from './errors.js';
import { afterPaint } from './after-paint.js';
import { hostHolds, keepFirstScreenSoon, save, sendChangesOnly } from './save.js';
import { booksFromWorker, letBooksIn } from './uploader.js';
import { piecedBooks } from './books-text.js';
import { shapeProblems } from './shape.js';
import { readFirstScreen } from './first-screen.js';
import { standFor } from './ledger-index.js';

/** Fills `db` from the host (with no host, from the browser's copy), else a new document saved at
 *  once, and `SYS` with the host's state; under the host any copy in the browser's storage is
 *  removed first. Books whose values are not of the kinds the page writes are held back
 *  (`heldBack`): never drawn, and never saved over. When the host kept the first screen of
 *  a large book, `db` is that first screen (`opening`) and show() is called to draw it while the
 *  whole books arrive. Gives true when it did. */
export async function load(show = () => {}) {
  let doc = null;
  let keep = null;
  let shown = false;
  let state = null;
  try {
    // The host's state is asked for beside the first screen, whose backup prompt reads it.
    const first = Promise.all([firstScreen(), sys('state').catch(() => null)]).then(([kept, st]) => {
      state = st;
      if (!kept) return;
      // serverMode waits for the books themselves: should they not come, the page must not take
      // itself for one saving to the host.
      setSys(st ?? SYS);
      showFirstScreen(kept.books);
      standFor(kept.books.journal, kept.days);
      shown = true;
      show();
    }).catch((e) => logErr(`drawing the first screen failed: ${e.message}`));
    const got = await askBooks(first);
    if (got.server) dropBrowserCopy();
    if (got.status === 403 && got.server) {
      turnAway();
      return shown;
    }
    if (got.server && !got.ok) {
      // Falling back on the browser would keep new books beside the host's, in its storage.
      turnAway(`${NO_BOOKS} ${parseDoc(got.text)?.error || `(HTTP ${got.status})`}`);
      return shown;
    }
    if (got.ok && got.server) {
      enterServerMode();
      // A books file the host cannot read is set aside as it answers for the books, so the state
      // asked for beside them may not name it yet: with no books it is asked for again.
      if (!got.doc) state = await sys('state').catch(() => state);
      setSys(state ?? SYS);
      ({ doc, keep } = got);
      hostHolds(got.seq ?? null);
    }
  } catch { /* no host: browser-only mode */ }
  if (!doc && !serverMode) {
    try {
      const t = io.storage()?.getItem(APP.key);
      if (t) doc = parseDoc(t);
    } catch { /* storage unavailable */ }
  }
  if (!doc) {
    setDb(upgrade(seed()));
    save();
    return shown;
  }
  const problems = shapeProblems(upgrade(doc));
  if (problems.length) {
    holdBack(problems);
    logErr(`books not opened: ${problems.join(' ')}`);
    return shown;
  }
  keep?.();
  setDb(doc);
  if (!shown) keepFirstScreenSoon();
  return shown;
}

// Under the host the books live in its file alone: a copy in the browser's storage could be read by
// any page served from the same address, which anyone may take once the host has stopped. A copy
// left there by an earlier version goes as soon as the host answers.
function dropBrowserCopy() {
  try { io.storage()?.removeItem(APP.key); } catch { /* storage unavailable */ }
}

// The first screen the host kept for the books it holds, or null. The page's first script asks
// for it early (early.js).
async function firstScreen() {
  try {
    const early = globalThis.twFirstScreen;
    globalThis.twFirstScreen = null;
    const r = await (early || io.fetch('/api/first-screen', { headers: hostHeaders(), cache: 'no-store' }));
    if (!r?.ok || !r.headers.get('X-TW-Server')) {
      if (r) drain(r);
      return null;
    }
    return readFirstScreen(await r.text());
  } catch {
    return null;
  }
}

// The host's answer to a request for the books: { ok, status, server (whether the host sent it),
// seq (the host's count of them), doc (the books, or null: "null" and "" give none), text (the
// answer itself unless it was a large book) } and for a large book `keep`, which has the uploader
// keep its bytes to save from once the page takes the books. Where a worker can run it asks and
// reads: a large book is then handed over list by list as it arrives, and the page builds the
// books while the rest is still on its way. The worker takes them in only once `first` (the first
// screen drawn, or found missing) has painted, and what reached the page by then waits too, so
// that screen is not held up. Throws when no host answers.
async function askBooks(first) {
  const { doc, take } = piecedBooks(warm);
  let held = [];
  const hold = (pieces) => (held ? held.push(pieces) : take(pieces));
  const drained = first.then(() => new Promise((resolve) => afterPaint(() => {
    if (!held) return;
    letBooksIn();
    held.splice(0).forEach(take);
    held = null;
    resolve();
  })));
  try {
    const got = await booksFromWorker(hold);
    if (got) {
      await drained;
      return { ...got, doc: got.whole ? doc : parseDoc(got.text), keep: got.whole ? () => sendChangesOnly(doc) : null };
    }
  } catch (e) {
    // The worker stopped or the bytes broke off: the books are asked for once more, here.
    logErr(`reading the books beside the page failed: ${e.message}`);
  }
  await first;
  const r = await io.fetch('/api/data', { headers: hostHeaders(), cache: 'no-store' });
  const server = !!r.headers.get('X-TW-Server');
  const text = server ? await r.text() : '';
  return {
    ok: r.ok, status: r.status, server, seq: r.headers.get('X-TW-Books'), text,
    doc: r.ok && server ? parseDoc(text) : null,
  };
}

// The work features do on records of a large book as they arrive (`ARRIVING`). It only saves time
// later, so a record it cannot handle is left to the shape check and the screens.
function warm(key, list, recs) {
  try {
    ARRIVING[key]?.(list, recs);
  } catch { /* done again when needed */ }
}
