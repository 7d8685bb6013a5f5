// The Opening Balance Equity account: the counterpart of every balance brought over from an old
// system, and of the removal of an opening invoice or bill that is voided here.
import { change, db, uid } from './books.js';

const NUM_BASE = { asset: 1000, liability: 2000, equity: 3000, income: 4000, cogs: 5000, expense: 6000 };

/** The next free account number for a new account of the type, as text: base + 800 and up. */
export function nextNum(type) {
  const taken = new Set(db.accounts.map((a) => String(a.num)));
  let n = (NUM_BASE[type] ?? 6000) + 800;
  while (taken.has(String(n))) n++;
  return String(n);
}

/** Id of the Opening Balance Equity account, adopting one by name or creating it when the chart
 *  has none. Changes the chart but does not save; callers do. */
export function obeAcct() {
  let a = db.accounts.find((x) => x.obe)
    || db.accounts.find((x) => String(x.name ?? '').toLowerCase() === 'opening balance equity');
  if (a) {
    if (!a.obe) change('accounts', a, { obe: true });
    return a.id;
  }
  const num = db.accounts.some((x) => String(x.num) === '3900') ? nextNum('equity') : '3900';
  a = { id: uid(), num, name: 'Opening Balance Equity', type: 'equity', sys: false, obe: true };
  db.accounts.push(a);
  return a.id;
}
