// What the owner did last time with the same payee: the account a statement line of this account
// from that payee was posted to, or the account of the latest expense paid to it.
import { aLabel, db } from '../core/books.js';
import { lineName } from './payee.js';
import { dayWords } from './match-common.js';

// Keeps under `key` the later of what is there and `choice` ({ acct, date, payee }).
function keepLatest(m, key, choice) {
  const had = m.get(key);
  if (key && (!had || choice.date >= had.date)) m.set(key, choice);
}

/** The owner's past choices for one matching run, by cleaned payee (`clean` gives it): from the
 *  account's imported lines that were posted to an account, and from every expense. */
export function pastChoices(acctId, clean) {
  const accounts = new Set(db.accounts.map((a) => a.id));
  const lines = new Map();
  for (const s of db.bankLines || []) {
    if (s.acct === acctId && accounts.has(s.cat)) keepLatest(lines, clean(lineName(s)), { acct: s.cat, date: s.date, payee: lineName(s) });
  }
  const spent = new Map();
  for (const e of db.expenses) {
    if (accounts.has(e.acct)) keepLatest(spent, clean(e.payee), { acct: e.acct, date: e.date, payee: e.payee });
  }
  return { lines, spent };
}

/** The account last used for the line's payee: by an imported line of this account, or, for money
 *  out, by an expense; the later of the two. */
export function historyMatch(line, ctx) {
  const key = ctx.clean(lineName(line));
  if (!key) return null;
  const past = ctx.past();
  const fromLine = past.lines.get(key);
  const fromExpense = line.amount < 0 ? past.spent.get(key) : undefined;
  const last = fromLine && (!fromExpense || fromLine.date >= fromExpense.date) ? fromLine : fromExpense;
  if (!last) return null;
  return {
    status: 'suggested',
    sure: false,
    reason: `You put "${last.payee}" under ${aLabel(last.acct)} last time (${dayWords(last.date, ctx.today)})`,
    plan: { kind: 'post', payee: last.payee, acct: last.acct, split: null, memo: line.memo || '' },
    uses: [],
  };
}
