// Sends a large text body from a worker. Given a text body, fetch converts it to bytes on the page's
// own thread before the request starts, which held a page with a large book still for seconds after
// every change; in a worker that conversion and the upload happen beside the page.

const SOURCE = `onmessage = async (e) => {
  const { id, url, headers, text } = e.data;
  try {
    const r = await fetch(url, { method: 'POST', headers, body: new Blob([text]) });
    await r.text(); // an unread reply keeps its connection busy
    postMessage({ id, ok: r.ok, status: r.status });
  } catch (err) {
    postMessage({ id, error: String((err && err.message) || err) });
  }
};`;

// undefined: not tried yet; null: no worker can run here.
let worker;
const waiting = new Map();
let lastId = 0;

/** Posts text to url from the worker: a promise of { ok, status } that rejects on a network error.
 *  Null where no worker can run (outside a browser, or a page opened from disk): send it yourself. */
export function postFromWorker(url, headers, text) {
  const w = uploader();
  if (!w) return null;
  const id = ++lastId;
  const href = new URL(url, globalThis.location.href).href;
  return new Promise((resolve, reject) => {
    const direct = () => globalThis.fetch(href, { method: 'POST', headers, body: text });
    waiting.set(id, { resolve, reject, direct });
    w.postMessage({ id, url: href, headers, text });
  });
}

function uploader() {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker !== 'function' || !globalThis.location?.protocol.startsWith('http')) return null;
  try {
    const w = new Worker(URL.createObjectURL(new Blob([SOURCE], { type: 'text/javascript' })));
    w.onmessage = ({ data }) => {
      const p = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error) p.reject(new Error(data.error));
      else p.resolve(data);
    };
    // A worker that cannot start (a browser's policy, say) hands its uploads back to the page.
    w.onerror = () => {
      worker = null;
      for (const p of waiting.values()) p.resolve(p.direct());
      waiting.clear();
    };
    worker = w;
  } catch { /* workers refused: the page sends */ }
  return worker;
}
