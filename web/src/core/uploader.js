// Sends saves from a worker, beside the page. Given a text body, fetch converts it to bytes on the
// page's own thread before the request starts, which held a page with a large book still for
// seconds after every change; in a worker that conversion and the upload happen beside the page.
// For a large book the worker also keeps the text itself: the bytes of the books as they were
// read, and the chunks written since (books-text.js), so a save sends only what changed.

/** The worker's store of the books' pieces. Self-contained: it runs inside the worker (from its
 *  own source text) and in tests. */
export function makeStore() {
  let bytes = null;
  const base = new Map(); // chunk id → [start, end) in bytes
  const texts = new Map(); // chunk id → text of a chunk written since

  // Byte offsets [start, end) of every element of the top-level arrays of a JSON object, by key
  // (a later key of the same name wins, as it does for JSON.parse). Null when the bytes are not
  // one JSON object.
  function scan(b) {
    const n = b.length;
    let i = 0;
    const ws = () => { while (i < n && (b[i] === 32 || b[i] === 10 || b[i] === 13 || b[i] === 9)) i++; };
    const str = () => { // i at the opening quote; leaves i after the closing one
      for (i++; i < n; i++) {
        if (b[i] === 92) i++;
        else if (b[i] === 34) { i++; return true; }
      }
      return false;
    };
    const value = () => { // skips one value
      if (b[i] === 34) return str();
      if (b[i] === 123 || b[i] === 91) {
        let depth = 0;
        for (; i < n; i++) {
          const c = b[i];
          if (c === 34) { if (!str()) return false; i--; } else if (c === 123 || c === 91) depth++;
          else if (c === 125 || c === 93) { if (--depth === 0) { i++; return true; } }
        }
        return false;
      }
      const s = i;
      while (i < n && b[i] !== 44 && b[i] !== 125 && b[i] !== 93 && b[i] > 32) i++;
      return i > s;
    };
    const lists = new Map();
    ws();
    if (b[i] !== 123) return null;
    i++;
    for (;;) {
      ws();
      if (b[i] === 125) return lists;
      if (b[i] !== 34) return null;
      const ks = i;
      if (!str()) return null;
      const key = new TextDecoder().decode(b.subarray(ks + 1, i - 1));
      ws();
      if (b[i++] !== 58) return null;
      ws();
      if (b[i] === 91) {
        const offs = [];
        i++;
        ws();
        if (b[i] === 93) i++;
        else {
          for (;;) {
            ws();
            const s = i;
            if (!value()) return null;
            offs.push(s, i);
            ws();
            if (b[i] === 44) { i++; continue; }
            if (b[i] === 93) { i++; break; }
            return null;
          }
        }
        lists.set(key, offs);
      } else {
        lists.delete(key);
        if (!value()) return null;
      }
      ws();
      if (b[i] === 44) i++;
      else if (b[i] !== 125) return null;
    }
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
    /** Keeps the bytes of books just read and finds the chunks [id, key, from, to] in them.
     *  False when they cannot be found as the page counted them: the page then writes afresh. */
    setBase(b, chunks) {
      bytes = ascii(b);
      b = bytes;
      base.clear();
      texts.clear();
      const lists = scan(b);
      if (!lists) return false;
      for (const [id, key, from, to] of chunks) {
        const offs = lists.get(key);
        if (!offs || 2 * to > offs.length) { base.clear(); return false; }
        base.set(id, [offs[2 * from], offs[2 * to - 1]]);
      }
      return true;
    },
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

// The worker: { base, chunks } keeps the books read; { id, url, headers, text | plan } posts one
// save and answers { id, ok, status, size } or { id, error } (error "lost" when a plan names a
// chunk the worker does not have).
function workerMain(scope, store) {
  scope.onmessage = async (e) => {
    const m = e.data;
    if (m.base) {
      if (!store.setBase(new Uint8Array(m.base), m.chunks)) scope.postMessage({ lost: true });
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

const SOURCE = `(${workerMain})(self, (${makeStore})());`;

// undefined: not tried yet; null: no worker can run here.
let worker;
const waiting = new Map();
let lastId = 0;
/** Called when the worker has lost the books' pieces (it could not read the bytes it was given,
 *  or it stopped): the page must write afresh. Set by the page. */
export const uploads = { onLost: () => {} };

/** Whether saves can leave from a worker here (not outside a browser, nor from a page opened
 *  from disk). */
export const canUpload = () => !!uploader();

/** Hands the bytes of the books just read to the worker (they are moved, not copied), with the
 *  chunks [id, key, from, to] the page cut them into. */
export function keepBase(buffer, chunks) {
  uploader()?.postMessage({ base: buffer, chunks }, [buffer]);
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
      for (const p of waiting.values()) p.reject(new Error('the save worker stopped'));
      waiting.clear();
      uploads.onLost();
    };
    worker = w;
  } catch { /* workers refused: the page sends */ }
  return worker;
}
