// Expenses: money already paid out, each kept in step with exactly one journal entry that debits
// its category and credits the account it was paid from. Pure logic over `db`; the view and its
// dialog are in expense-views.js.
import { change, db, latest, tx, uid, r2, sum, acctOpts, today, FIRST_SCREEN } from '../core/books.js';
import { post, unpost } from '../core/ledger.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('expenses', { noun: 'Expense', plural: 'Expenses', label: (r) => r.payee || r.memo || '' });

// No first screen shows expenses: its kept copy leaves them out (first-screen.js).
FIRST_SCREEN.expenses = () => [];

/** Category choices: expense and cost-of-goods accounts, and asset accounts that neither hold
 *  money nor play a special role. */
export function categoryOpts() {
  const special = new Set(Object.values(db.sys));
  return acctOpts((a) => a.type === 'expense' || a.type === 'cogs'
    || (a.type === 'asset' && !a.cash && !a.sys && !special.has(a.id)));
}

function postExpense(e) {
  post(e.date, e.memo ? `${e.payee} – ${e.memo}` : e.payee,
    [{ a: e.acct, d: e.amount, c: 0 }, { a: e.paidFrom, d: 0, c: e.amount }], { t: 'exp', id: e.id });
}

/** Records the form's values v as a new expense (e absent) or onto e, replacing its one journal
 *  entry. All or nothing; throws the message the form shows. Gives the expense. */
export function saveExpense(e, v) {
  // Kept to the cent so the list's totals and the ledger never differ by a rounding.
  const amount = r2(v.amount);
  if (!(amount > 0)) throw new Error('Enter an amount.');
  const payee = String(v.payee ?? '').trim();
  if (!payee) throw new Error('Enter who was paid.');
  const vals = { date: v.date, amount, payee, acct: v.acct, paidFrom: v.paidFrom, memo: String(v.memo ?? '').trim() };
  return tx(() => {
    if (e) {
      e = latest('expenses', e);
      unpost('exp', e.id);
      e = change('expenses', e, vals);
    } else {
      e = { id: uid(), ...vals };
      db.expenses.push(e);
    }
    postExpense(e);
    return e;
  });
}

/** Removes the expense and its journal entry. */
export function deleteExpense(e) {
  tx(() => {
    unpost('exp', e.id);
    db.expenses = db.expenses.filter((x) => x.id !== e.id);
  });
}

/** Total of the expenses dated in the given year (the current one when absent). */
export const spentIn = (year = today().slice(0, 4)) =>
  sum(db.expenses.filter((e) => String(e.date).startsWith(`${year}-`)), (e) => e.amount);

/** All expenses, newest date first; the same date keeps stored order (the sort is stable). */
export const expensesByDate = () =>
  [...db.expenses].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
