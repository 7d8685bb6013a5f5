// Telling a statement line already imported from a new one. The bank's FITID is its id of a line
// within one account, so a line with a FITID seen before (and the same amount) is the same line.
// Without one, or when an issuer reuses it for another amount, a line is known by its content:
// date, amount, cleaned payee, and how many lines like it came earlier in the same file, so that
// two real $20.00 withdrawals on one day stay two lines.
import { db } from '../core/books.js';
import { cleanPayee } from './payee.js';
import { centsOf, dayNo, dayWords, dollars, push } from './match-common.js';

// A line dated this many days from an earlier line of the same amount may be that line again.
const NEAR_DAYS = 3;

/** The de-duplication keys of the lines of one account's statement, in file order:
 *  { fitid: "f:<fitid>" or "" without one, content: "c:<date>|<cents>|<cleaned payee>|<n>" }, n
 *  counting from 1 the lines of the same date, amount and cleaned payee up to this one. */
export function lineKeys(lines) {
  const seen = new Map();
  return lines.map((l) => {
    const base = `${l.date}|${centsOf(l.amount)}|${cleanPayee(l.payee)}`;
    const n = (seen.get(base) || 0) + 1;
    seen.set(base, n);
    return { fitid: l.fitid ? `f:${l.fitid}` : '', content: `c:${base}|${n}` };
  });
}

/** The account's lines imported before, looked up by FITID, content key and amount. */
export function importedLines(acctId) {
  const byFitid = new Map();
  const byKey = new Map();
  const byCents = new Map();
  for (const s of db.bankLines || []) {
    if (s.acct !== acctId) continue;
    if (s.fitid) push(byFitid, s.fitid, s);
    if (s.key && !byKey.has(s.key)) byKey.set(s.key, s);
    push(byCents, centsOf(s.amount), s);
  }
  const statements = new Map((db.statements || []).map((s) => [s.id, s]));
  return { byFitid, byKey, byCents, statements };
}

/** Whether `line` (with its `keys` from lineKeys) was imported before: a duplicate's result, or
 *  { status: 'possible', reason } for a line of the same amount dated within three days of one,
 *  or null. A FITID seen before only with other amounts, or seen only on lines that had none,
 *  falls back to the content key. */
export function importedBefore(seen, line, keys, today) {
  const cents = centsOf(line.amount);
  const sameId = line.fitid ? seen.byFitid.get(line.fitid) || [] : [];
  let same = sameId.find((s) => centsOf(s.amount) === cents);
  if (!same) {
    // A line imported from a file without ids (a CSV) can only be known again by its content.
    const s = seen.byKey.get(keys.content);
    if (s && (!line.fitid || sameId.length || !s.fitid)) same = s;
  }
  const when = (s) => {
    const st = seen.statements.get(s.stmt);
    return st?.date ? ` on ${dayWords(st.date, today)}${st.file ? ` from ${st.file}` : ''}` : '';
  };
  if (same) {
    return { status: 'duplicate', reason: `Already imported${when(same)}`, plan: null, sure: true, uses: [] };
  }
  const day = dayNo(line.date);
  let near = null;
  let gap = NEAR_DAYS + 1;
  for (const s of seen.byCents.get(cents) || []) {
    const d = Math.abs(dayNo(s.date) - day);
    if (d < gap) [near, gap] = [s, d];
  }
  if (!near) return null;
  const who = near.payee ? ` (${near.payee})` : '';
  return {
    status: 'possible',
    reason: `Possible duplicate of the ${dollars(cents)} line of ${dayWords(near.date, today)}${who}, imported${when(near) || ' before'}`,
  };
}
