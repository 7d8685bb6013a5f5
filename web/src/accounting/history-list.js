// The Audit Trail's logic: the history's lines read into entries for the list (each with its
// lower-case search text, made once), the filters, the selection of changes to closed periods, the
// words for records and changes, and the CSV export. Lines are kept as they came; an event is read
// again from its line when it is drawn or exported, so a long history holds little beside its
// text. No DOM: importable in Node.
import { db } from '../core/books.js';
import { atWords, num, readLine } from '../core/history-chain.js';
import { nounOf } from '../core/record-kinds.js';
import { toCsv } from '../core/csv.js';

// "clientId" → "Client id": a field or member name in words.
function keyWords(k) {
  const w = String(k).replace(/([a-z0-9])([A-Z])/g, '$1 $2').toLowerCase();
  return w.charAt(0).toUpperCase() + w.slice(1);
}

/** A changed value in words: texts as they are, "(empty)", "(none)" for no value, other values
 *  (numbers, lists, records) as JSON. */
function valueWords(v) {
  if (v === undefined || v === null) return '(none)';
  if (v === '') return '(empty)';
  if (typeof v === 'string') return v;
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

/** A record an event touched, [list, id, label], in words: "Invoice INV-1042", or the noun alone. */
export const touchedWords = ([list, , label]) => `${nounOf(list)} ${label || ''}`.trim();

/** What a change concerns, in words: the record by its label among the event's records, or the
 *  member of the books beside the lists ("Company"). */
export function changedRecord(ev, c) {
  if (!c.id) return keyWords(c.k);
  const rec = (ev.recs || []).find((r) => r[0] === c.k && r[1] === c.id);
  return rec ? touchedWords(rec) : nounOf(c.k);
}

/** A removed record whole, one "Field: value" text for each of its fields. */
export function goneWords(gone) {
  if (gone === null || typeof gone !== 'object' || Array.isArray(gone)) return [valueWords(gone)];
  return Object.entries(gone).map(([k, v]) => `${keyWords(k)}: ${valueWords(v)}`);
}

/** A change in words: "Notes: old → new", led by the record ("Invoice INV-1 · Notes: …") when the
 *  event touched more than one, or by the member of the books it changed ("Company · Name: …");
 *  a removed record as "Journal entry removed: Memo: Rent; …". */
export function changeWords(ev, c) {
  if (c.gone !== undefined) return `${changedRecord(ev, c)} removed: ${goneWords(c.gone).join('; ')}`;
  const lead = !c.id || (ev.recs || []).length > 1 ? `${changedRecord(ev, c)} · ` : '';
  const what = c.f ? `${keyWords(c.f)}: ` : '';
  return `${lead}${what}${valueWords(c.was)} → ${valueWords(c.now)}`;
}

/** True for a change to a closed period: made with the closing password, or touching a date on or
 *  before the closing date the books had then. */
export const closedPeriodChange = (ev) =>
  !!ev.ex || (typeof ev.on === 'string' && typeof ev.closed === 'string' && ev.on !== '' && ev.closed !== '' && ev.on <= ev.closed);

/** The kind of action an event names ("edited"), as text. */
const actionOf = (ev) => (ev.do == null ? '' : String(ev.do));

// Everything a search may find in an event, in one lower-case text.
function searchText(ev) {
  const parts = [String(ev.n), atWords(ev.at, true), ev.at, ev.user, actionOf(ev), ev.act];
  for (const r of ev.recs || []) parts.push(touchedWords(r));
  for (const c of ev.ch || []) parts.push(changeWords(ev, c));
  if (ev.ex) parts.push('exception');
  return parts.join('\n').toLowerCase();
}

// A yyyy-mm-dd day as the number yyyymmdd, which compares faster than its text (0 for no day).
const dayNumber = (iso) => Number(`${iso.slice(0, 4)}${iso.slice(5, 7)}${iso.slice(8, 10)}`) || 0;

/** The list's entry for line i of the history: { i, n, day (the day as written, as yyyymmdd),
 *  user, act (the kind of action), kinds (list keys touched), closed (a change to a closed
 *  period), text (what a search looks in) }; a line that cannot be read gives { i, bad: true, text }. */
function entryOf(line, i) {
  const ev = readLine(line);
  if (!ev) return { i, bad: true, text: String(line).toLowerCase() };
  const kinds = [];
  for (const r of ev.recs || []) if (!kinds.includes(r[0])) kinds.push(r[0]);
  return {
    i, n: ev.n, day: dayNumber(ev.at), user: ev.user, act: actionOf(ev), kinds, closed: closedPeriodChange(ev),
    text: searchText(ev),
  };
}

/** The history as the list holds it: its lines in file order and their entries, made a slice at
 *  a time (step), and the record kinds, actions and users present, for the filters. */
export class HistoryList {
  constructor() { this.clear(); }

  /** Forgets every line (the history is read again from its start). */
  clear() {
    this.lines = [];
    this.entries = [];
    this.kinds = new Set();
    this.actions = new Set();
    this.users = new Set();
    // Changes whenever entries are dropped, so what was worked out from them is known to be old.
    this.era = (this.era || 0) + 1;
  }

  /** Takes lines that follow those held; their entries are made by step. */
  add(lines) {
    for (const l of lines) this.lines.push(l);
  }

  /** True once every line held has its entry. */
  get ready() { return this.entries.length === this.lines.length; }

  /** Makes entries until all lines have one or the time `until` (performance.now()) has passed;
   *  true once all have. */
  step(until = Infinity) {
    const { lines, entries } = this;
    while (entries.length < lines.length) {
      const e = entryOf(lines[entries.length], entries.length);
      entries.push(e);
      if (!e.bad) {
        for (const k of e.kinds) this.kinds.add(k);
        if (e.act) this.actions.add(e.act);
        if (e.user) this.users.add(e.user);
      }
      if ((entries.length & 63) === 0 && performance.now() > until) return this.ready;
    }
    return true;
  }
}

/** Whether an entry passes the filters: from and to (yyyy-mm-dd, the days as written, inclusive),
 *  kind (a list key among the records touched), act (the kind of action), user, q (every word of
 *  it somewhere in the event, in any case), closed (changes to closed periods only), span ([first,
 *  last] line indexes: those lines only). A line that cannot be read is judged by the search and
 *  the span alone, and any other filter leaves it out. */
export function entryFilter(f) {
  const words = String(f.q || '').toLowerCase().split(/\s+/).filter(Boolean);
  const judged = f.from || f.to || f.kind || f.act || f.user || f.closed;
  const from = f.from ? dayNumber(f.from) : 0;
  const to = f.to ? dayNumber(f.to) : 0;
  return (e) => !(f.span && (e.i < f.span[0] || e.i > f.span[1])) &&
    !(e.bad ? judged : (from && e.day < from) || (to && e.day > to) || (f.kind && !e.kinds.includes(f.kind)) ||
      (f.act && e.act !== f.act) || (f.user && e.user !== f.user) || (f.closed && !e.closed)) &&
    words.every((w) => e.text.includes(w));
}

/** The entries (in file order) the filters let through (entryFilter), newest first. */
export function filterEntries(entries, f) {
  const ok = entryFilter(f);
  const out = [];
  for (let k = entries.length - 1; k >= 0; k--) if (ok(entries[k])) out.push(entries[k]);
  return out;
}

/** filterEntries over a HistoryList's entries, kept between calls while neither the list nor the
 *  filters change; a search that only adds to the text of the last one looks among what that one
 *  found, so each key typed costs less than the one before. Gives a function (list, filters). */
export function keptFilter() {
  let last = null;
  return (hl, f) => {
    const others = JSON.stringify([f.from, f.to, f.kind, f.act, f.user, !!f.closed, f.span]);
    const q = String(f.q || '').toLowerCase();
    const same = last && last.hl === hl && last.era === hl.era && last.length === hl.entries.length && last.others === others;
    if (same && last.q === q) return last.out;
    const out = same && q.startsWith(last.q) ? last.out.filter(entryFilter(f)) : filterEntries(hl.entries, f);
    last = { hl, era: hl.era, length: hl.entries.length, others, q, out };
    return out;
  };
}

const CSV_HEAD = ['Number', 'Time', 'User', 'Action', 'Records', 'Changes'];

/** CSV text of the entries (from `lines`, the history's lines): one row per event with its number,
 *  its time as written, the user, the action (marked when made with the closing password), the
 *  records touched and the changes, one a line. A line that cannot be read is a row saying so,
 *  with its text as it is. */
export function historyCsv(entries, lines) {
  const rows = [CSV_HEAD];
  for (const e of entries) {
    const ev = e.bad ? null : readLine(lines[e.i]);
    if (!ev) {
      rows.push(['', '', '', `Line ${num(e.i + 1)} of the history cannot be read`, '', lines[e.i]]);
      continue;
    }
    rows.push([String(ev.n), ev.at, ev.user, ev.ex ? `${ev.act} (made with the closing password)` : ev.act,
      (ev.recs || []).map(touchedWords).join('\n'), (ev.ch || []).map((c) => changeWords(ev, c)).join('\n')]);
  }
  return toCsv(rows);
}

// The ids of each list's records, for as long as the list is the same array of the same length.
const idSets = new Map();

/** True while the record `id` of list `list` is in the books. */
export function recordExists(list, id) {
  const recs = db?.[list];
  if (!Array.isArray(recs)) return false;
  let known = idSets.get(list);
  if (!known || known.recs !== recs || known.length !== recs.length) {
    known = { recs, length: recs.length, ids: new Set(recs.map((r) => r?.id)) };
    idSets.set(list, known);
  }
  return known.ids.has(id);
}

/** Forgets the ids recordExists keeps: the books have changed. */
export const forgetRecordIds = () => idSets.clear();
