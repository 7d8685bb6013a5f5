// The history of changes kept in the browser's storage when no host serves the page (the page
// opened from disk): the same chained lines the host writes, under HISTORY_KEY.
import { HISTORY_KEY, chainLine } from './history-chain.js';

// The number and hash of the last line of `text`, or of nothing.
function lastOf(text) {
  const end = text.endsWith('\n') ? text.length - 1 : text.length;
  const line = text.slice(text.lastIndexOf('\n', end - 1) + 1, end);
  try {
    const ev = JSON.parse(line);
    return { n: Number(ev.n) || 0, hash: String(ev.hash || '') };
  } catch {
    return { n: 0, hash: '' };
  }
}

/** Appends the events `events` (lines each ending in "\n") to the history in `storage`, chained to
 *  its last line. Throws when the storage refuses the write. */
export function keepInBrowser(storage, events) {
  if (!events) return;
  let text = storage.getItem(HISTORY_KEY) || '';
  if (text && !text.endsWith('\n')) text += '\n';
  let { n, hash } = lastOf(text);
  for (const ev of events.slice(0, -1).split('\n')) {
    const line = chainLine(hash, ++n, '', ev);
    hash = line.slice(-66, -2);
    text += line + '\n';
  }
  storage.setItem(HISTORY_KEY, text);
}
