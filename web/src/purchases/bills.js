// Vendor bills: what the business owes and will pay later. A bill posts its cost against
// Accounts Payable on the bill date; each payment moves the amount out of a bank, card or loan
// account; voiding reverses all of it. Pure logic over `db`; the screen is in bill-views.js.
import { FIRST_SCREEN, acct, acctOpts, change, db, r2, sum, today, tx, uid, money } from '../core/books.js';
import { post, unpost } from '../core/ledger.js';
import { obeAcct } from '../core/opening.js';
import { categoryOpts } from './expenses.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('bills', { noun: 'Bill', plural: 'Bills', label: (r) => [r.vendor, r.ref].filter(Boolean).join(' ') });

/** Id of the payables account: the special account, or the starter "2000" when none is set. */
export const AP = () => db.sys?.ap || '2000';

export const billTotal = (b) => sum(b.lines, (l) => l.amount);
export const billPaid = (b) => sum(b.payments, (p) => p.amount);
/** What is still owed on the bill, in cents. */
export const billOwed = (b) => r2(billTotal(b) - billPaid(b));

/** "Void", "Paid", "Overdue", "Partial" or "Open", tested in that order. A bill due on `on`
 *  (today by default) is not yet overdue. */
export function billStatus(b, on = today()) {
  if (b.void) return 'Void';
  if (billOwed(b) <= 0.004) return 'Paid';
  if (b.due < on) return 'Overdue';
  if (billPaid(b) > 0.004) return 'Partial';
  return 'Open';
}

/** Accounts a bill line may be charged to: the same categories as an expense. */
export const billCatOpts = () => categoryOpts();

/** Accounts a bill may be paid from: bank/cash, and liabilities other than payables and sales tax. */
export const billPayOpts = () => acctOpts((a) =>
  !!a.cash || (a.type === 'liability' && a.id !== AP() && a.id !== db.sys?.tax));

const src = (t, id) => ({ t, id });

/** The bill with that id. Actions look bills up afresh each time: a refused all-or-nothing step
 *  puts back a copy of the books, so a bill object held from before it is no longer the live one. */
export function billById(id) {
  const b = db.bills.find((x) => x.id === id);
  if (!b) throw new Error('That bill no longer exists.');
  return b;
}

/** Posts the bill's entry: a debit per line, one credit of the total to payables. Opening bills
 *  are part of the imported balances already and post nothing. */
export function postBill(b) {
  if (b.opening) return;
  const memo = `Bill${b.ref ? ` ${b.ref}` : ''} – ${b.vendor}`;
  const lines = b.lines.map((l) => ({ a: l.acct, d: l.amount, c: 0 }));
  lines.push({ a: AP(), d: 0, c: billTotal(b) });
  post(b.date, memo, lines, src('bill', b.id), b.ref);
}

/** Posts a payment of p = {date, amount, acct, ref} and only then appends it to the bill.
 *  Gives the new payment. */
export function payBill(b, p) {
  const pay = { id: uid(), date: p.date, amount: r2(p.amount), acct: p.acct, ref: p.ref || '' };
  const memo = `Bill payment – ${b.vendor}${b.ref ? ` (${b.ref})` : ''}`;
  post(pay.date, memo, [{ a: AP(), d: pay.amount, c: 0 }, { a: pay.acct, d: 0, c: pay.amount }],
    src('billpay', pay.id), b.ref);
  change('bills', b, { payments: [...(b.payments || []), pay] });
  return pay;
}

/** The payment form's save for bill `id`: refuses nothing-amounts and overpayments, then pays
 *  all or nothing. An amount that rounds to no cents counts as none, so no empty payment is ever
 *  recorded. */
export function recordBillPayment(id, p) {
  const b = billById(id);
  const amount = r2(p.amount);
  if (!(amount > 0)) throw new Error('Enter an amount.');
  const owed = billOwed(b);
  if (amount - owed > 0.004) throw new Error(`That is more than the ${money(owed)} still owed.`);
  return tx(() => payBill(b, { ...p, amount }));
}

/** Voids the bill as one step: its entry and every payment's entry are removed, the payments
 *  dropped; an opening bill's amount leaves payables against opening-balance equity. */
export function voidBill(id) {
  tx(() => {
    const b = billById(id);
    const total = billTotal(b);
    unpost('bill', b.id);
    for (const p of b.payments || []) unpost('billpay', p.id);
    change('bills', b, { payments: [], void: true });
    if (b.opening) {
      post(today(), `Opening bill removed – ${b.vendor}`,
        [{ a: AP(), d: total, c: 0 }, { a: obeAcct(), d: 0, c: total }], src('bill', b.id), b.ref);
    }
  });
}

/** Why the bill form may not open for this bill, or nothing when it may. */
export function billEditRefusal(b) {
  if ((b.payments || []).length) return 'This bill has payments, so it can’t be edited. Void it and enter it again if needed.';
  if (b.opening) return 'Imported opening bills cannot be edited. Pay them, or void them if they are no longer owed.';
  return '';
}

/** A new bill's first working line: Office Supplies when it exists, else the first category. */
export function newBillLine() {
  return { acct: acct('6200') ? '6200' : billCatOpts()[0]?.[0] || '', desc: '', amount: 0 };
}

/** Saves the bill form: v = {vendor, ref, date, due, memo}, lines = the working lines, id = the
 *  bill being edited (absent for a new one). Throws the form's message on a refusal; on success
 *  the bill is stored and posted, all or nothing, and given back. */
export function saveBill(v, lines, id) {
  const kept = lines.filter((l) => r2(l.amount) !== 0);
  if (!kept.length) throw new Error('Enter at least one amount.');
  if (kept.some((l) => r2(l.amount) < 0)) throw new Error('Amounts must be more than zero.');
  if (kept.some((l) => !acct(l.acct))) throw new Error('Choose a category on every line.');
  const vals = {
    vendor: String(v.vendor ?? '').trim(),
    ref: String(v.ref ?? '').trim(),
    date: v.date,
    due: v.due,
    memo: String(v.memo ?? '').trim(),
    lines: kept.map((l) => ({ acct: l.acct, desc: String(l.desc ?? '').trim(), amount: r2(l.amount) })),
  };
  if (!vals.vendor) throw new Error('Enter the vendor.');
  if (vals.due < vals.date) throw new Error('The due date is before the bill date.');
  return tx(() => {
    let b;
    if (id) {
      b = billById(id);
      unpost('bill', b.id);
      b = change('bills', b, vals);
    } else {
      b = { id: uid(), ...vals, payments: [], void: false };
      db.bills.push(b);
    }
    postBill(b);
    return b;
  });
}

/** Vendor names to suggest: every bill's vendor and every expense's payee, distinct, non-empty,
 *  in plain character order. */
export function vendorNames() {
  const names = new Set([...db.bills.map((b) => b.vendor), ...db.expenses.map((e) => e.payee)]);
  return [...names].filter((n) => n).sort();
}

/** The chips of the bills view and which statuses each shows ("All": every bill). */
export const BILL_FILTERS = {
  Unpaid: ['Open', 'Overdue', 'Partial'], Overdue: ['Overdue'], Paid: ['Paid'], Void: ['Void'], All: null,
};

/** The bills under a chip, earliest due date first. */
export function billsUnder(filter) {
  const want = BILL_FILTERS[filter];
  const on = today();
  return db.bills.filter((b) => !want || want.includes(billStatus(b, on)))
    .sort((a, b) => (a.due < b.due ? -1 : a.due > b.due ? 1 : 0));
}

/** Still owed on every bill that is not void, opening bills included. */
export const stillToPay = () => sum(db.bills.filter((b) => !b.void), billOwed);

// The first screen counts overdue bills only: its kept copy holds the bills still owed, which are
// the only ones that can fall due on a later day.
FIRST_SCREEN.bills = (list) => list.filter((b) => !['Paid', 'Void'].includes(billStatus(b)));

/** Bills overdue today: the number beside "Bills" in the navigation. */
export function overdueBills() {
  const on = today();
  return db.bills.filter((b) => billStatus(b, on) === 'Overdue').length;
}
