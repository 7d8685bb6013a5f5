// Journal entries: reading the whole journal newest first, and the entries no other screen
// makes (free-form manual entries and the owner-contribution, owner-draw and transfer quick
// entries). Pure logic over `db`; the screen is in journal-views.js.
import { db, r2, tx, uid } from '../core/books.js';
import { post, SRC } from '../core/ledger.js';
import { newestFrom } from '../core/ledger-index.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('journal', { noun: 'Journal entry', plural: 'Journal entries', label: (r) => r.ref || r.memo || '' });

/** How many entries the journal view lists. */
export const JOURNAL_SHOWN = 250;

/** The newest `n` entries: latest date first, and within one date the one posted last first.
 *  Only the entries on or after the date where the newest `n` begin (which the ledger's running
 *  totals know) are sorted, so a long journal costs one pass rather than a sort of every entry. */
export function newestEntries(n = JOURNAL_SHOWN) {
  const cut = newestFrom(db.journal, n);
  const recent = [];
  db.journal.forEach((e, i) => { if (!(String(e.date ?? '') < cut)) recent.push([e, i]); });
  return recent
    .sort(([a, i], [b, j]) => (a.date < b.date ? 1 : a.date > b.date ? -1 : j - i))
    .slice(0, n)
    .map(([e]) => e);
}

/** Source type of an entry; an entry without a source link counts as a manual one. */
export const srcType = (e) => e.src?.t || 'je';
/** The badge label of an entry's source, "Entry" for a type the ledger does not know. */
export const srcLabel = (e) => SRC[srcType(e)] || 'Entry';
/** Only entries posted from this screen carry a manual source link and may be deleted here. */
export const deletable = (e) => e.src?.t === 'je';

const manualSrc = () => ({ t: 'je', id: uid() });
// Amounts that round to no cents count as none, so a line of 0.001 is not a line at all.
const has = (x) => r2(x) !== 0;

/** A new working line of the manual entry form. */
export const blankLine = () => ({ a: '', d: 0, c: 0 });

/** Posts the manual entry form: refusals in the form's order, then the ledger's own. */
export function postManual(date, memo, lines) {
  const kept = lines.filter((l) => has(l.d) || has(l.c));
  if (kept.length < 2) throw new Error('Enter at least one debit and one credit.');
  if (kept.some((l) => !l.a)) throw new Error('Choose an account on every line.');
  if (kept.some((l) => has(l.d) && has(l.c))) throw new Error('A line can have a debit or a credit, not both.');
  return tx(() => post(date, String(memo ?? '').trim(), kept, manualSrc()));
}

/** Deletes one manual entry by id; entries made by other records are changed only through them. */
export function deleteManual(id) {
  const e = db.journal.find((x) => x.id === id);
  if (!e) return;
  if (!deletable(e)) throw new Error('Only manual entries can be deleted here.');
  db.journal = db.journal.filter((x) => x !== e);
}

/** The owner's draws account, found by its number. */
export const drawAcct = () => db.accounts.find((a) => String(a.num) === '3100');

/** The quick entries: form wording, and the debit and credit accounts for the values v. */
export const QUICK = {
  contrib: {
    title: 'Owner contribution', note: 'Money you put into the business.', label: 'Deposit to',
    lines: (v) => [v.acct, db.sys.capital],
  },
  draw: {
    title: 'Owner draw', note: 'Money you take out for yourself.', label: 'Taken from',
    lines: (v) => [drawAcct()?.id, v.acct],
  },
  transfer: {
    title: 'Transfer between accounts', note: 'For example checking to savings, or paying the credit card.',
    label: 'From', lines: (v) => [v.to, v.acct],
  },
};

/** Posts quick entry k with the form's values v = {date, amount, acct, to, memo}. An amount that
 *  rounds to no cents is refused, since the ledger would silently record nothing. */
export function postQuick(k, v) {
  const q = QUICK[k];
  const amount = r2(v.amount);
  if (!(amount > 0)) throw new Error('Enter an amount.');
  if (k === 'transfer' && v.acct === v.to) throw new Error('Choose two different accounts.');
  if (k === 'draw' && !drawAcct()) throw new Error("Add an Owner's Draws account numbered 3100 first.");
  const [dr, cr] = q.lines(v);
  const memo = v.memo ? `${q.title} – ${v.memo}` : q.title;
  return tx(() => post(v.date, memo, [{ a: dr, d: amount, c: 0 }, { a: cr, d: 0, c: amount }], manualSrc()));
}
