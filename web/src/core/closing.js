// The closing date: once the books are closed through a day, nothing dated on or before it is
// created, changed, voided or removed, whatever the way in. The check looks at what a change did to
// the books (core/history.js runs it as every change is taken in), not at the forms, so no feature
// can forget it. A refused change is put back whole and can be allowed once with the password.
import { longDate } from './util.js';
import { changedFields } from './changes.js';
import { recordWords } from './record-kinds.js';

/** The last day the books `doc` have closed ('yyyy-mm-dd'), or '' while nothing is closed. */
export const closedThrough = (doc) => doc?.closing?.date || '';

// Members that only point a record at another: changing them alone leaves the record's own figures
// as they were (December's time billed on a January invoice, or kept when its task is deleted).
const LINKS = { time: new Set(['invoiceId', 'taskId']) };

// Lists that copy what the bank sent: a statement's lines keep the bank's dates, but what they made
// or changed in the books is checked as those records, so a statement reaching back past the
// closing date can still be imported for its open days.
const BANKS_OWN = new Set(['statements', 'bankLines']);

// Lists whose records put no figure in the books (an estimate posts nothing until it becomes an
// invoice, which is checked as one): the closed period does not hold them.
const NO_FIGURES = new Set(['estimates']);

// The member that dates a record, where it is not `date`: a reconciliation is of the day its
// statement ends.
const DATED_BY = { recons: 'end' };
const dateOf = (k, rec) => rec[DATED_BY[k] || 'date'];

const isDate = (d) => typeof d === 'string' && /^\d{4}-\d\d-\d\d$/.test(d);

// The parts of a record that are records of their own with a date (an invoice's payments, each
// with its id); a reconciliation's copies of what it cleared are not.
const datedItems = (v) => Array.isArray(v) && v.some((x) => x && typeof x === 'object' && typeof x.id === 'string' && isDate(x.date));

/** The dated parts one change touches: [{ date, words }], the record itself by its own date and
 *  each payment-like item inside it by the item's. Members beside the lists carry no date. */
export function datedParts(ch) {
  if (!ch.id || BANKS_OWN.has(ch.k) || NO_FIGURES.has(ch.k)) return [];
  const parts = [];
  const add = (date, words) => { if (isDate(date)) parts.push({ date, words }); };
  const whole = (rec) => {
    add(dateOf(ch.k, rec), recordWords(ch.k, rec));
    for (const f of Object.keys(rec)) if (datedItems(rec[f])) for (const x of rec[f]) add(x?.date, itemWords(ch.k, rec, f));
  };
  if (!ch.was || !ch.now) {
    whole(ch.was || ch.now);
    return parts;
  }
  let own = false;
  for (const f of changedFields(ch.was, ch.now)) {
    if (LINKS[ch.k]?.has(f)) continue;
    if (datedItems(ch.was[f]) || datedItems(ch.now[f])) {
      for (const date of changedItemDates(ch.was[f], ch.now[f])) add(date, itemWords(ch.k, ch.now, f));
    } else own = true;
  }
  if (own) {
    add(dateOf(ch.k, ch.was), recordWords(ch.k, ch.was));
    if (dateOf(ch.k, ch.now) !== dateOf(ch.k, ch.was)) add(dateOf(ch.k, ch.now), recordWords(ch.k, ch.now));
  }
  return parts;
}

// What one dated item inside a record is called, by the member holding it.
const ITEM_NOUN = { payments: 'A payment', credits: 'Credit applied', refunds: 'A refund' };
const itemWords = (k, rec, f) => `${ITEM_NOUN[f] || `An entry in ${f}`} of ${recordWords(k, rec)}`;

// The dates of the items added, removed or changed between two versions of a dated part (matched
// by id, else by position).
function changedItemDates(was = [], now = []) {
  const key = (x, i) => (x && typeof x.id === 'string' && x.id ? x.id : `#${i}`);
  const before = new Map(was.map((x, i) => [key(x, i), x]));
  const dates = [];
  now.forEach((x, i) => {
    const k = key(x, i);
    const old = before.get(k);
    before.delete(k);
    if (old === x || JSON.stringify(old) === JSON.stringify(x)) return;
    dates.push(x?.date);
    if (old) dates.push(old.date);
  });
  for (const old of before.values()) dates.push(old?.date);
  return dates;
}

// A journal entry a document posted, as opposed to the owner's own entry.
const posted = (ch) => ch.k === 'journal' && (ch.was || ch.now).src?.t !== 'je';

/** Every dated part the changes touch, each marked `posted` when it is an entry a document posted. */
export const partsOf = (changes) => changes.flatMap((ch) => datedParts(ch).map((p) => ({ ...p, posted: posted(ch) })));

/** The dated parts among `parts` (partsOf) that fall on or before `through`: the owner's own
 *  records, or where the change reaches none of them, the journal entries they posted. */
export function closedParts(parts, through) {
  const closed = parts.filter((p) => p.date <= through);
  const own = closed.filter((p) => !p.posted);
  return own.length ? own : closed;
}

/** The earliest date among `parts` (partsOf), or ''. */
export function earliestDate(parts) {
  let first = '';
  for (const p of parts) if (!first || p.date < first) first = p.date;
  return first;
}

/** A change refused because it touches the closed period. `redo()` makes it after all, marked in
 *  the history as made with the password; it throws when the books have moved on meanwhile. */
export class ClosedError extends Error {
  constructor(through, parts, redo) {
    const named = [...new Set(parts.map((p) => `${p.words} (${longDate(p.date)})`))];
    const shown = named.length > 3 ? [...named.slice(0, 3), `${named.length - 3} more`] : named;
    super(`The books are closed through ${longDate(through)}. This would change ${shown.join(', ')}, ` +
      'dated in the closed period. Nothing was changed.');
    this.closing = through;
    this.parts = parts;
    this.redo = redo;
  }
}

/** What the page does after a refusal: show(err) offers to enter the password. Set by the page. */
export const CLOSED_OFFER = { show: null };
