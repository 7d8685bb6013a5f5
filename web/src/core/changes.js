// What changed in the books between two moments. Records in the lists are sealed, so a list is
// remembered as a copy of its array (pointers only) and a changed record is one that is no longer
// the same object; the few members beside the lists (company, closing ...) are small and are
// remembered as deep copies.

/** The books as they stand: each list as a copy of its array, every other member as a deep copy. */
export function snapshot(doc) {
  const snap = {};
  for (const k of Object.keys(doc)) snap[k] = Array.isArray(doc[k]) ? doc[k].slice() : copyOf(doc[k]);
  return snap;
}

/** Brings `snap` up to `doc` for the members `keys` (those a change touched): a list is made to
 *  hold the same records in place, which costs a pass of comparisons rather than a new array. */
export function catchUp(snap, doc, keys) {
  for (const k of keys) {
    const now = doc[k];
    const was = snap[k];
    if (!(k in doc)) delete snap[k];
    else if (!Array.isArray(now)) snap[k] = copyOf(now);
    else if (!Array.isArray(was)) snap[k] = now.slice();
    else {
      for (let i = 0; i < now.length; i++) if (was[i] !== now[i]) was[i] = now[i];
      was.length = now.length;
    }
  }
}

/** A deep copy of plain JSON data. */
export function copyOf(v) {
  if (v === null || typeof v !== 'object') return v;
  if (Array.isArray(v)) {
    const a = new Array(v.length);
    for (let i = 0; i < v.length; i++) a[i] = copyOf(v[i]);
    return a;
  }
  const o = {};
  for (const k of Object.keys(v)) o[k] = copyOf(v[k]);
  return o;
}

/** True when a and b hold the same JSON data. */
export function same(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!same(a[i], b[i])) return false;
    return true;
  }
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) if (!(k in b) || !same(a[k], b[k])) return false;
  return true;
}

/** What changed from `snap` to `doc`, skipping the members in `skip`: one { k, id, was, now } per
 *  record added (was null), removed (now null) or replaced, by list key and record id; a member
 *  beside the lists that changed is one such change with id ''. */
export function changesSince(snap, doc, skip) {
  const out = [];
  const keys = new Set([...Object.keys(snap), ...Object.keys(doc)]);
  for (const k of keys) {
    if (skip?.has(k)) continue;
    const was = snap[k];
    const now = doc[k];
    if (Array.isArray(was) && Array.isArray(now)) listChanges(k, was, now, out);
    else if (!same(was, now)) out.push({ k, id: '', was: was ?? null, now: now ?? null });
  }
  return out;
}

const idOf = (r) => (r && typeof r === 'object' && typeof r.id === 'string' ? r.id : r);

// The changes between two versions of one list. Most changes replace records where they stand or
// add them at the end, which one pass in step finds; from the first place where the lists part
// (a record taken out), the rest is matched by id.
function listChanges(k, was, now, out) {
  const n = Math.min(was.length, now.length);
  let i = 0;
  for (; i < n; i++) {
    const a = was[i];
    const b = now[i];
    if (a === b) continue;
    if (idOf(a) !== idOf(b)) break;
    out.push({ k, id: idOf(b), was: a, now: b });
  }
  if (i === n) {
    for (let j = n; j < now.length; j++) out.push({ k, id: idOf(now[j]), was: null, now: now[j] });
    for (let j = n; j < was.length; j++) out.push({ k, id: idOf(was[j]), was: was[j], now: null });
    return;
  }
  const kept = new Set(now.slice(i));
  const gone = new Map();
  for (let j = i; j < was.length; j++) if (!kept.has(was[j])) gone.set(idOf(was[j]), was[j]);
  const stayed = new Set(was.slice(i));
  for (let j = i; j < now.length; j++) {
    const b = now[j];
    if (stayed.has(b)) continue;
    const id = idOf(b);
    const a = gone.get(id);
    if (a !== undefined) gone.delete(id);
    out.push({ k, id, was: a ?? null, now: b });
  }
  for (const [id, a] of gone) out.push({ k, id, was: a, now: null });
}

/** The members of two versions of a record whose values differ, in the order the records name them. */
export function changedFields(was, now) {
  const fields = [];
  for (const f of new Set([...Object.keys(was || {}), ...Object.keys(now || {})])) {
    if (!same(was?.[f], now?.[f])) fields.push(f);
  }
  return fields;
}
