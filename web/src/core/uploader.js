// Sends saves from a worker, beside the page. Given a text body, fetch converts it to bytes on the
// page's own thread before the request starts, which held a page with a large book still for
// seconds after every change; in a worker that conversion and the upload happen beside the page.
// For a large book the worker also keeps the text itself: the bytes of the books as they were
// read, and the chunks written since (books-text.js), so a save sends only what changed; and it
// reads the books at start, handing them to the page list by list while the rest arrives.
import { makeScanner } from './books-scan.js';

/** The worker's store of the books' pieces. Self-contained: it runs inside the worker (from its
 *  own source text, given the scanner's) and in tests. */
export function makeStore(scanner = makeScanner) {
  let bytes = null;
  let lists = null; // list key → offsets of its elements in bytes (books-scan.js)
  const base = new Map(); // chunk id → [start, end) in bytes
  const texts = new Map(); // chunk id → text of a chunk written since
  const decoder = new TextDecoder();
  let reading = null; // books being read: the scanner, the bytes so far and how many

  // The element offsets of every top-level list of the bytes, or null when they are not one
  // JSON object.
  function scan(b) {
    const s = scanner();
    s.feed(b, b.length);
    return s.done ? s.lists : null;
  }

  // Makes b the bytes saves are pieced from; found: their lists as scanned already.
  function keep(b, found) {
    bytes = ascii(b);
    lists = bytes === b && found ? found : scan(bytes);
    base.clear();
    texts.clear();
  }

  // Finds the chunks [id, key, from, to] the page cut the books into in the bytes kept.
  function place(chunks) {
    base.clear();
    if (!lists) return false;
    for (const [id, key, from, to] of chunks) {
      const offs = lists.get(key);
      if (!offs || 2 * to > offs.length) { base.clear(); return false; }
      base.set(id, [offs[2 * from], offs[2 * to - 1]]);
    }
    return true;
  }

  // The bytes in ASCII, every character beyond it as a \u escape. JSON holds such characters
  // only inside strings, where the escape means the same; a file saved from these pieces is then
  // read back on the browser's fast path. Decoded as the page decoded them.
  function ascii(b) {
    let i = 0;
    while (i < b.length && b[i] < 128) i++;
    if (i === b.length) return b;
    const text = new TextDecoder().decode(b)
      .replace(/[\u0080-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
    return new TextEncoder().encode(text);
  }

  return {
    /** Starts reading books `size` bytes long as far as is known, given piece by piece (`more`). */
    begin(size) {
      reading = { s: scanner(), b: new Uint8Array(Math.max(size, 1 << 20)), end: 0 };
    },
    /** Takes the next bytes of the books and gives what they completed, in order: ['list', key] as
     *  a list begins, ['recs', key, text] with some of its records as the text of a JSON array,
     *  and ['value', key, text] with any other value's JSON text. Null once the bytes cannot be
     *  one JSON object. */
    more(bytes) {
      const r = reading;
      if (r.end + bytes.length > r.b.length) {
        const grown = new Uint8Array(Math.max(2 * r.b.length, r.end + bytes.length));
        grown.set(r.b.subarray(0, r.end));
        r.b = grown;
      }
      const { b } = r;
      b.set(bytes, r.end);
      r.end += bytes.length;
      const pieces = r.s.feed(b, r.end).map(([kind, key, from, to]) =>
        kind === 'list' ? [kind, key]
          : [kind, key, kind === 'recs' ? `[${decoder.decode(b.subarray(from, to))}]` : decoder.decode(b.subarray(from, to))]);
      return r.s.bad ? null : pieces;
    },
    /** All the books' bytes are in: keeps them (to save from) and gives true, or false when they
     *  are not one JSON object. */
    end() {
      const { s, b, end } = reading;
      reading = null;
      if (!s.done) return false;
      keep(b.subarray(0, end), s.lists);
      return true;
    },
    /** Keeps the bytes of books just read and finds the chunks [id, key, from, to] in them.
     *  False when they cannot be found as the page counted them: the page then writes afresh. */
    setBase(b, chunks) {
      keep(b, null);
      return place(chunks);
    },
    /** Finds the chunks [id, key, from, to] in the bytes `read` kept; false as for setBase. */
    place,
    /** The pieces of one save, in order (texts and byte ranges), or null when a chunk is unknown.
     *  Takes the plan's new chunks and lets go of those no longer used. */
    pieces(plan) {
      for (const [id, text] of plan.add) texts.set(id, text);
      const out = [];
      const used = new Set();
      for (const p of plan.parts) {
        if (typeof p === 'string') { out.push(p); continue; }
        used.add(p);
        if (texts.has(p)) out.push(texts.get(p));
        else if (base.has(p)) { const [s, e] = base.get(p); out.push(bytes.subarray(s, e)); } else return null;
      }
      for (const id of texts.keys()) if (!used.has(id)) texts.delete(id);
      return out;
    },
  };
}

// The worker: { readStart: size }, { readMore: bytes }..., { readEnd: true } read the books and
// answer { pieces } as they come, then { read: true }, or { read: false } as soon as the bytes
// cannot be one JSON object; { chunks } finds the page's chunks in the books read,
// { base, chunks } in the bytes given; { id, url, headers, text | plan } posts one save and
// answers { id, ok, status, size } or { id, error } (error "lost" when a plan names a chunk the
// worker does not have).
function workerMain(scope, store) {
  let broken = false; // the books being read are not one JSON object
  scope.onmessage = async (e) => {
    const m = e.data;
    if ('readStart' in m) { store.begin(m.readStart); broken = false; return; }
    if (m.readMore) {
      if (broken) return;
      const pieces = store.more(new Uint8Array(m.readMore));
      broken = !pieces;
      if (broken) scope.postMessage({ read: false });
      else if (pieces.length) scope.postMessage({ pieces });
      return;
    }
    if (m.readEnd) {
      const whole = store.end();
      if (!broken) scope.postMessage({ read: whole });
      return;
    }
    if (m.chunks) {
      if (!(m.base ? store.setBase(new Uint8Array(m.base), m.chunks) : store.place(m.chunks))) scope.postMessage({ lost: true });
      return;
    }
    try {
      const pieces = m.plan ? store.pieces(m.plan) : [m.text];
      if (!pieces) { scope.postMessage({ id: m.id, error: 'lost' }); return; }
      const body = new Blob(pieces);
      const r = await fetch(m.url, { method: 'POST', headers: m.headers, body });
      await r.text(); // an unread reply keeps its connection busy
      scope.postMessage({ id: m.id, ok: r.ok, status: r.status, size: body.size });
    } catch (err) {
      scope.postMessage({ id: m.id, error: String((err && err.message) || err) });
    }
  };
}

const SOURCE = `(${workerMain})(self, (${makeStore})(${makeScanner}));`;

// undefined: not tried yet; null: no worker can run here.
let worker;
const waiting = new Map();
let lastId = 0;
// The books being read by the worker: { take, resolve, reject }, or null.
let reading = null;
/** Called when the worker has lost the books' pieces (it could not read the bytes it was given,
 *  or it stopped): the page must write afresh. Set by the page. */
export const uploads = { onLost: () => {} };

/** Whether saves can leave from a worker here (not outside a browser, nor from a page opened
 *  from disk). */
export const canUpload = () => !!uploader();

/** Reads the books from a response body through the worker, which keeps their bytes for later
 *  saves, `size` long as far as is known: take(pieces) gets what each stretch held as it arrives
 *  (see the store's `more`). Resolves true once all is read, false when no worker can run here;
 *  rejects when reading fails or the bytes are not one JSON object. The page reads the body and
 *  passes each piece on: a stream handed to the worker whole arrives there about half as fast. */
export async function readInWorker(body, size, take) {
  const w = uploader();
  if (!w || reading) return false;
  const done = new Promise((resolve, reject) => { reading = { take, resolve, reject }; });
  const r = body.getReader();
  w.postMessage({ readStart: size });
  try {
    for (;;) {
      const { done: last, value } = await r.read();
      if (last || !reading) break;
      const bytes = value.byteOffset || value.byteLength !== value.buffer.byteLength ? value.slice() : value;
      w.postMessage({ readMore: bytes.buffer }, [bytes.buffer]);
    }
  } catch (e) {
    reading?.reject(e);
    reading = null;
  }
  if (reading) w.postMessage({ readEnd: true });
  else r.cancel().catch(() => {});
  return done;
}

/** Has the worker find the chunks [id, key, from, to] the page cut the books into: in `buffer`,
 *  the bytes of the books just read (moved, not copied), or, when null, in the bytes it read
 *  itself (`readInWorker`). */
export function keepBase(buffer, chunks) {
  uploader()?.postMessage({ base: buffer, chunks }, buffer ? [buffer] : []);
}

/** Posts text, or the pieces of a save plan, to url from the worker: a promise of
 *  { ok, status, size } that rejects on a network error. Null where no worker can run: send it
 *  yourself. */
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

function uploader() {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker !== 'function' || !globalThis.location?.protocol.startsWith('http')) return null;
  try {
    const w = new Worker(URL.createObjectURL(new Blob([SOURCE], { type: 'text/javascript' })));
    w.onmessage = ({ data }) => {
      if (data.pieces) { reading?.take(data.pieces); return; }
      if ('read' in data) {
        const r = reading;
        reading = null;
        if (!r) return;
        if (data.read) r.resolve(true);
        else r.reject(new Error('the books are not one JSON object'));
        return;
      }
      if (data.lost) { uploads.onLost(); return; }
      const p = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error === 'lost') uploads.onLost();
      if (data.error) p.reject(new Error(data.error === 'lost' ? 'the save lost track of the books' : data.error));
      else p.resolve(data);
    };
    // A worker that cannot start or run (a browser's policy, say) fails what it was given; the
    // page then writes the books whole, itself.
    w.onerror = () => {
      worker = null;
      const stopped = new Error('the save worker stopped');
      for (const p of waiting.values()) p.reject(stopped);
      waiting.clear();
      reading?.reject(stopped);
      reading = null;
      uploads.onLost();
    };
    worker = w;
  } catch { /* workers refused: the page sends */ }
  return worker;
}
