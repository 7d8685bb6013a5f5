// The page's side of the worker beside it (worker.js): the books it reads at start, handed over as
// they arrive, and the saves it sends.
// undefined: not looked for yet; null: none runs here (or it stopped).
let worker;
const waiting = new Map();
let lastId = 0;
// The books being read by the worker: { take, resolve, reject }, or null; what the worker said of
// them before the page asked (`booksFromWorker`).
let reading = null;
let unread = [];
/** Called when the worker has lost the books' pieces (it could not read the bytes it was given,
 *  or it stopped): the page must write afresh. Set by the page. */
export const uploads = { onLost: () => {} };

/** Whether saves can leave from a worker here (not outside a browser, nor from a page opened
 *  from disk). */
export const canUpload = () => !!uploader();

/** The books the worker asks the host for as the page starts, read there, their bytes kept to
 *  save from: take(pieces) gets what each stretch completes as it arrives (see the store's
 *  `more`). Gives { ok, status, server, seq } and either whole: true (all the books were handed
 *  over) or `text`, the answer as it stands when it is not books of WORKER_MIN bytes or more. Null
 *  when no worker runs here; rejects when the request or the reading fails. The page's own
 *  thread is free to build the books while the rest is still arriving. */
export function booksFromWorker(take) {
  if (reading || !uploader()) return null;
  const got = new Promise((resolve, reject) => { reading = { take, resolve, reject }; });
  unread.splice(0).forEach(answer);
  return got;
}

/** Lets the worker take in the books it was asked for at start: it waits for this, so that the
 *  page's first draw has the cores to itself. */
export function letBooksIn() {
  uploader()?.postMessage({ go: true });
}

/** Has the worker find the chunks [id, key, from, to] the page cut the books it read into. */
export function placeChunks(chunks) {
  uploader()?.postMessage({ chunks });
}

/** Posts text, or the pieces of a save plan, to url from the worker: a promise of
 *  { ok, status, size, seq } that rejects on a network error. Null where no worker can run: send
 *  it yourself. */
export function postFromWorker(url, headers, body) {
  const w = uploader();
  if (!w) return null;
  const id = ++lastId;
  const href = new URL(url, globalThis.location.href).href;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    w.postMessage({ id, url: href, headers, ...(typeof body === 'string' ? { text: body } : { plan: body }) });
  });
}

// The worker the page's first script started (early.js), taken over at the first call.
function uploader() {
  if (worker !== undefined) return worker;
  const w = globalThis.twWorker ?? null;
  worker = w;
  if (w) {
    unread = w.early;
    w.onmessage = ({ data }) => answer(data);
    w.onerror = stopped;
    if (w.failed) stopped();
  }
  return worker;
}

function answer(data) {
  if (data.pieces || data.books) {
    if (!reading) unread.push(data);
    else if (data.pieces) reading.take(data.pieces);
    else {
      const r = reading;
      reading = null;
      if (!data.books.error) r.resolve(data.books);
      else r.reject(new Error(data.books.error));
    }
    return;
  }
  if (data.lost) { uploads.onLost(); return; }
  const p = waiting.get(data.id);
  waiting.delete(data.id);
  if (data.error === 'lost') uploads.onLost();
  if (data.error) p.reject(new Error(data.error === 'lost' ? 'the save lost track of the books' : data.error));
  else p.resolve(data);
}

// A worker that cannot start or run (a browser's policy, say) fails what it was given; the page
// then reads and writes the books whole, itself.
function stopped() {
  worker = null;
  const e = new Error('the save worker stopped');
  for (const p of waiting.values()) p.reject(e);
  waiting.clear();
  reading?.reject(e);
  reading = null;
  uploads.onLost();
}
