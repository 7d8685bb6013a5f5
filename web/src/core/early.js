// The page's first script, inlined in index.html's head and run before the page's own script is
// even read. Served by the host, it takes the session key the host gave this window in its
// address (#k=...), keeps it for the session so that a reload still works, and drops it from the
// visible address. Then it sets off what the start waits for most: the first screen kept for a
// large book (load.js) and the worker that reads the books (worker.js). Opened from disk there is
// no host to ask.
import { WORKER_MIN, startWorker } from './worker.js';

if (location.protocol.startsWith('http')) {
  const given = /^#k=([0-9a-f]+)$/.exec(location.hash);
  window.twKey = given ? given[1] : '';
  try {
    if (given) sessionStorage.setItem('tw_key', given[1]);
    else window.twKey = sessionStorage.getItem('tw_key') || '';
  } catch { /* storage blocked: the key lasts as long as this page */ }
  if (given) history.replaceState(null, '', location.pathname + location.search);
  const headers = { 'X-TW': '1', 'X-TW-Key': window.twKey };
  window.twFirstScreen = fetch('/api/first-screen', { headers, cache: 'no-store' }).catch(() => null);
  window.twWorker = startWorker({ books: new URL('/api/data', location.href).href, headers, min: WORKER_MIN, wait: true });
}
