// The double-entry ledger: every transaction is written through `post` and removed through
// `unpost`; `balances` and the totals built on it are how screens and reports read the journal.
import { APP, ARRIVING, DEBIT_NORMAL, FIRST_SCREEN, db, fmtDate, r2, sum, uid } from './books.js';
import { firstDate, follow, rangeBalances, removed } from './ledger-index.js';

// The running totals of a large journal are built as its entries arrive.
ARRIVING.journal = follow;
// The first screen reads balances only: its copy keeps the per-day totals instead of the entries.
FIRST_SCREEN.journal = () => [];

/** Source types of journal entries and the labels the journal shows for them. */
export const SRC = {
  open: 'Opening balances (imported)', inv: 'Invoice', pay: 'Payment', exp: 'Expense',
  stk: 'Inventory', je: 'Manual entry', bill: 'Bill', billpay: 'Bill payment',
};

/** Records one balanced entry and gives it; gives nothing when every line comes to zero.
 *  Throws a user-facing Error, changing nothing, when the entry is refused. */
export function post(date, memo, lines, src, ref) {
  const ls = (lines || [])
    .map((l) => ({ a: l.a, d: r2(l.d), c: r2(l.c) }))
    .filter((l) => l.d !== 0 || l.c !== 0);
  if (!ls.length) return undefined;
  if (ls.some((l) => !db.accounts.some((a) => a.id === l.a))) {
    throw new Error('Entry uses an account that does not exist.');
  }
  if (db.importStart && date < db.importStart && src?.t !== 'open') {
    throw new Error(`That date is before your start date in ${APP.name} (${fmtDate(db.importStart)}). ` +
      'Activity before then stays in your old system. Use a date on or after the start date, ' +
      'or change the start date under Import / switch.');
  }
  if (Math.abs(sum(ls, (l) => l.d) - sum(ls, (l) => l.c)) > 0.004) {
    throw new Error('Entry is out of balance: debits must equal credits.');
  }
  const entry = { id: uid(), date, memo, ref: ref || '', src: src || null, lines: ls };
  db.journal.push(entry);
  return entry;
}

/** Removes every entry produced by the record with source type t and id. */
export function unpost(t, id) {
  const old = db.journal;
  const gone = [];
  db.journal = old.filter((e) => {
    const hit = e.src && e.src.t === t && e.src.id === id;
    if (hit) gone.push(e);
    return !hit;
  });
  removed(old, db.journal, gone);
}

/** Removes every entry produced by the records of `keys` ("t:id", as source type and id), in one
 *  pass over the journal however many records there are. */
export function unpostKeys(keys) {
  const mine = new Set(keys);
  if (!mine.size) return;
  const old = db.journal;
  const gone = [];
  db.journal = old.filter((e) => {
    const hit = e.src && mine.has(`${e.src.t}:${e.src.id}`);
    if (hit) gone.push(e);
    return !hit;
  });
  removed(old, db.journal, gone);
}

/** Map of account id → debits minus credits over entries dated from..to (inclusive; empty = open).
 *  Only accounts with a line in the range appear. */
export const balances = (from, to) => rangeBalances(db.journal, from, to);

/** The earliest entry date, or `fallback` when that is earlier or nothing is dated. */
export function startOfBooks(fallback) {
  const d = firstDate(db.journal);
  return d && d < fallback ? d : fallback;
}

/** The balance on the account's normal side, in cents. */
export const nat = (a, amt) => r2(DEBIT_NORMAL.includes(a.type) ? amt || 0 : -(amt || 0));

/** Sum of natural balances of every account of one type. */
export const typeTotal = (bal, type) =>
  sum(db.accounts.filter((a) => a.type === type), (a) => nat(a, bal[a.id]));

/** Income minus cost of goods sold minus expenses over the range. */
export function netIncome(from, to) {
  const bal = balances(from, to);
  return r2(typeTotal(bal, 'income') - typeTotal(bal, 'cogs') - typeTotal(bal, 'expense'));
}

/** True when a journal line or an item's income account refers to the account. */
export const acctUsed = (id) =>
  db.journal.some((e) => e.lines.some((l) => l.a === id)) || db.items.some((i) => i.incomeAcct === id);
