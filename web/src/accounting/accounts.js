// The chart of accounts: the accounts grouped by type with their balances, and the rules for
// adding, editing and deleting an account. An account's `id` is its identity (journal lines,
// items and `db.sys` point at it); its `num` is a label the owner may change at any time.
// Pure logic over `db`; the screen is in accounts-view.js.
import { TYPES, change, db, sortedAccts, sum, today, uid } from '../core/books.js';
import { acctUsed, balances, nat, startOfBooks } from '../core/ledger.js';
import { gl, yearStart } from './gl.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('accounts', { noun: 'Account', plural: 'Accounts', label: (r) => `${r.num} ${r.name}` });

/** One group per account type in TYPES order, also when empty:
 *  {type, label, total, rows: [{a, bal}]}, balances natural and over every entry whatever its date. */
export function chartGroups() {
  const bal = balances('', '');
  const groups = Object.entries(TYPES).map(([type, label]) => ({ type, label, total: 0, rows: [] }));
  const byType = Object.fromEntries(groups.map((g) => [g.type, g]));
  for (const a of sortedAccts()) byType[a.type]?.rows.push({ a, bal: nat(a, bal[a.id]) });
  for (const g of groups) g.total = sum(g.rows, (r) => r.bal);
  return groups;
}

/** Saves the account form's values v = {num, type, name, cash}: a new account when `a` is
 *  absent, else onto `a`. Throws the form's message, changing nothing, when refused. */
export function saveAccount(a, v) {
  const num = String(v.num ?? '').trim();
  const name = String(v.name ?? '').trim();
  // The form marks both as required, but a box of spaces gets past that.
  if (!num) throw new Error('Enter an account number.');
  if (!name) throw new Error('Enter an account name.');
  if (db.accounts.some((x) => x !== a && String(x.num ?? '').trim() === num)) {
    throw new Error('That account number is already used.');
  }
  if (a && v.type !== a.type && (a.sys || acctUsed(a.id))) {
    throw new Error('The category cannot change once an account is in use.');
  }
  const vals = { num, type: v.type, name, cash: !!v.cash };
  if (a) return change('accounts', a, vals);
  const made = { id: uid(), sys: false, ...vals };
  db.accounts.push(made);
  return made;
}

/** Why the account may not be deleted, or '' when it may. The special accounts that postings
 *  reach through `db.sys` stay even when nothing has used them yet. */
export function deleteRefusal(a) {
  if (acctUsed(a.id)) return 'This account has activity, so it cannot be deleted.';
  if (a.sys) return 'This account is needed by the books, so it cannot be deleted.';
  return '';
}

/** Removes the account with that id unless refused (throws the refusal). */
export function deleteAccount(id) {
  const a = db.accounts.find((x) => x.id === id);
  if (!a) return;
  const why = deleteRefusal(a);
  if (why) throw new Error(why);
  db.accounts = db.accounts.filter((x) => x !== a);
}

/** Points the general ledger at one account, from the earlier of the first journal date and
 *  1 January of this year, through today. */
export function openLedger(id) {
  Object.assign(gl, { a: id, from: startOfBooks(yearStart()), to: today() });
}
