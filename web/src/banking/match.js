// Matching a statement's lines to the books: for each line, what it is (already imported, money
// the books already hold, an open invoice or bill being paid, a batch of card sales, a transfer, a
// line one of the owner's rules or habits places) or a new record, why, and what accepting it does.
// The import page shows the reasons and carries the plans out; nothing here changes the books.
//
// Each step looks up candidates by amount (maps of cents to records built once per statement), so
// a long statement against a large register costs about one pass over each.
import { db, today as todayIso } from '../core/books.js';
import { cleanPayee, lineName, wordsOf } from './payee.js';
import { importedBefore, importedLines, lineKeys } from './dedupe.js';
import { batchMatch, openRows, rowMatch } from './rows.js';
import { rowFacts } from './row-facts.js';
import { documentMatch, openDocuments } from './documents.js';
import { otherLines, otherRows, transferMatch } from './transfers.js';
import { ruleMatch, usableRules } from './rules.js';
import { historyMatch, pastChoices } from './history.js';

export { cleanPayee } from './payee.js';
export { lineKeys } from './dedupe.js';
export { ruleFits, ruleFromLine } from './rules.js';

/** The share of a batch of card sales a processor's fee may take, unless the owner set another. */
export const TOLERANCE = 0.05;

// In this order; the first sure result (or tie of sure candidates) decides a line, else the first
// result found.
const STEPS = [rowMatch, documentMatch, batchMatch, transferMatch, ruleMatch, historyMatch];

// The value of fn(), worked out the first time it is asked for.
function once(fn) {
  let v;
  let done = false;
  return () => {
    if (!done) [v, done] = [fn(), true];
    return v;
  };
}

// Everything the steps look things up in, for one statement: built as a step first needs it.
function lookups(acctId, lines, opts) {
  const cleaned = new Map();
  const clean = (text) => {
    let c = cleaned.get(text);
    if (c === undefined) cleaned.set(text, (c = cleanPayee(text)));
    return c;
  };
  const words = new Map();
  return {
    acct: acctId,
    today: opts.today || todayIso(),
    tolerance: opts.tolerance ?? TOLERANCE,
    clean,
    lineWords: (line) => {
      let w = words.get(line);
      if (!w) words.set(line, (w = wordsOf(clean(`${line.payee} ${line.memo}`))));
      return w;
    },
    facts: rowFacts(),
    rows: once(() => openRows(acctId)),
    docs: once(() => openDocuments(lines)),
    otherLines: once(() => otherLines(opts.others, acctId)),
    otherRows: once(() => otherRows(acctId)),
    rules: once(usableRules),
    past: once(() => pastChoices(acctId, clean)),
  };
}

// The account a new record goes to: Miscellaneous Expense (6900) for money out, Other Income
// (4900) for money in, else the first account of that type.
function fallbackAcct(out) {
  const type = out ? 'expense' : 'income';
  return (db.accounts.find((a) => a.num === (out ? '6900' : '4900') && a.type === type)
    || db.accounts.find((a) => a.type === type))?.id || '';
}

function newRecord(line) {
  return {
    status: 'new',
    sure: true,
    reason: 'Nothing in your books matches; it will be recorded as new.',
    plan: { kind: 'post', payee: lineName(line), acct: fallbackAcct(line.amount < 0), split: null, memo: line.memo || '' },
    uses: [],
  };
}

// What the steps make of the line: the first sure result, else the first result, else new.
function bestFor(line, ctx, taken) {
  let first = null;
  for (const step of STEPS) {
    const r = step(line, ctx, taken);
    if (r?.sure) return r;
    first ||= r;
  }
  return first || newRecord(line);
}

/** One result per line of one account's statement (`lines` in the statement shape, in file order):
 *  { status: 'duplicate' | 'possible' | 'matched' | 'transfer' | 'rule' | 'suggested' | 'new',
 *    reason (plain words naming the evidence), take (ticked by default), plan (what accepting
 *    does, null for a duplicate), alternatives (for a tie, the other candidates' { status,
 *    reason, plan }; else []) }.
 *  Plans: { kind: 'clear', keys, fee (cents to Bank & Merchant Fees) } | { kind: 'invoices', ids }
 *  | { kind: 'bills', ids } | { kind: 'transfer', acct, pair: { acct, index } | null }
 *  | { kind: 'post', payee, acct, split: [{ acct, pct }] | null, memo }.
 *  opts: { others: [{ acct, lines }] (the file's other accounts, for transfers), tolerance (the
 *  share of a batch deposit a fee may take, 0.05 unless given), today (yyyy-mm-dd) }.
 *  What one line takes (a row, an invoice, the other side of a transfer) is not offered to a later
 *  line of the same statement. */
export const matchStatement = (acctId, lines, opts = {}) => [...matchEach(acctId, lines, opts)];

/** matchStatement one line at a time, so a long statement can be matched between the page's other
 *  work: yields each line's result in order. */
export function* matchEach(acctId, lines, opts = {}) {
  const ctx = lookups(acctId, lines, opts);
  const seen = importedLines(acctId);
  const keys = lineKeys(lines);
  const taken = new Set();
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const before = importedBefore(seen, line, keys[i], ctx.today);
    let r = before?.status === 'duplicate' ? before : bestFor(line, ctx, taken);
    for (const u of r.uses) taken.add(u);
    if (before?.status === 'possible') r = { ...r, status: 'possible', reason: `${before.reason}. Otherwise: ${r.reason}` };
    const alternatives = r.alternatives || [];
    const take = r.status !== 'duplicate' && r.status !== 'possible' && !alternatives.length;
    yield { status: r.status, reason: r.reason, take, plan: r.plan, alternatives };
  }
}
