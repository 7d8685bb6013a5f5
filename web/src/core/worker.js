// The worker beside the page: it asks the host for the books at start, hands them to the page
// stretch by stretch while the rest arrives, keeps their bytes, and sends every save of a large
// book, joining what changed to the bytes it keeps (books-text.js). Given a text body, fetch
// converts it to bytes on the thread that sends it, which held a page with a large book still for
// seconds after every change; here that happens beside the page. It is started by the page's
// first script (early.js), before the page's own script has even been read; uploader.js is the
// page's side of it.
import { makeScanner } from './books-scan.js';

/** Books this large or larger are read, kept and saved by the worker; smaller ones are handed
 *  back whole and saved by the page. */
export const WORKER_MIN = 1_000_000;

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

  // Makes b the bytes saves are pieced from; found: their lists as scanned while they were read
  // (scanned again only when b had to be rewritten in ASCII).
  function keep(b, found) {
    bytes = ascii(b);
    lists = bytes === b ? found : scan(bytes);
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
    /** Finds the chunks [id, key, from, to] the page cut the books into in the bytes kept. False
     *  when they cannot be found as the page counted them: the page then writes afresh. */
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

// The worker: { books: url, headers, min, wait } asks the host for the books and answers { pieces }
// as they arrive (with `wait`, only once { go } came: the page has something to draw first), then
// { books: { ok, status, server, seq, whole } } (seq: the host's count of the books it sent, its
// X-TW-Books): whole when all of them were read and kept, or with `text`
// instead when the answer is not books of `min` bytes or more; { books: { error } } when the
// request or the reading failed. { chunks } finds the page's chunks in the books kept;
// { id, url, headers, text | plan } posts one save and answers { id, ok, status, size, seq } or
// { id, error } (error "lost" when a plan names a chunk the worker does not have).
function workerMain(scope, store) {
  let go;
  const mayRead = new Promise((resolve) => { go = resolve; });

  // Reads the books and keeps their bytes, handing the page what each stretch completes.
  async function readBooks(m) {
    try {
      const r = await fetch(m.books, { headers: m.headers, cache: 'no-store' });
      const size = Number(r.headers.get('Content-Length')) || 0;
      const head = { ok: r.ok, status: r.status, server: !!r.headers.get('X-TW-Server'), seq: r.headers.get('X-TW-Books') };
      if (!r.ok || !head.server || size < m.min) return { ...head, text: await r.text() };
      // Until the page says go, the bytes wait on their way and leave the cores to its first draw.
      if (m.wait) await mayRead;
      store.begin(size);
      const reader = r.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        const pieces = store.more(value);
        if (!pieces) {
          reader.cancel();
          return { error: 'the books are not one JSON object' };
        }
        if (pieces.length) scope.postMessage({ pieces });
      }
      return store.end() ? { ...head, whole: true } : { error: 'the books broke off' };
    } catch (err) {
      return { error: String((err && err.message) || err) };
    }
  }

  scope.onmessage = async (e) => {
    const m = e.data;
    if (m.go) {
      go();
      return;
    }
    if (m.books) {
      scope.postMessage({ books: await readBooks(m) });
      return;
    }
    if (m.chunks) {
      if (!store.place(m.chunks)) scope.postMessage({ lost: true });
      return;
    }
    try {
      const pieces = m.plan ? store.pieces(m.plan) : [m.text];
      if (!pieces) { scope.postMessage({ id: m.id, error: 'lost' }); return; }
      const body = new Blob(pieces);
      const r = await fetch(m.url, { method: 'POST', headers: m.headers, body });
      await r.text(); // an unread reply keeps its connection busy
      scope.postMessage({ id: m.id, ok: r.ok, status: r.status, size: body.size, seq: r.headers.get('X-TW-Books') });
    } catch (err) {
      scope.postMessage({ id: m.id, error: String((err && err.message) || err) });
    }
  };
}

// The first Intl object a page makes sets up the browser's ICU for the whole process: 40-90 ms on
// a small machine, which the page's start-up paid making its money format (util.js). Made here
// first, while the worker waits for the host, the page's own formats then cost next to nothing.
function warmIntl() {
  new Intl.NumberFormat('en-US', { minimumFractionDigits: 2 }).format(1);
  new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' }).format(0);
  new Intl.Collator().compare('a', 'b');
}

/** Starts the worker with `job`, its first message, given with its source: a message to a worker
 *  still starting waits for the page's thread, which is busy reading the page's script. What the
 *  worker answers before the page's side takes it over (uploader.js) waits in `early`, and
 *  `failed` says it stopped meanwhile. Null when no worker can run here. */
export function startWorker(job) {
  if (typeof Worker !== 'function') return null;
  const src = `(${workerMain})(self, (${makeStore})(${makeScanner}));\nself.onmessage({ data: ${JSON.stringify(job)} });\n` +
    `(${warmIntl})();`;
  try {
    const w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
    w.early = [];
    w.onmessage = ({ data }) => w.early.push(data);
    w.onerror = () => { w.failed = true; };
    return w;
  } catch {
    return null; // workers refused (a browser's policy, say): the page reads and saves itself
  }
}
