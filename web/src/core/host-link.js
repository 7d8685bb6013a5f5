// The page's link to the host: whether a host serves the books (`serverMode`), the requests to it
// with the session key, its last state report (`SYS`), and the one line a page turned away shows.
import { APP, esc } from './books.js';

/** True once /api/data answered with X-TW-Server; never changes afterwards. */
export let serverMode = false;
/** The host's last state report (/api/state), or null. */
export let SYS = null;

// The browser facilities the page talks through, replaceable by tests.
export const io = {
  fetch: (...a) => globalThis.fetch(...a),
  storage: () => globalThis.localStorage,
};

/** Marks the page as served by the host, for good. */
export function enterServerMode() { serverMode = true; }

/** What the page shows, and nothing else, when the host turns it away for want of its session key. */
export const NO_KEY = 'Open Tillwright from its shortcut.';
/** What the page shows, before the host's reason, when the host answers but cannot hand over the books. */
export const NO_BOOKS = 'Tillwright could not open your books.';
/** True once the host turned the page away: from then on it shows only one line and sends nothing. */
export let turnedAway = false;

// Every request to the host carries the session key that index.html's first script took from the
// window's address (see there); a page without it is turned away.
/** The session key, which the goodbye beacon carries as its body. */
export const sessionKey = () => globalThis.twKey || '';
/** Headers of a request to the host. */
export const hostHeaders = () => ({ 'X-TW': '1', 'X-TW-Key': sessionKey() });
/** Headers of a request to the host with a JSON body. */
export const jsonHeaders = () => ({ 'Content-Type': 'application/json', ...hostHeaders() });

/** Replaces the page with one line, so nothing on screen passes for usable books: the host refused
 *  the page's key (opened by hand rather than from the shortcut, by another account, or left open
 *  while the host restarted with a new key), or could not hand over the books. */
export function turnAway(line = NO_KEY) {
  turnedAway = true;
  const body = globalThis.document?.body;
  if (body) body.innerHTML = `<p class="turned-away">${esc(line)}</p>`;
}

/** True when the host refused a request for want of the session key. */
export const refused = (r) => r?.status === 403;

/** A parsed JSON object, or null for anything else (including text that does not parse). */
export function parseDoc(text) {
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

/** Reads a reply to its end and drops it, so the browser can release what the request holds. */
export const drain = (r) => r.text().catch(() => {});

/** Calls a host endpoint: GET without a body, POST with one. Gives the reply object or throws an
 *  Error carrying the host's message. */
export async function sys(path, body) {
  const r = await io.fetch('/api/' + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: jsonHeaders(),
    cache: 'no-store',
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const j = parseDoc(await r.text()) || {};
  if (refused(r)) turnAway();
  if (!r.ok || j.ok === false) throw new Error(j.error || `${APP.name} could not do that (HTTP ${r.status}).`);
  return j;
}

/** Takes a state object the host sent (with the books at start, or with a reply: the backup
 *  endpoints answer with one). */
export function setSys(state) { SYS = state; }

/** Refreshes `SYS` from the host; a failure keeps the previous state. */
export async function refreshSys() {
  if (!serverMode) return;
  try {
    SYS = await sys('state');
  } catch { /* keep the old state */ }
}
