// The save loop: every change is sent to the host, at most one request in flight, retried after a
// failure; a large book sends only what changed. In browser-only mode (no host answered) local
// storage is the only copy of the books. Under the host the page keeps none there: any other page
// the same address serves could read it. Also keeps the first screen of a large book with the host
// once its saves are done (first-screen.js).
import { APP, db, heldBack, opening, sealBooks } from './books.js';
import { drain, io, jsonHeaders, refused, serverMode, sys, turnAway, turnedAway } from './host-link.js';
import { logErr } from './errors.js';
import { afterPaint } from './after-paint.js';
import { lookAtBackupSoon, showSaved, stat } from './save-status.js';
import { canUpload, placeChunks, postFromWorker, uploads } from './uploader.js';
import { WORKER_MIN } from './worker.js';
import { baseChunks, booksText, dropChunks, savePlan } from './books-text.js';
import { firstScreenText } from './first-screen.js';
import { putBackEvents, takeChange, takeEvents } from './history.js';
import { keepInBrowser } from './history-local.js';
import { ClosedError } from './closing.js';

export const SAVE_FAILED = 'Could not save. Close this window and open Tillwright again.';
const LOCAL_FAILED = 'Could not save in this browser: its storage is full or blocked.';
/** What a failed save in browser-only mode adds, telling the owner how to get the books out in
 *  time; the feature that offers backups fills it in. */
export const browserSaveAdvice = { text: '' };

let saving = false;
let dirty = false;
// A change waits to be written (see `save`).
let pending = false;
// The page is closing (pagehide).
let leaving = false;
// The document as the last `save` serialized it. Every change ends with `save`, so this is always
// the current state.
let latest = '';
// A large book under the host: saves send what changed (books-text.js `savePlan`) from the
// worker, which keeps the rest.
let chunked = false;
// Which books the host holds, as it counts them (its X-TW-Books header): those read at start, then
// those of each save it confirmed. A first screen kept with the host names them (first-screen.js).
let booksSeq = null;

/** Takes the host's count of the books it handed over at start (null when it sent none). */
export function hostHolds(seq) { booksSeq = seq; }

/** Has saves of the large book `doc` send what changed; the uploader keeps the rest. */
export function sendChangesOnly(doc) {
  placeChunks(baseChunks(doc));
  chunked = true;
}

// Once the books are saved and the owner has left them alone for a moment, the host keeps the
// first screen of a large book for the next start. A change in the meantime puts it off.
const KEEP_AFTER_MS = 2000;
let keepTimer = 0;
// Counts the changes: a first screen worked out over a change is dropped.
let changes = 0;
/** Keeps the first screen of a large book with the host once it has been left alone a moment. */
export function keepFirstScreenSoon() {
  clearTimeout(keepTimer);
  if (chunked && booksSeq !== null) keepTimer = setTimeout(keepFirstScreen, KEEP_AFTER_MS);
}

// Only books the host has exactly as they stand here: nothing waiting to be written or on its way.
const savedAsTheyStand = () => chunked && booksSeq !== null && !opening && !heldBack && !pending && !dirty &&
  !saving && !leaving;

async function keepFirstScreen() {
  if (!savedAsTheyStand()) return;
  const seen = changes;
  const seq = booksSeq;
  // Worked out a slice at a time between the owner's clicks.
  const text = await firstScreenText(db, () => new Promise((resolve) => setTimeout(resolve, 0)));
  if (seen !== changes || seq !== booksSeq || !savedAsTheyStand()) return;
  const headers = { ...jsonHeaders(), 'X-TW-Books': seq };
  const sent = postFromWorker('/api/first-screen', headers, text) ||
    io.fetch('/api/first-screen', { method: 'POST', headers, body: text }).then(drain);
  // Refused when the books moved on meanwhile (another window saved): the next quiet moment tries again.
  sent.catch(() => {});
}

/** Sends the books to the host, or in browser-only mode writes them to local storage. The writing
 *  happens once the change is on screen, so serializing a large book never delays what the user
 *  sees; several saves before then make one write. */
export function save() {
  if (heldBack) return;
  if (opening) {
    // Every way to a change waits while the books open (shell.js): one that gets here is a fault.
    logErr('a change was made before the books had opened; it was not saved');
    return;
  }
  // A change made outside a `tx` goes into the history here, or is refused and put back (the
  // refusal reaches the caller, which then leaves the rest of its work undone).
  takeChange(db);
  changes++;
  clearTimeout(keepTimer);
  sealBooks();
  if (pending || turnedAway) return;
  pending = true;
  afterPaint(writeOut);
}

// Writes the browser's copy in browser-only mode; under the host serializes the books for the
// request (a large book's saves send what changed instead) and starts the save loop.
function writeOut() {
  if (!pending) return;
  pending = false;
  // Where the books are written out here, what changed is taken in first; a large book's saves
  // write what changed when they are sent (`deliver`), and take it in there.
  const writtenHere = !serverMode || !chunked || leaving;
  if (writtenHere) takeLastChange();
  if (!serverMode) {
    writeBrowserCopy();
    return;
  }
  if (writtenHere) latest = booksText(db);
  dirty = true;
  if (!saving) flush();
}

// Whatever changed since the last `save` is taken into the history before the books are written,
// so no change is ever written without its event; a refused one is put back (and the page offers
// the password), leaving the books as they were.
function takeLastChange() {
  try {
    takeChange(db);
  } catch (e) {
    if (!(e instanceof ClosedError)) throw e;
  }
}

// Browser-only mode: the browser's storage is the only copy, so a failed write is a failed save.
function writeBrowserCopy() {
  const events = takeEvents();
  try {
    keepInBrowser(io.storage(), events); // first, as the host does: no change without its event
    io.storage().setItem(APP.key, booksText(db));
  } catch {
    putBackEvents(events);
    stat(LOCAL_FAILED + browserSaveAdvice.text);
    return;
  }
  showSaved();
  saved();
}

// Large books are converted to bytes and sent by a worker (see worker.js); smaller ones leave
// from here, the smallest kept alive past the page (browsers allow 64 KiB in all), so a change made
// just before the window closes still lands. While the page closes the worker goes with it, so the
// last write of a large book is sent from here too.
const KEEPALIVE_MAX = 60_000;
const outlivesPage = (text) => text.length <= KEEPALIVE_MAX && new TextEncoder().encode(text).length <= KEEPALIVE_MAX;

/** Functions called after each save the host or the browser's storage took: what reads the
 *  history of changes knows then that it has grown. */
export const AFTER_SAVE = [];
const saved = () => { for (const f of AFTER_SAVE) f(); };

/** How long a failed save waits before it is sent again without a new change, in ms: one delay
 *  per failed pass in a row, the last repeating. Tests shorten them. */
export const saveRetry = { delays: [1000, 3000, 10000, 30000] };
// Failed save passes in a row; the status shows the failure from the second on, so a save that
// the first retry delivers never alarms anyone.
let failures = 0;
let retryTimer = 0;

// One POST of the books (text, or a save plan for the worker); resolves once the host has
// accepted it and its reply has been read. Reading every reply matters: the browser gives back a
// keep-alive request's share of its 64 KiB quota only then, and a loop that leaves replies unread
// is refused after a few saves.
async function postBooks(body, keepalive, events) {
  const big = typeof body !== 'string' || body.length >= WORKER_MIN;
  // The events of the changes go in front of the books in the same request: the host keeps them
  // before it puts the books in place, so a change never lands without its event.
  const headers = events ? { ...jsonHeaders(), 'X-TW-History': String(events.length) } : jsonHeaders();
  const sent = typeof body === 'string' ? events + body : { ...body, parts: events ? [events, ...body.parts] : body.parts };
  const r = await ((!leaving && big && postFromWorker('/api/save', headers, sent))
    || io.fetch('/api/save', { method: 'POST', headers, body: sent, keepalive }));
  if (r.text) await r.text(); // the worker reads its own reply and hands back only the status
  if (refused(r)) turnAway();
  if (!r.ok) throw new Error('HTTP ' + r.status);
  booksSeq = (r.headers ? r.headers.get('X-TW-Books') : r.seq) ?? null;
}

// Sends the books as they are now with the events waiting; a kept-alive attempt that fails is sent
// once more as a plain request while the page stays open, since a spent keep-alive quota refuses a
// request the host would take. The events of a failed attempt wait for the next one.
async function deliver() {
  if (chunked && !leaving) takeLastChange();
  const events = takeEvents();
  try {
    if (chunked && !leaving) return await postBooks(savePlan(db), false, events);
    const text = latest;
    const keepalive = outlivesPage(events + text);
    try {
      await postBooks(text, keepalive, events);
    } catch (e) {
      if (!keepalive || leaving || turnedAway) throw e;
      await postBooks(text, false, events);
    }
  } catch (e) {
    putBackEvents(events);
    throw e;
  }
}

// The save loop: sends the whole document until no change is left unsent. Only `save` and the
// retry after a failure start it.
async function flush() {
  saving = true;
  clearTimeout(retryTimer);
  try {
    while (dirty) {
      dirty = false;
      try {
        await deliver();
        failures = 0;
        showSaved();
        saved();
        lookAtBackupSoon();
        if (!dirty && !pending) keepFirstScreenSoon();
      } catch (e) {
        failedPass(e);
      }
    }
  } finally {
    saving = false;
  }
}

// A save pass failed: shown and logged from the second failure in a row, and tried again after a
// growing pause unless a change starts the loop first.
function failedPass(e) {
  if (turnedAway) return;
  failures++;
  if (failures === 2) logErr('save failed: ' + (e?.message || e));
  if (failures >= 2) stat(SAVE_FAILED);
  if (leaving) return;
  const d = saveRetry.delays;
  retryTimer = setTimeout(() => {
    // A page turned away meanwhile (a host call refused its key) sends nothing more.
    if (turnedAway) return;
    dirty = true;
    if (!saving) flush();
  }, d[Math.min(failures, d.length) - 1]);
}

// The worker lost the pieces of the book (or stopped): the next save writes everything afresh,
// from the page itself when no worker is left.
uploads.onLost = () => {
  dropChunks();
  if (chunked && !canUpload()) {
    chunked = false;
    latest = booksText(db); // the text the retry sends; saves since never wrote one
  }
};

/** Asks the host to keep a copy of the books as they are, before the page replaces them all
 *  (what: "restore" or "import"). Changes not yet sent go out first, so the copy holds them.
 *  Throws with the host's message when no copy could be kept; nothing to do without a host. */
export async function keepBooksBefore(what) {
  if (!serverMode) return;
  writeOut();
  while (saving) await new Promise((r) => setTimeout(r, 50));
  await sys('backup/before', { what });
}

/** The page is closing: a change made just before still reaches the host (or the browser's copy). */
export function leavePage() {
  leaving = true;
  writeOut();
}

/** The page came back from the browser's back-forward cache. */
export function returnToPage() { leaving = false; }
