// The page's link to the host: loading the books, the save loop (at most one request in flight),
// the save status, the host's state (`SYS`), error reports, liveness timers, the support report and
// the "Help & support" card.
// In browser-only mode (no host answered) local storage is the only copy of the books.
import {
  APP, ARRIVING, db, esc, heldBack, holdBack, opening, pad, r2, sealBooks, seed, setDb, showFirstScreen, sum, upgrade,
} from './books.js';
import { balances, netIncome, typeTotal } from './ledger.js';
import { A } from './shell.js';
import { booksFromWorker, canUpload, letBooksIn, placeChunks, postFromWorker, uploads } from './uploader.js';
import { WORKER_MIN } from './worker.js';
import { baseChunks, booksText, dropChunks, piecedBooks, savePlan } from './books-text.js';
import { shapeProblems } from './shape.js';
import { placeMarkup } from './morph.js';
import { icon } from './icons.js';
import { firstScreenText, readFirstScreen } from './first-screen.js';
import { standFor } from './ledger-index.js';

/** True once /api/data answered with X-TW-Server; never changes afterwards. */
export let serverMode = false;
/** Where `load` found the books: "host", "browser" (the local-storage copy) or "new". */
export let loadedFrom = 'new';
/** The host's last state report (/api/state), or null. */
export let SYS = null;
/** The page's last 20 error messages, oldest first, each prefixed with the local time. */
export const ERRS = [];

// The browser facilities this module talks through, replaceable by tests.
export const io = {
  fetch: (...a) => globalThis.fetch(...a),
  storage: () => globalThis.localStorage,
};

let saving = false;
let dirty = false;
// A change waits to be written (see `save`).
let pending = false;
// The page is closing (pagehide).
let leaving = false;
// The save problem shown in the status until a save succeeds ("" when none).
let saveErr = '';
// The document as the last `save` serialized it. Every change ends with `save`, so this is always
// the current state: the mirror and the request share one serialization of a possibly large book.
let latest = '';
// A large book under the host: saves send what changed (books-text.js `savePlan`) from the
// worker, which keeps the rest; there is no browser copy.
let chunked = false;
// Which books the host holds, as it counts them (its X-TW-Books header): those read at start, then
// those of each save it confirmed. A first screen kept with the host names them (first-screen.js).
let booksSeq = null;

export const SAVE_FAILED = 'Could not save. Close this window and open Tillwright again.';
// Browsers keep about five million characters of local storage for a page.
const MIRROR_MAX = 5_000_000;
const LOCAL_FAILED = 'Could not save in this browser: its storage is full or blocked.';

/** What the page shows, and nothing else, when the host turns it away for want of its session key. */
export const NO_KEY = 'Open Tillwright from its shortcut.';
/** True once the host turned the page away: from then on it shows only `NO_KEY` and sends nothing. */
export let turnedAway = false;

// Every request to the host carries the session key that index.html's first script took from the
// window's address (see there); a page without it is turned away.
const key = () => globalThis.twKey || '';
const tw = () => ({ 'X-TW': '1', 'X-TW-Key': key() });
const jsonTw = () => ({ 'Content-Type': 'application/json', ...tw() });

// The host refused the page's key: opened by hand rather than from the shortcut, by another
// account, or left open while the host restarted with a new key. One line replaces the page, so
// nothing on screen passes for usable books.
function turnAway() {
  turnedAway = true;
  clearTimeout(retryTimer);
  const body = globalThis.document?.body;
  if (body) body.innerHTML = `<p class="turned-away">${esc(NO_KEY)}</p>`;
}
const refused = (r) => r?.status === 403;

// A parsed JSON object, or null for anything else (including text that does not parse).
function parseDoc(text) {
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

/** Fills `db` from the host, else the browser's copy, else a new document saved at once, and
 *  `SYS` with the host's state. Books whose values are not of the kinds the page writes are held
 *  back (`heldBack`): never drawn, and never saved over. When the host kept the first screen of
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
      SYS = st ?? SYS;
      showFirstScreen(kept.books);
      standFor(kept.books.journal, kept.days);
      shown = true;
      show();
    }).catch((e) => logErr(`drawing the first screen failed: ${e.message}`));
    const got = await askBooks(first);
    if (got.status === 403 && got.server) {
      turnAway();
      return shown;
    }
    if (got.ok && got.server) {
      serverMode = true;
      // A books file the host cannot read is set aside as it answers for the books, so the state
      // asked for beside them may not name it yet: with no books it is asked for again.
      if (!got.doc) state = await sys('state').catch(() => state);
      SYS = state ?? SYS;
      ({ doc, keep } = got);
      booksSeq = got.seq ?? null;
      if (doc) loadedFrom = 'host';
    }
  } catch { /* no host: browser-only mode */ }
  if (!doc) {
    try {
      const t = io.storage()?.getItem(APP.key);
      if (t) doc = parseDoc(t);
      if (doc) loadedFrom = 'browser';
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

// The first screen the host kept for the books it holds, or null. The page's first script asks
// for it early (early.js).
async function firstScreen() {
  try {
    const early = globalThis.twFirstScreen;
    globalThis.twFirstScreen = null;
    const r = await (early || io.fetch('/api/first-screen', { headers: tw(), cache: 'no-store' }));
    if (!r?.ok || !r.headers.get('X-TW-Server')) {
      if (r) drain(r);
      return null;
    }
    return readFirstScreen(await r.text());
  } catch {
    return null;
  }
}

// Once the books are saved and the owner has left them alone for a moment, the host keeps the
// first screen of a large book for the next start. A change in the meantime puts it off.
const KEEP_AFTER_MS = 2000;
let keepTimer = 0;
// Counts the changes: a first screen worked out over a change is dropped.
let changes = 0;
function keepFirstScreenSoon() {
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
  const headers = { ...jsonTw(), 'X-TW-Books': seq };
  const sent = postFromWorker('/api/first-screen', headers, text) ||
    io.fetch('/api/first-screen', { method: 'POST', headers, body: text }).then(drain);
  // Refused when the books moved on meanwhile (another window saved): the next quiet moment tries again.
  sent.catch(() => {});
}

// The host's answer to a request for the books: { ok, status, server (whether the host sent it),
// seq (the host's count of them), doc (the books, or null: "null" and "" give none) } and for a
// large book `keep`, which has the uploader keep its bytes to save from once the page takes the
// books. Where a worker can run it asks and reads: a large book is then handed over list by list
// as it arrives, and the page builds the books while the rest is still on its way. The worker
// takes them in only once `first` (the first screen drawn, or found missing) has painted, and
// what reached the page by then waits too, so that screen is not held up. Throws when no host
// answers.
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
      return { ...got, doc: got.whole ? doc : parseDoc(got.text), keep: got.whole ? () => keepChunks(doc) : null };
    }
  } catch (e) {
    // The worker stopped or the bytes broke off: the books are asked for once more, here.
    logErr(`reading the books beside the page failed: ${e.message}`);
  }
  await first;
  const r = await io.fetch('/api/data', { headers: tw(), cache: 'no-store' });
  const server = !!r.headers.get('X-TW-Server');
  return {
    ok: r.ok, status: r.status, server, seq: r.headers.get('X-TW-Books'),
    doc: r.ok && server ? parseDoc(await r.text()) : null,
  };
}

// Saves of a large book send what changed; the uploader keeps the rest.
function keepChunks(doc) {
  placeChunks(baseChunks(doc));
  chunked = true;
}

// The work features do on records of a large book as they arrive (`ARRIVING`). It only saves time
// later, so a record it cannot handle is left to the shape check and the screens.
function warm(key, list, recs) {
  try {
    ARRIVING[key]?.(list, recs);
  } catch { /* done again when needed */ }
}

/** Writes the books to local storage and, in server mode, sends them to the host. The writing
 *  happens once the change is on screen, so serializing a large book never delays what the user
 *  sees; several saves before then make one write. */
export function save() {
  if (heldBack) return;
  if (opening) {
    // Every way to a change waits while the books open (shell.js): one that gets here is a fault.
    logErr('a change was made before the books had opened; it was not saved');
    return;
  }
  changes++;
  clearTimeout(keepTimer);
  sealBooks();
  if (pending || turnedAway) return;
  pending = true;
  afterPaint(writeOut);
}

// Serializes the books once for the browser's copy and the request, and starts the save loop.
function writeOut() {
  if (!pending) return;
  pending = false;
  if (chunked && !leaving) {
    dropMirror();
    dirty = true;
    if (!saving) flush();
    return;
  }
  let mirrored = true;
  latest = booksText(db);
  try {
    // Under the host the browser's copy is a convenience. Books larger than browsers keep for a
    // page would take a long, blocking moment to be refused, so the stale copy is dropped instead.
    if (serverMode && latest.length > MIRROR_MAX) io.storage().removeItem(APP.key);
    else io.storage().setItem(APP.key, latest);
  } catch {
    mirrored = false;
  }
  if (!serverMode) {
    // Here the browser's storage is the only copy, so a failed write is a failed save.
    saveErr = mirrored ? '' : LOCAL_FAILED + (A.backup ? ' Download a backup under Settings & Backup now.' : '');
    stat();
    return;
  }
  dirty = true;
  if (!saving) flush();
}

// Runs fn after the browser's next paint; straight away in a later task when nothing paints
// (a hidden page, or no browser at all), and at the latest after 100 ms. fn may be called twice
// (after the paint and at 100 ms) and must do nothing the second time.
export function afterPaint(fn) {
  const raf = globalThis.requestAnimationFrame;
  if (!raf || globalThis.document?.hidden) { setTimeout(fn, 0); return; }
  raf(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = fn;
    ch.port2.postMessage(0);
  });
  setTimeout(fn, 100);
}

// Large books are converted to bytes and sent by a worker (see worker.js); smaller ones leave
// from here, the smallest kept alive past the page (browsers allow 64 KiB in all), so a change made
// just before the window closes still lands. While the page closes the worker goes with it, so the
// last write of a large book is sent from here too.
const KEEPALIVE_MAX = 60_000;
const outlivesPage = (text) => text.length <= KEEPALIVE_MAX && new TextEncoder().encode(text).length <= KEEPALIVE_MAX;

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
async function postBooks(body, keepalive) {
  const big = typeof body !== 'string' || body.length >= WORKER_MIN;
  const r = await ((!leaving && big && postFromWorker('/api/save', jsonTw(), body))
    || io.fetch('/api/save', { method: 'POST', headers: jsonTw(), body, keepalive }));
  if (r.text) await r.text(); // the worker reads its own reply and hands back only the status
  if (refused(r)) turnAway();
  if (!r.ok) throw new Error('HTTP ' + r.status);
  booksSeq = (r.headers ? r.headers.get('X-TW-Books') : r.seq) ?? null;
}

// Sends the books as they are now; a kept-alive attempt that fails is sent once more as a plain
// request while the page stays open, since a spent keep-alive quota refuses a request the host
// would take.
async function deliver() {
  if (chunked && !leaving) return postBooks(savePlan(db), false);
  const text = latest;
  const keepalive = outlivesPage(text);
  try {
    await postBooks(text, keepalive);
  } catch (e) {
    if (!keepalive || leaving || turnedAway) throw e;
    await postBooks(text, false);
  }
}

/** The save loop: sends the whole document until no change is left unsent. Only `save` and the
 *  retry after a failure start it. */
export async function flush() {
  saving = true;
  clearTimeout(retryTimer);
  try {
    while (dirty) {
      dirty = false;
      try {
        await deliver();
        failures = 0;
        saveErr = '';
        stat();
        lookAtBackup();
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

// Under the host a large book has no browser copy: a stale one would only mislead. Dropped at
// the first save rather than at start, where touching the browser's storage costs a moment.
let mirrorDropped = false;
function dropMirror() {
  if (mirrorDropped) return;
  mirrorDropped = true;
  try { io.storage()?.removeItem(APP.key); } catch { /* storage unavailable */ }
}

// After a save the host copies the books to the backup folder in the background; shortly after
// the last save of a burst the status asks the host how that went, so a folder that went away
// shows as a problem while the owner works.
const BACKUP_LOOK_MS = 3000;
let lookTimer = 0;
function lookAtBackup() {
  if (!SYS?.backup?.folder) return;
  clearTimeout(lookTimer);
  lookTimer = setTimeout(() => refreshSys().then(() => stat()), BACKUP_LOOK_MS);
}

/** Redraws the save status at the foot of the navigation; an error text stays until a save succeeds. */
export function stat(err) {
  if (err) saveErr = err;
  const el = globalThis.document?.getElementById('savestat');
  if (!el) return;
  let h;
  if (opening) {
    h = '<b>Opening your books…</b>';
  } else if (saveErr) {
    h = `<b class="warn">${icon('warn')} ${esc(saveErr)}</b>`;
  } else if (serverMode) {
    h = `<b class="ok">${icon('check')} Saved to this PC</b><br>Documents › Tillwright`;
    if (SYS?.backup?.folder) {
      h += SYS.backup.error ? `<br><b class="warn">${icon('warn')} Backup folder problem</b>`
        : `<br>Backed up ${esc(ago(SYS.backup.last_at))}`;
    }
    h += `<div id="ver">Version ${APP.version}</div>`;
  } else {
    h = '<b class="warn">Saved in this browser only</b><br>Use Settings › Backup regularly';
  }
  // Drawn after every render: unchanged, it is left in place.
  placeMarkup(el, h);
}

/** Calls a host endpoint: GET without a body, POST with one. Gives the reply object or throws an
 *  Error carrying the host's message. */
export async function sys(path, body) {
  const r = await io.fetch('/api/' + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: jsonTw(),
    cache: 'no-store',
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const j = parseDoc(await r.text()) || {};
  if (refused(r)) turnAway();
  if (!r.ok || j.ok === false) throw new Error(j.error || `${APP.name} could not do that (HTTP ${r.status}).`);
  return j;
}

/** Takes a state object the host sent with a reply (the backup endpoints answer with one). */
export function setSys(state) { SYS = state; }

/** Asks the host to keep a copy of the books as they are, before the page replaces them all
 *  (what: "restore" or "import"). Changes not yet sent go out first, so the copy holds them.
 *  Throws with the host's message when no copy could be kept; nothing to do without a host. */
export async function keepBooksBefore(what) {
  if (!serverMode) return;
  writeOut();
  while (saving) await new Promise((r) => setTimeout(r, 50));
  await sys('backup/before', { what });
}

/** Refreshes `SYS` from the host; a failure keeps the previous state. */
export async function refreshSys() {
  if (!serverMode) return;
  try {
    SYS = await sys('state');
  } catch { /* keep the old state */ }
}

// Reads a reply to its end and drops it, so the browser can release what the request holds.
const drain = (r) => r.text().catch(() => {});

const clock = (d) => `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

/** Records a page error (kept cut to 300 characters) and reports it whole to the host log. */
export function logErr(m) {
  const text = String(m);
  ERRS.push(`${clock(new Date())} ${text.slice(0, 300)}`);
  if (ERRS.length > 20) ERRS.shift();
  if (serverMode) {
    io.fetch('/api/log', { method: 'POST', headers: jsonTw(), body: JSON.stringify({ message: text }) })
      .then(drain, () => {});
  }
}

/** "never", "just now", "12 min ago", "3 h ago", or the local date of a host time text. */
export function ago(t) {
  if (!t || String(t).startsWith('0001')) return 'never';
  const m = Math.round((Date.now() - new Date(t).getTime()) / 60000);
  if (m < 1) return 'just now';
  if (m < 60) return `${m} min ago`;
  const h = Math.round(m / 60);
  if (h < 24) return `${h} h ago`;
  return new Date(t).toLocaleDateString();
}

const indent = (lines) => '\n' + lines.map((l) => '  ' + l).join('\n');

/** The support report: version, settings, balance check and recent errors; no names or amounts
 *  of customers. */
export function supportInfo() {
  const c = db.company || {};
  const b = balances('', '');
  const diff = sum(Object.values(b), (x) => x);
  const A_ = typeTotal(b, 'asset');
  const L = typeTotal(b, 'liability');
  const E = r2(typeTotal(b, 'equity') + netIncome('', ''));
  const bk = SYS?.backup;
  // An empty host log comes back as one empty line.
  const tail = SYS?.log_tail?.some(Boolean) ? SYS.log_tail : [];
  const nav = globalThis.navigator;
  return [
    `${APP.name} support info — ${new Date().toLocaleString()}`,
    `Business: ${c.name || '(not set)'}`,
    `Version: ${APP.version}`,
    `Windows: ${SYS ? SYS.os : 'unknown (not opened from shortcut)'}`,
    `Data folder: ${SYS ? SYS.data_dir : 'browser storage only'}`,
    `Data file: ${SYS ? `${Math.round(SYS.data_size / 1024)} KB, last saved ${ago(SYS.last_save_at)}` : 'n/a'}`,
    `Automatic backup: ${bk?.folder ? `${bk.folder} — last ${ago(bk.last_at)}${bk.error ? ` — ERROR: ${bk.error}` : ''}` : 'not set up'}`,
    `Books in balance: ${Math.abs(diff) < 0.01 && Math.abs(A_ - L - E) < 0.01 ? 'yes' : `NO (difference ${diff})`}`,
    `Records: ${db.accounts.length} accounts, ${db.invoices.length} invoices, ${db.clients.length} customers, ` +
      `${db.items.length} items, ${db.expenses.length} expenses, ${db.journal.length} journal entries, ` +
      `${db.recurring.length} recurring`,
    `Location / tax: ${c.state || '?'} · ${c.taxName || 'tax'} ${c.taxRate ?? 0}%`,
    `Screen: ${globalThis.innerWidth}×${globalThis.innerHeight} · ${(nav?.userAgent || '').replace(/^Mozilla\/5\.0 /, '')}`,
    `Recent app errors: ${ERRS.length ? indent(ERRS) : 'none'}`,
    `Recent log: ${tail.length ? indent(tail.slice(-8)) : 'empty'}`,
  ].join('\n');
}

/** The "Help & support" card (shown on the Settings view); its buttons follow what the host reports. */
export function supportCard() {
  const os = SYS ? ` · ${esc(SYS.os)}` : '';
  const mail = SYS?.support_email ? ` · ${esc(SYS.support_email)}` : '';
  return '<div class="card"><h2>Help &amp; support</h2><p class="mut">Check the ' +
    '<a href="#" data-act="go" data-v="help">User Guide</a> first. If you still need help, send us your ' +
    'support info: it lists your version, settings and recent errors, and never includes customer names or amounts.</p>' +
    '<div class="row"><button class="btn primary" data-act="supportCopy">Copy support info</button>' +
    (SYS?.support_email ? '<button class="btn" data-act="supportEmail">Email support</button>' : '') +
    (SYS?.support_url ? '<button class="btn" data-act="supportSite">Support website</button>' : '') +
    `</div><p class="mut" style="font-size:12px;margin:10px 0 0">${esc(APP.name)} ${esc(APP.version)}${os}${mail}</p></div>`;
}

/** Copies text to the clipboard, falling back on the copy command; true when it worked. */
export async function copyText(t) {
  try {
    await navigator.clipboard.writeText(t);
    return true;
  } catch {
    const ta = document.createElement('textarea');
    ta.value = t;
    ta.style.position = 'fixed';
    ta.style.opacity = '0';
    document.body.appendChild(ta);
    ta.select();
    let ok = false;
    try { ok = document.execCommand('copy'); } catch { ok = false; }
    ta.remove();
    return ok;
  }
}

/** Opens a URL in a new window or tab that gets no reference back to this page. */
export function openExternal(url) {
  window.open(url, '_blank', 'noopener,noreferrer');
}

/** Sends uncaught errors and unhandled rejections to logErr. Call once, before loading. */
export function listenErrors() {
  window.addEventListener('error', (ev) => {
    logErr((ev.message || 'error') + (ev.filename ? ' @' + ev.lineno : ''));
  });
  window.addEventListener('unhandledrejection', (ev) => {
    logErr('promise: ' + (ev.reason?.message || ev.reason));
  });
}

/** Server mode only: the ping every minute, the state refresh every five, the goodbye on leaving. */
export function startTimers() {
  if (!serverMode) return;
  setInterval(() => { io.fetch('/api/ping', { headers: tw() }).then(drain, () => {}); }, 60000);
  setInterval(() => { refreshSys().then(() => stat()); }, 300000);
  window.addEventListener('pagehide', () => {
    leaving = true;
    writeOut(); // a change made just before leaving still reaches the browser's copy and the host
    // A beacon cannot carry headers: its body is the key (never the address, which ends up in logs).
    try { navigator.sendBeacon('/api/bye', key()); } catch { /* nothing to do while leaving */ }
  });
  // A page kept by the browser's back-forward cache comes back to life.
  window.addEventListener('pageshow', () => { leaving = false; });
}
