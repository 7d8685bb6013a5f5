// Where the Audit Trail reads the history of changes: from the host (history.jsonl, and later only
// what was appended to it), or with no host from the browser's storage.
import { HISTORY_KEY } from '../core/history-chain.js';
import { drain, hostHeaders, io, serverMode } from '../core/host-link.js';

const decoder = new TextDecoder();
// At most about this many bytes are made into lines at a time, however much arrives at once.
const PIECE = 1 << 20;

/** The history after the first `held` (a `held` an earlier read gave; 0 for all of it):
 *  { restart, pieces }. pieces is an async iterable of { lines, held }: the next lines in order,
 *  and what is held once they are taken in. restart is true when the history no longer starts
 *  with what was held (it was replaced): then the pieces are all of it. Throws an Error the owner
 *  can read when the host cannot hand it over. */
export async function readHistory(held = 0) {
  return serverMode ? fromHost(held) : fromStorage(held);
}

// Under the host `held` counts bytes: a later request asks only for what follows them.
async function fromHost(held) {
  const r = await io.fetch(held ? `/api/history?from=${held}` : '/api/history', { headers: hostHeaders(), cache: 'no-store' });
  if (!r.ok) {
    drain(r);
    throw new Error(`The history of changes could not be read (HTTP ${r.status}).`);
  }
  if (held && r.headers.has('X-TW-History-Size') && Number(r.headers.get('X-TW-History-Size')) < held) {
    drain(r);
    return { ...(await fromHost(0)), restart: true };
  }
  return { restart: false, pieces: linesArriving(r.body, held) };
}

// The whole lines of a reply as its bytes arrive, a piece of at most about a megabyte at a time:
// a long history is made into lines while the rest is still coming, and no one buffer ever holds
// all of it. A line break is never inside a character's bytes, so each piece decodes alone. The
// rest of an append still being written is left for the next read.
async function* linesArriving(body, held) {
  if (!body) return;
  const reader = body.getReader();
  let rest = new Uint8Array(0);
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    const bytes = rest.length ? new Uint8Array(rest.length + value.length) : value;
    if (rest.length) {
      bytes.set(rest);
      bytes.set(value, rest.length);
    }
    const whole = bytes.lastIndexOf(10) + 1;
    rest = bytes.slice(whole);
    for (let at = 0; at < whole;) {
      const end = at + PIECE >= whole ? whole : bytes.indexOf(10, at + PIECE) + 1;
      const lines = decoder.decode(bytes.subarray(at, end)).split('\n');
      lines.pop();
      held += end - at;
      at = end;
      yield { lines, held };
    }
  }
}

// Without a host `held` counts lines: the stored text is written whole each time, never torn.
async function fromStorage(held) {
  let text = '';
  try {
    text = io.storage()?.getItem(HISTORY_KEY) || '';
  } catch { /* storage unavailable: no history */ }
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  const restart = lines.length < held;
  return { restart, pieces: [{ lines: restart ? lines : lines.slice(held), held: lines.length }] };
}
