// The books as JSON text for saving: exactly what JSON.stringify gives, but a large book's journal
// is not serialized again on every save. Each entry's text is kept from the first save that wrote
// it. Posted entries are never edited in place (they are appended, or removed by replacing the
// journal), so the kept text stays true for as long as the entry lives; entries are frozen when
// their text is kept, so a change in place would fail loudly instead of saving stale text.

const entryText = new WeakMap();

// Freezes an entry with its lines and source, so its kept text cannot fall behind.
function freezeEntry(e) {
  if (Array.isArray(e.lines)) {
    for (const l of e.lines) if (l && typeof l === 'object') Object.freeze(l);
    Object.freeze(e.lines);
  }
  if (e.src && typeof e.src === 'object') Object.freeze(e.src);
  Object.freeze(e);
}

function entryJSON(e) {
  if (e === null || typeof e !== 'object') return JSON.stringify(e) ?? 'null';
  let t = entryText.get(e);
  if (t === undefined) {
    t = JSON.stringify(e) ?? 'null';
    freezeEntry(e);
    entryText.set(e, t);
  }
  return t;
}

/** JSON.stringify(doc), with the journal's entries taken from their kept texts. The pieces are
 *  joined once: on a large book every intermediate copy of tens of megabytes costs time. */
export function booksText(doc) {
  const pieces = [];
  for (const k of Object.keys(doc)) {
    const key = `${JSON.stringify(k)}:`;
    const j = doc[k];
    if (k === 'journal' && Array.isArray(j) && j.length) {
      // One piece per entry; the key and brackets ride on the first and last.
      const first = pieces.length;
      for (let i = 0; i < j.length; i++) pieces.push(entryJSON(j[i]));
      pieces[first] = `${key}[${pieces[first]}`;
      pieces[pieces.length - 1] += ']';
    } else {
      const v = JSON.stringify(j);
      if (v !== undefined) pieces.push(key + v);
    }
  }
  if (!pieces.length) return '{}';
  pieces[0] = `{${pieces[0]}`;
  pieces[pieces.length - 1] += '}';
  return pieces.join(',');
}
