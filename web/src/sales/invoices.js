// Invoices and sales receipts: totals, status, numbering, their postings (the sale, its tax and
// the cost of tracked items sold), customer payments and voiding. Pure over `db`, no DOM, so Node
// tests import it; the screens live in invoice-views.js and the printed document in invoice-doc.js.
import {
  ARRIVING, FIRST_SCREEN, SEALED, addDays, change, cName, latest, cogsAcct, sortedBy, db, invAcct, acct, item, money, natCmp, r2, sum, tally, today, tx, uid,
} from '../core/books.js';
import { post, unpost } from '../core/ledger.js';
import { obeAcct } from '../core/opening.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('invoices', { noun: 'Invoice', plural: 'Invoices', label: (r) => r.num });

/** Status words in the order they are tested. */
export const STATUSES = ['Void', 'Paid', 'Overdue', 'Partial', 'Open'];
/** Payment methods in the order they are offered. */
export const METHODS = ['Card', 'Cash', 'Check', 'Zelle', 'Venmo', 'ACH', 'Other'];
/** Filter chips of the invoice list; "Unpaid" gathers the three statuses still owing money. */
export const INV_FILTERS = ['All', 'Unpaid', 'Overdue', 'Paid', 'Void'];
const UNPAID = ['Open', 'Overdue', 'Partial'];

const num = (x) => (Number.isFinite(Number(x)) ? Number(x) : 0);
// Stock quantities are held to 4 decimals.
const r4 = (x) => Math.round(num(x) * 1e4) / 1e4;

// Totals of sealed invoices: a sealed record never changes, so its totals are worked out once.
const totalsOf = new WeakMap();

// The first screen shows what customers owe and the navigation how many invoices are overdue:
// a large book's invoices are counted as they arrive.
ARRIVING.invoices = (list) => {
  tally(list, dueCents);
  tally(list, overdueOn, today());
};
// Of those, the first screen needs the invoices still owed: paid and void ones stay so on any day.
const SETTLED = new Set(['Paid', 'Void']);
FIRST_SCREEN.invoices = (list) => list.filter((inv) => !SETTLED.has(invStatus(inv)));

/** Sub, taxable, tax, total, paid, credited and due of anything with lines, a rate and maybe
 *  payments and applied credit. Tax is taken once on the taxable subtotal, never per line. The
 *  result is frozen. */
export function invTotals(inv) {
  const kept = totalsOf.get(inv);
  if (kept) return kept;
  const t = totalsNow(inv);
  if (Object.isFrozen(inv)) totalsOf.set(inv, t);
  return t;
}

function totalsNow(inv) {
  let sub = 0;
  let taxable = 0;
  for (const l of inv.lines || []) {
    const amt = r2(l.qty * l.price);
    sub += amt;
    if (l.tax) taxable += amt;
  }
  sub = r2(sub);
  taxable = r2(taxable);
  const tax = r2((taxable * num(inv.taxRate)) / 100);
  const total = r2(sub + tax);
  const paid = sum(inv.payments || [], (p) => p.amount);
  const credited = sum(inv.credits || [], (c) => c.amount);
  return Object.freeze({ sub, taxable, tax, total, paid, credited, due: r2(total - paid - credited) });
}

// Statuses of sealed invoices on the day `statusDay`: a sealed invoice's status changes only
// with the date.
let statusDay = '';
let statusOf = new WeakMap();

/** One of the five status words, as of the date `on` (today unless given). */
export function invStatus(inv, on = today()) {
  if (on !== statusDay) {
    statusDay = on;
    statusOf = new WeakMap();
  }
  let s = statusOf.get(inv);
  if (!s) {
    s = statusNow(inv, on);
    if (Object.isFrozen(inv)) statusOf.set(inv, s);
  }
  return s;
}

// Kept from the moment an invoice is sealed, so the lists and the dashboard never work out every
// invoice of a large book at once.
SEALED.invoices = (inv) => invStatus(inv);

function statusNow(inv, on) {
  if (inv.void) return 'Void';
  const t = invTotals(inv);
  if (t.due <= 0.004) return 'Paid';
  if (String(inv.due ?? '') < on) return 'Overdue';
  if (t.paid > 0 || t.credited > 0) return 'Partial';
  return 'Open';
}

// Each numbered series: the company's members holding its prefix and next number, and their defaults.
const SERIES = {
  inv: ['invPrefix', 'nextInv', 'INV-'],
  est: ['estPrefix', 'nextEst', 'EST-'],
  cm: ['cmPrefix', 'nextCm', 'CM-'],
};

/** Gives the next number of a series (inv, est or cm) and advances its counter; nothing else
 *  advances it. */
export function takeNumber(series) {
  const [prefix, next, first] = SERIES[series];
  const c = db.company;
  const n = Number(c[next] ?? 1001);
  c[next] = n + 1;
  return `${c[prefix] ?? first}${n}`;
}

/** Gives the next invoice number and advances the counter. */
export const takeInvNum = () => takeNumber('inv');

/** The stored fields of an invoice line, as every new or edited invoice copies them; the estimate
 *  line it bills, and whether it bills only a share of it, stay when it has them. */
export const invLine = (l) => ({
  itemId: l.itemId || '', desc: String(l.desc ?? ''), qty: num(l.qty), price: num(l.price), tax: !!l.tax,
  ...(Number.isInteger(l.est) ? { est: l.est } : {}), ...(l.part ? { part: true } : {}),
});

/** Creates, numbers and posts an invoice; all or nothing: a refused posting leaves `db` as it was
 *  (no invoice, counter and stock unchanged) and throws the ledger's message. */
export function createInvoice(o) {
  return tx(() => {
    const terms = num(o.terms);
    const inv = {
      id: uid(), num: takeInvNum(), clientId: o.clientId || '', date: o.date, terms,
      due: addDays(o.date, terms), lines: (o.lines || []).map(invLine), taxRate: num(o.taxRate),
      notes: o.notes || '', kind: o.kind || 'invoice', payments: [], void: false,
    };
    db.invoices.push(inv);
    return postInvoice(inv);
  });
}

/** A journal line debiting a signed amount: positive on its natural side, negative on the other. */
export const debit = (a, amt) => (amt >= 0 ? { a, d: amt, c: 0 } : { a, d: 0, c: -amt });
/** A journal line crediting a signed amount, the same way. */
export const credit = (a, amt) => (amt >= 0 ? { a, d: 0, c: amt } : { a, d: -amt, c: 0 });

/** The income account a line credits: its item's, or the income account of last resort for
 *  custom lines, deleted items and deleted accounts. */
export function incomeOf(l) {
  const it = item(l.itemId);
  return it && acct(it.incomeAcct) ? it.incomeAcct : db.sys.income;
}

/** The lines' amounts summed by the income account each goes to (account id → amount). */
export function incomeByAcct(lines) {
  const income = new Map();
  for (const l of lines) {
    const a = incomeOf(l);
    income.set(a, r2((income.get(a) || 0) + r2(l.qty * l.price)));
  }
  return income;
}

/** Posts the sale entry and the cost of each tracked line, taking those items out of stock, and
 *  gives the invoice as it now stands in the books (its stocked lines marked). Opening invoices
 *  are never posted. Not atomic by itself: callers run it inside `tx`. */
export function postInvoice(inv) {
  if (inv.opening) return inv;
  const t = invTotals(inv);
  const src = { t: 'inv', id: inv.id };
  post(inv.date, `Invoice ${inv.num} – ${cName(inv.clientId)}`, [
    debit(db.sys.ar, t.total),
    ...[...incomeByAcct(inv.lines)].map(([a, amt]) => credit(a, amt)),
    credit(db.sys.tax, t.tax),
  ], src, inv.num);

  const lines = inv.lines.map((l) => {
    const it = item(l.itemId);
    // A share of an estimate line is billed as money: no goods leave with it.
    if (!it || !it.track || l.part) return l;
    const cost = r2(l.qty * num(it.cost));
    change('items', it, { qty: r4(num(it.qty) - l.qty) });
    // A returned item (negative quantity) keeps the same sides with negative amounts, so the
    // journal shows it as the reversal of a cost of sale.
    if (cost) {
      post(inv.date, `Cost of sale – ${it.name} (${inv.num})`,
        [{ a: cogsAcct(it), d: cost, c: 0 }, { a: invAcct(it), d: 0, c: cost }], src, inv.num);
    }
    // The unit cost it went out at is what a return of it comes back in at.
    return { ...l, stocked: true, cost: num(it.cost) };
  });
  return change('invoices', inv, { lines });
}

/** Removes every posting of the invoice and puts its stocked quantities back; gives the invoice
 *  as it now stands in the books. Payments stay. */
export function unpostInvoice(inv) {
  unpost('inv', inv.id);
  const lines = inv.lines.map((l) => {
    const it = l.stocked && item(l.itemId);
    if (!it) return l;
    change('items', it, { qty: r4(num(it.qty) + l.qty) });
    return { ...l, stocked: false };
  });
  return change('invoices', inv, { lines });
}

/** Records and posts a payment; the payment joins the invoice only once its entry is accepted.
 *  Gives the payment. The amount is not limited here (the payment dialog limits it). */
export function addPayment(inv, p) {
  inv = latest('invoices', inv);
  const pay = {
    id: uid(), date: p.date, amount: r2(p.amount), method: p.method, acct: p.acct, ref: p.ref || '',
  };
  post(pay.date, `Payment on ${inv.num} – ${cName(inv.clientId)} (${p.method})`,
    [debit(pay.acct, pay.amount), credit(db.sys.ar, pay.amount)], { t: 'pay', id: pay.id }, inv.num);
  change('invoices', inv, { payments: [...(inv.payments || []), pay] });
  return pay;
}

/** The payment dialog's rule: more than nothing, and no more than the balance shown. */
export function checkPayment(amount, due) {
  if (!(r2(amount) > 0)) throw new Error('Enter an amount.');
  if (amount > due + 0.004) throw new Error(`That is more than the ${money(due)} balance.`);
}

/** The credit memos and returns made from the invoice that still stand. */
export const creditsMadeFrom = (inv) => (db.credits || []).filter((m) => !m.void && m.invoiceId === inv.id);

/** Voids the invoice, all or nothing: its postings and payments are reversed out, stock comes
 *  back, and an opening invoice's imported amount leaves Accounts Receivable. Billed time becomes
 *  unbilled again. Credit applied to it is refused unless `unapply`, which gives that credit back
 *  to the customer; returns and credit memos made from it must be voided first. */
export function voidInvoice(inv, { unapply = false } = {}) {
  tx(() => {
    inv = latest('invoices', inv);
    const made = creditsMadeFrom(inv);
    if (made.length) {
      throw new Error(`${inv.num} has returns or credit memos made from it (${made.map((m) => m.num).join(', ')}). ` +
        'Void those first.');
    }
    const { credited } = invTotals(inv);
    if (credited && !unapply) throw new Error(`${inv.num} has ${money(credited)} of credit applied. Unapply it first.`);
    const opening = inv.opening ? invTotals(inv).total : 0;
    for (const p of inv.payments || []) unpost('pay', p.id);
    change('invoices', unpostInvoice(inv), { payments: [], void: true, ...(credited ? { credits: [] } : {}) });
    if (opening) {
      // Payments were reversed above, so the whole imported amount comes out.
      post(today(), `Opening invoice ${inv.num} removed – ${cName(inv.clientId)}`,
        [debit(obeAcct(), opening), credit(db.sys.ar, opening)], { t: 'inv', id: inv.id }, inv.num);
    }
    for (const te of db.time || []) if (te.invoiceId === inv.id) change('time', te, { invoiceId: '' });
  });
}

/** Takes a payment off the invoice and out of the ledger; a sales receipt becomes an invoice due
 *  after the default terms. False when the payment is no longer there. */
export function removePayment(inv, pid) {
  inv = latest('invoices', inv);
  const i = (inv.payments || []).findIndex((p) => p.id === pid);
  if (i < 0) return false;
  unpost('pay', pid);
  const payments = inv.payments.filter((p) => p.id !== pid);
  const terms = num(db.company.terms);
  change('invoices', inv, inv.kind === 'receipt'
    ? { payments, kind: 'invoice', terms, due: addDays(inv.date, terms) }
    : { payments });
  return true;
}

// Where the first invoice with each id stands in the list it was worked out for, kept as the list
// grows: a sale looks up the invoice it has just appended, the last of 25,000 in a large book.
let places = null; // { list, upTo (records looked at), at: Map(id → place) }

/** The invoice with that id (the first, should two share one), or nothing. */
export function invoice(id) {
  const list = db.invoices;
  if (places?.list !== list) places = { list, upTo: 0, at: new Map() };
  for (; places.upTo < list.length; places.upTo++) {
    const k = list[places.upTo]?.id;
    if (!places.at.has(k)) places.at.set(k, places.upTo);
  }
  const i = places.at.get(id);
  if (i !== undefined && list[i]?.id === id) return list[i];
  const found = list.find((x) => x?.id === id);
  // Found only by looking through the list: it changed other than at its end, so start again.
  if (found || i !== undefined) places = null;
  return found;
}

/** Order of invoice lists: newest date first; the same date by number, highest first, with digit
 *  runs compared by value. */
export const newestFirst = (a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : natCmp(b.num, a.num));

/** Invoices under a filter chip whose "number customer" contains q (any case), newest first. */
export function invList(filter = 'All', q = '') {
  const needle = q.toLowerCase();
  const sorted = sortedBy(db.invoices, newestFirst);
  if (filter === 'All' && !needle) return sorted;
  const on = today();
  // Customer names looked up once, not per invoice: `cName` reads the first customer with the id.
  const names = new Map();
  for (const c of db.clients) if (!names.has(c.id)) names.set(c.id, c.name);
  const keep = (s) => filter === 'All' || (filter === 'Unpaid' ? UNPAID.includes(s) : s === filter);
  return sorted
    .filter((inv) => (!needle || `${inv.num} ${names.get(inv.clientId) || 'Walk-in customer'}`.toLowerCase().includes(needle)) &&
      keep(invStatus(inv, on)));
}

const dueCents = (inv) => (inv.void ? 0 : Math.round(invTotals(inv).due * 100));
const overdueOn = (inv, on) => (invStatus(inv, on) === 'Overdue' ? 1 : 0);

/** What customers owe on every invoice that is not void. */
export const unpaidTotal = () => tally(db.invoices, dueCents) / 100;

/** How many invoices are overdue today (the navigation's count). */
export const overdueCount = () => tally(db.invoices, overdueOn, today());
