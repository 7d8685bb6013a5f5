// The history of changes: every change to the books becomes one event (when, what, which records,
// each field's old and new value), kept in order for the save to carry to the host with the books
// that hold the change. The same moment is where the closing date is enforced (closing.js): a change
// is taken in here, or refused and put back whole.
//
// A change is taken in at the end of every all-or-nothing change (`tx`), after every click and form
// of the page, and before every save, so changes made outside a `tx` are never missed.
import { asciiJSON, uid } from './util.js';
import { catchUp, changedFields, changesSince, copyOf, snapshot } from './changes.js';
import { ClosedError, CLOSED_OFFER, closedParts, closedThrough, earliestDate, partsOf } from './closing.js';
import { labelOf, nounOf, pluralOf, recordWords } from './record-kinds.js';

// Members that are the page's working state rather than the books' records: a running timer, an
// unfinished reconciliation's ticks, a dismissed notice.
const UNTRACKED = new Set(['timer', 'reconDrafts', 'hideBackupNudge']);

// The lists whose records lead the words of an event, in order: what the owner acted on rather
// than what followed from it (the journal, stock counts, item quantities).
const LEAD = ['credits', 'invoices', 'estimates', 'bills', 'expenses', 'recons', 'statements', 'bankLines', 'imports', 'recurring', 'time',
  'stock', 'clients', 'items', 'projects', 'tasks', 'accounts', 'bankRules', 'bankLinks', 'bankProfiles',
  'journal', 'reconEdits'];

// Texts longer than this are kept cut in an event (a logo is a picture of many kilobytes).
const LONG_TEXT = 2000;

// The books as the last change taken in left them, and which books those are.
let base = null;
let baseDoc = null;
// Counts the changes taken in and put back, so a refused change is made later only over the same books.
let moves = 0;
// The events not yet handed to a save, as JSON texts of ASCII characters.
const waiting = [];
// Members the next event carries beside what it changed (what the owner was warned of), or null.
let marks = null;
// Whether changes are taken in at all: a program that builds books in bulk (the data generator)
// makes its own events and turns this off.
let keeping = true;

/** Turns taking changes in on or off; on again, the books as they stand are the new start. */
export function keepHistory(on) {
  keeping = on;
  if (on && baseDoc) startFrom(baseDoc);
}

/** Has the next event carry `fields` beside what it changed: a reconciliation's record changed
 *  after its warning is marked so, for the reconciliation to find in the history. */
export function markNextEvent(fields) {
  marks = { ...marks, ...fields };
}

/** Takes `doc` as the books the next change starts from (new books were loaded or restored). */
export function startFrom(doc) {
  baseDoc = doc;
  base = doc ? snapshot(doc) : null;
  moves++;
  // The first comparison of a large book's lists runs before the engine has compiled it; done once
  // while the page is idle, the owner's first change does not pay for that.
  if (doc && globalThis.requestIdleCallback) requestIdleCallback(() => { if (baseDoc === doc) changesSince(base, doc, UNTRACKED); });
}

/** Takes in what changed in the books `doc` since the last change taken in, as one event named by
 *  `words` ({ do, act }, else worked out from the change). A change touching the closed period is
 *  put back and refused with a ClosedError, unless `allowed` (made with the password). */
export function takeChange(doc, words, allowed = false) {
  if (!doc || !keeping) return;
  if (baseDoc !== doc) {
    startFrom(doc);
    return;
  }
  const changes = changesSince(base, doc, UNTRACKED);
  if (!changes.length) {
    // The working state is kept as it stands after each action, so a refusal puts it back too.
    catchUp(base, doc, UNTRACKED);
    return;
  }
  const through = closedThrough(base);
  const parts = partsOf(changes);
  if (through && !allowed) {
    const closed = closedParts(parts, through);
    if (closed.length) refuse(doc, through, closed, words);
  }
  waiting.push(asciiJSON(JSON.stringify({ ...eventOf(changes, words, through, allowed, parts), ...marks })));
  marks = null;
  catchUp(base, doc, new Set([...UNTRACKED, ...changes.map((c) => c.k)]));
  moves++;
}

// Puts the books back as the last change left them and throws the refusal, which can make the
// change after all.
function refuse(doc, through, parts, words) {
  const after = snapshot(doc);
  const marked = marks;
  marks = null;
  putBack(doc, base);
  const at = ++moves;
  const err = new ClosedError(through, parts, () => {
    if (baseDoc !== doc || moves !== at) throw new Error('The books have changed since. Make the change again.');
    putBack(doc, after);
    marks = marked;
    takeChange(doc, words, true);
  });
  if (CLOSED_OFFER.show) setTimeout(() => CLOSED_OFFER.show(err), 0);
  throw err;
}

// Makes the books hold `snap` again. Lists that hold the same records keep their arrays, so what
// follows them (the ledger's running totals) need not start over.
function putBack(doc, snap) {
  for (const k of Object.keys(doc)) if (!(k in snap)) delete doc[k];
  for (const k of Object.keys(snap)) {
    const v = snap[k];
    if (!Array.isArray(v)) doc[k] = copyOf(v);
    else if (!sameRecords(doc[k], v)) doc[k] = v.slice();
  }
}

function sameRecords(a, b) {
  if (!Array.isArray(a) || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Records an event that is not a change of records (a restore): `words` is
 *  { do, act }. The books as they stand become the start of the next change. */
export function noteEvent(words) {
  waiting.push(asciiJSON(JSON.stringify({ id: uid(), at: localStamp(), do: words.do, act: words.act })));
  if (baseDoc) startFrom(baseDoc);
}

/** Hands over the events waiting, as lines each ending in "\n" (ASCII only), and forgets them;
 *  give them back with `putBackEvents` when the save failed. */
export function takeEvents() {
  const text = waiting.length ? waiting.join('\n') + '\n' : '';
  waiting.length = 0;
  return text;
}

/** Puts events a save could not deliver back in front of those made since. */
export function putBackEvents(text) {
  if (text) waiting.unshift(...text.slice(0, -1).split('\n'));
}

/** How many events wait for a save. */
export const eventsWaiting = () => waiting.length;

/** The moment as local time with its offset from UTC: 2026-12-18T10:53:20-05:00. */
export function localStamp(d = new Date()) {
  const p = (n) => String(Math.abs(n)).padStart(2, '0');
  const off = -d.getTimezoneOffset();
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:` +
    `${p(d.getSeconds())}${off < 0 ? '-' : '+'}${p(Math.trunc(off / 60))}:${p(off % 60)}`;
}

// Journal entries a document posts follow from it and are named by it; only the owner's own entries
// and what is removed are listed apart.
const follows = (ch) => ch.k === 'journal' && !ch.was && ch.now?.src && ch.now.src.t !== 'je';

/** The event of `changes` (whose dated parts are `parts`, see closing.js): { id, at, do, act, recs,
 *  ch, on?, closed?, ex? }. */
export function eventOf(changes, words, through = '', allowed = false, parts = partsOf(changes)) {
  const recs = [];
  const ch = [];
  for (const c of changes) {
    if (!c.id) {
      memberChanges(c, ch);
      continue;
    }
    if (follows(c)) continue;
    recs.push([c.k, c.id, labelOf(c.k, c.now || c.was)]);
    if (!c.now) ch.push({ k: c.k, id: c.id, gone: c.was });
    else if (c.was) for (const f of changedFields(c.was, c.now)) ch.push({ k: c.k, id: c.id, f, was: cut(c.was[f]), now: cut(c.now[f]) });
  }
  const named = words || headline(changes);
  const ev = { id: uid(), at: localStamp(), do: named.do, act: named.act, recs, ch };
  const on = earliestDate(parts);
  if (on) ev.on = on;
  if (through) ev.closed = through;
  if (allowed) ev.ex = 1;
  return ev;
}

// A member beside the lists: field by field where it is a record (the company's details), the
// closing password only as "changed".
function memberChanges(c, ch) {
  const rec = (v) => v && typeof v === 'object' && !Array.isArray(v);
  if (!rec(c.was) || !rec(c.now)) {
    ch.push({ k: c.k, id: '', f: '', was: cut(c.was), now: cut(c.now) });
    return;
  }
  for (const f of changedFields(c.was, c.now)) {
    const secret = c.k === 'closing' && f !== 'date';
    ch.push({ k: c.k, id: '', f, was: secret ? '(hidden)' : cut(c.was[f]), now: secret ? '(hidden)' : cut(c.now[f]) });
  }
}

const cut = (v) => (v === undefined ? null
  : typeof v === 'string' && v.length > LONG_TEXT ? `${v.slice(0, 40)}… (${v.length.toLocaleString('en-US')} characters)` : v);

// What the change did, in words, worked out from the records it touched: the first of the leading
// lists, by what happened to its records ("Invoice INV-1042 voided", "3 expenses created").
function headline(changes) {
  const rank = (k) => {
    const i = LEAD.indexOf(k);
    return i < 0 ? LEAD.length : i;
  };
  const records = changes.filter((c) => c.id && !follows(c));
  if (!records.length) {
    const c = changes[0];
    return { do: 'edited', act: `${c.k === 'company' ? 'Company details' : nounOf(c.k)} edited` };
  }
  const lead = records.reduce((a, c) => (rank(c.k) < rank(a.k) ? c : a));
  const what = verbOf(lead);
  const alike = records.filter((c) => c.k === lead.k && verbOf(c).do === what.do);
  if (alike.length > 1) return { do: what.do, act: `${alike.length.toLocaleString('en-US')} ${pluralOf(lead.k).toLowerCase()} ${what.do}` };
  const name = recordWords(lead.k, lead.now || lead.was);
  return { do: what.do, act: what.part ? `${what.part} ${name}` : `${name} ${what.do}` };
}

// What happened to one record: created, removed, voided, a payment added or removed, or edited.
function verbOf(c) {
  if (!c.was) return { do: 'created' };
  if (!c.now) return { do: 'removed' };
  if (c.now.void && !c.was.void) return { do: 'voided' };
  const fields = changedFields(c.was, c.now);
  if (fields.length === 1 && fields[0] === 'payments') {
    const more = (c.now.payments?.length || 0) > (c.was.payments?.length || 0);
    return { do: 'edited', part: more ? 'Payment added to' : 'Payment removed from' };
  }
  return { do: 'edited' };
}

