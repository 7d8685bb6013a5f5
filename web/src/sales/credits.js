// Credit memos and returns: what a customer is owed back for a sale, and what becomes of it —
// applied to their open invoices, refunded out of a bank or cash account, or kept as their credit
// balance. A memo reverses the sale's revenue and tax and, for tracked items, its cost: an item
// back in stock comes in at the unit cost it went out at; a damaged one is written off to
// Inventory Adjustments. Credit applied to an invoice is kept on the invoice (`credits`), so its
// balance, status and aging follow; it posts nothing, the memo having already taken the amount
// off Accounts Receivable. Pure over `db`, no DOM; the screens are in credit-views.js.
import {
  cName, change, cogsAcct, db, invAcct, item, latest, money, r2, sum, today, tx, uid,
} from '../core/books.js';
import { post, unpost, SRC } from '../core/ledger.js';
import { recordKind } from '../core/record-kinds.js';
import { addPayment, credit, debit, incomeByAcct, invLine, invoice, invTotals, takeNumber } from './invoices.js';

recordKind('credits', { noun: 'Credit memo', plural: 'Credit memos', label: (r) => r.num });
SRC.cm = 'Credit memo';
SRC.cmr = 'Refund';

const num = (x) => (Number.isFinite(Number(x)) ? Number(x) : 0);
const r4 = (x) => Math.round(num(x) * 1e4) / 1e4;

/** What becomes of a tracked item on a memo line: back on the shelf, written off as damaged, or
 *  nothing (the customer keeps it: a credit on its price). */
export const BACK = { stock: 'Back to stock', damaged: 'Damaged (write off)', '': 'Not returned' };

// The places in db.invoices of the invoices holding applied credit, kept between calls: a sale or
// a payment puts a new record in its invoice's place, so only places whose record is not the one
// looked at last time are looked at again, instead of every invoice of a large book each time.
let held = { list: null, seen: [], places: new Set() };
function placesWithCredit() {
  const list = db.invoices;
  if (held.list !== list) held = { list, seen: [], places: new Set() };
  const { seen, places } = held;
  for (let i = 0; i < list.length; i++) {
    if (seen[i] === list[i]) continue;
    seen[i] = list[i];
    if (list[i]?.credits?.length) places.add(i);
    else places.delete(i);
  }
  for (let i = list.length; i < seen.length; i++) places.delete(i);
  seen.length = list.length;
  return places;
}

/** Every application of credit, by memo id: [{ inv, app }], in the invoices' order. */
export function applications() {
  const by = new Map();
  for (const x of applied(() => true)) {
    if (!by.has(x.app.memo)) by.set(x.app.memo, []);
    by.get(x.app.memo).push(x);
  }
  return by;
}

// The applications of credit that `keep(app)` takes, as [{ inv, app }] in the invoices' order.
function applied(keep) {
  const list = db.invoices;
  const out = [];
  for (const i of [...placesWithCredit()].sort((a, b) => a - b)) {
    for (const app of list[i].credits) if (keep(app)) out.push({ inv: list[i], app });
  }
  return out;
}

/** A memo's sub, taxable, tax and total, with what of it was applied and refunded and what is
 *  left (nothing once void). Pass `apps` (applications()) when working out many memos. */
export function creditTotals(memo, apps) {
  const t = invTotals(memo);
  const mine = apps ? apps.get(memo.id) || [] : applied((app) => app.memo === memo.id);
  const used = sum(mine, (x) => x.app.amount);
  const refunded = sum(memo.refunds || [], (r) => r.amount);
  return {
    sub: t.sub, taxable: t.taxable, tax: t.tax, total: t.total, applied: used, refunded,
    left: memo.void ? 0 : r2(t.total - used - refunded),
  };
}

/** One of Void, Open (credit left) or Used. */
export function creditStatus(memo, apps) {
  if (memo.void) return 'Void';
  return creditTotals(memo, apps).left > 0.004 ? 'Open' : 'Used';
}

/** The customer's memos that are not void, oldest first. */
export const creditsOf = (clientId) =>
  (db.credits || []).filter((m) => !m.void && m.clientId === clientId)
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));

/** The customer's credit balance: what their memos have left. */
export function clientCredit(clientId) {
  const apps = applications();
  return sum(creditsOf(clientId), (m) => creditTotals(m, apps).left);
}

/** The memo with that id, or nothing. */
export const creditMemo = (id) => (db.credits || []).find((m) => m.id === id);

/** The unit cost the invoice's line `i` went out of stock at: the cost kept on the line, else its
 *  cost-of-sale entry's, else the item's cost today; 0 for a line that took nothing from stock. */
export function saleCost(inv, i) {
  const l = inv.lines[i];
  if (typeof l?.cost === 'number') return l.cost;
  // Only a stocked line has a cost-of-sale entry to look for among the whole journal.
  const it = l?.stocked && item(l.itemId);
  if (!it) return 0;
  const e = db.journal.find((x) => x.src?.t === 'inv' && x.src.id === inv.id && x.memo === `Cost of sale – ${it.name} (${inv.num})`);
  const q = num(l.qty);
  return e && q ? r4(e.lines[0].d / q) : num(it.cost);
}

// A memo line as stored: an untracked item (or none) takes nothing back.
function creditLine(l) {
  const it = item(l.itemId);
  const back = it?.track && (l.back === 'stock' || l.back === 'damaged') ? l.back : '';
  return {
    ...invLine(l), back, cost: back ? num(l.cost ?? it.cost) : 0, ...(Number.isInteger(l.src) ? { src: l.src } : {}),
  };
}

// The id of the stock movement a memo's line `i` brought back, so voiding the memo finds it.
const movementId = (memo, i) => `${memo.id}:${i}`;

/** Posts the memo: revenue and tax reversed against Accounts Receivable, and each tracked line's
 *  cost taken back out of cost of goods sold, into stock or to Inventory Adjustments. */
function postCredit(memo) {
  const t = invTotals(memo);
  const src = { t: 'cm', id: memo.id };
  post(memo.date, `Credit memo ${memo.num} – ${cName(memo.clientId)}`, [
    ...[...incomeByAcct(memo.lines)].map(([a, amt]) => debit(a, amt)),
    debit(db.sys.tax, t.tax),
    credit(db.sys.ar, t.total),
  ], src, memo.num);
  memo.lines.forEach((l, i) => {
    const it = l.back && item(l.itemId);
    if (!it) return;
    const value = r2(l.qty * l.cost);
    if (l.back === 'stock') {
      const q0 = num(it.qty);
      change('items', it, {
        qty: r4(q0 + l.qty), cost: q0 > 0 ? r4((q0 * num(it.cost) + l.qty * l.cost) / (q0 + l.qty)) : l.cost,
      });
      db.stock.push({ id: movementId(memo, i), date: memo.date, itemId: it.id, kind: 'Returned', qty: l.qty, unitCost: l.cost, memo: memo.num });
      post(memo.date, `Returned to stock – ${it.name} (${memo.num})`,
        [{ a: invAcct(it), d: value, c: 0 }, { a: cogsAcct(it), d: 0, c: value }], src, memo.num);
    } else {
      post(memo.date, `Damaged return written off – ${it.name} (${memo.num})`,
        [{ a: db.sys.adj, d: value, c: 0 }, { a: cogsAcct(it), d: 0, c: value }], src, memo.num);
    }
  });
}

/** Creates, numbers and posts a credit memo; o = { clientId, date, lines, taxRate, notes,
 *  invoiceId, kind }. Lines with a quantity of 0 are left out; every other quantity and price
 *  must be above 0. All or nothing; throws the form's message. Gives the memo. */
export function createCredit(o) {
  const lines = (o.lines || []).filter((l) => num(l.qty) !== 0);
  if (!o.date) throw new Error('Enter the date.');
  if (!lines.length) throw new Error('Add at least one line to credit.');
  if (lines.some((l) => !(num(l.qty) > 0) || num(l.price) < 0)) throw new Error('Quantities must be more than zero and prices zero or more.');
  const sale = o.invoiceId && invoice(o.invoiceId);
  if (sale) {
    // A line of the sale is credited at most as many times as it was sold, counting earlier memos.
    const room = returnable(sale);
    const over = lines.find((l) => Number.isInteger(l.src) && num(l.qty) > (room[l.src]?.left ?? 0) + 1e-9);
    if (over) throw new Error(`You can credit at most ${room[over.src]?.left ?? 0} of ${over.desc || 'that line'} on ${sale.num}.`);
  }
  return tx(() => {
    const memo = {
      id: uid(), num: takeNumber('cm'), clientId: o.clientId || '', date: o.date, lines: lines.map(creditLine),
      taxRate: num(o.taxRate), notes: String(o.notes ?? ''), invoiceId: o.invoiceId || '', kind: o.kind === 'return' ? 'return' : 'credit',
      refunds: [], void: false,
    };
    if (!(invTotals(memo).total > 0)) throw new Error('A credit memo must come to more than zero.');
    db.credits.push(memo);
    postCredit(memo);
    return memo;
  });
}

/** Applies the memo's credit to open invoices of its customer: parts = [{ invoiceId, amount }],
 *  amounts of 0 skipped. Refused, changing nothing, past an invoice's balance or past the credit
 *  left. Gives the invoices as they now stand. */
export function applyCredit(memo, parts, date = today()) {
  memo = latest('credits', memo);
  if (memo.void) throw new Error(`${memo.num} is void.`);
  const take = (parts || []).map((p) => ({ ...p, amount: r2(num(p.amount)) })).filter((p) => p.amount !== 0);
  if (!take.length) throw new Error('Enter an amount to apply.');
  if (take.some((p) => p.amount < 0)) throw new Error('Amounts to apply cannot be negative.');
  const { left } = creditTotals(memo);
  const all = sum(take, (p) => p.amount);
  if (all > left + 0.004) throw new Error(`That is ${money(all)}, more than the ${money(left)} credit left on ${memo.num}.`);
  return tx(() => take.map((p) => {
    const inv = invoice(p.invoiceId);
    if (!inv || inv.void) throw new Error('That invoice is no longer open.');
    if (inv.clientId !== memo.clientId) throw new Error(`${inv.num} belongs to another customer.`);
    const { due } = invTotals(inv);
    if (p.amount > due + 0.004) throw new Error(`That is more than the ${money(due)} balance of ${inv.num}.`);
    const app = { id: uid(), memo: memo.id, date: date > inv.date ? date : inv.date, amount: p.amount };
    return change('invoices', inv, { credits: [...(inv.credits || []), app] });
  }), { do: 'edited', act: `Credit ${memo.num} applied to ${take.map((p) => invoice(p.invoiceId)?.num || '').join(', ')}` });
}

/** Takes up to `amount` of the customer's credit, oldest memo first, and applies it to the
 *  invoice. Refused past the invoice's balance or past the credit the customer has. */
export function applyCustomerCredit(inv, amount, date = today()) {
  inv = latest('invoices', inv);
  let rest = r2(num(amount));
  const have = clientCredit(inv.clientId);
  if (rest > have + 0.004) throw new Error(`That is more than the ${money(have)} credit this customer has.`);
  return tx(() => {
    const apps = applications();
    for (const m of creditsOf(inv.clientId)) {
      if (rest <= 0) break;
      const part = Math.min(rest, creditTotals(m, apps).left);
      if (part > 0) {
        applyCredit(m, [{ invoiceId: inv.id, amount: part }], date);
        rest = r2(rest - part);
      }
    }
    return invoice(inv.id);
  });
}

/** Receives what is owed on the invoice, in the customer's credit, a payment or both, all or
 *  nothing: v = { credit, amount, date, method, acct, ref }. Either may be 0, not both; together
 *  no more than `due`, the balance the owner was shown. Gives the invoice as it now stands. */
export function payWithCredit(inv, v, due) {
  const use = r2(num(v.credit));
  const pay = r2(num(v.amount));
  if (use < 0 || pay < 0) throw new Error('Amounts cannot be negative.');
  if (!(use + pay > 0)) throw new Error('Enter an amount.');
  if (use + pay > due + 0.004) {
    throw new Error(`Credit and payment come to ${money(r2(use + pay))}, more than the ${money(due)} balance.`);
  }
  if (!v.date) throw new Error('Enter the date.');
  inv = latest('invoices', inv);
  return tx(() => {
    if (use) applyCustomerCredit(inv, use, v.date);
    if (pay) addPayment(inv, { ...v, amount: pay });
    return invoice(inv.id);
  }, { do: 'edited', act: `${use ? 'Credit' : 'Payment'}${use && pay ? ' and payment' : ''} on ${inv.num}` });
}

/** Takes the application `appId` off the invoice; its credit goes back to the memo. */
export function unapplyCredit(inv, appId) {
  inv = latest('invoices', inv);
  const app = (inv.credits || []).find((a) => a.id === appId);
  if (!app) throw new Error('That credit is no longer applied.');
  const memo = creditMemo(app.memo);
  return tx(() => change('invoices', inv, { credits: inv.credits.filter((a) => a !== app) }),
    { do: 'edited', act: `Credit ${memo?.num || ''} unapplied from ${inv.num}` });
}

/** Pays out up to what the memo has left: r = { date, amount, method, acct, ref }. Gives the refund. */
export function refundCredit(memo, r) {
  memo = latest('credits', memo);
  if (memo.void) throw new Error(`${memo.num} is void.`);
  const amount = r2(num(r.amount));
  if (!(amount > 0)) throw new Error('Enter an amount.');
  const { left } = creditTotals(memo);
  if (amount > left + 0.004) throw new Error(`That is more than the ${money(left)} credit left on ${memo.num}.`);
  const sale = memo.invoiceId && invoice(memo.invoiceId);
  const paid = sale ? refundable(sale) : Infinity;
  if (amount > paid + 0.004) throw new Error(`That is more than the ${money(paid)} paid on ${sale.num} and not yet refunded.`);
  if (!r.date) throw new Error('Enter the date.');
  return tx(() => {
    const refund = { id: uid(), date: r.date, amount, method: r.method || 'Other', acct: r.acct, ref: String(r.ref ?? '') };
    post(refund.date, `Refund on ${memo.num} – ${cName(memo.clientId)} (${refund.method})`,
      [debit(db.sys.ar, amount), credit(refund.acct, amount)], { t: 'cmr', id: refund.id }, memo.num);
    change('credits', memo, { refunds: [...(memo.refunds || []), refund] });
    return refund;
  }, { do: 'edited', act: `Refund on ${memo.num}` });
}

/** Voids the memo, all or nothing: its credit comes off every invoice it was applied to, its
 *  refunds and postings are reversed out, and what it brought back into stock goes out again. */
export function voidCredit(memo) {
  memo = latest('credits', memo);
  if (memo.void) return memo;
  return tx(() => {
    for (const { inv } of applications().get(memo.id) || []) {
      const now = latest('invoices', inv);
      change('invoices', now, { credits: now.credits.filter((a) => a.memo !== memo.id) });
    }
    for (const r of memo.refunds || []) unpost('cmr', r.id);
    unpost('cm', memo.id);
    const moved = new Set(memo.lines.map((_, i) => movementId(memo, i)));
    memo.lines.forEach((l) => {
      const it = l.back === 'stock' && item(l.itemId);
      if (it) change('items', it, { qty: r4(num(it.qty) - l.qty) });
    });
    db.stock = db.stock.filter((mv) => !moved.has(mv.id));
    return change('credits', memo, { refunds: [], void: true });
  }, { do: 'voided', act: `${memo.kind === 'return' ? 'Return' : 'Credit memo'} ${memo.num} voided` });
}

/** Per line of the sale: what was sold, what its standing returns took back, and what is left to
 *  return. Lines of no quantity (or a negative one) have nothing to return. */
export function returnable(inv) {
  const back = inv.lines.map(() => 0);
  for (const m of db.credits || []) {
    if (m.void || m.invoiceId !== inv.id) continue;
    for (const l of m.lines) if (Number.isInteger(l.src) && l.src < back.length) back[l.src] = r4(back[l.src] + l.qty);
  }
  return inv.lines.map((l, i) => {
    const sold = Math.max(0, num(l.qty));
    return { sold, returned: back[i], left: r4(Math.max(0, sold - back[i])) };
  });
}

/** What of the sale's payments is not yet refunded on its returns and credit memos. */
export function refundable(inv) {
  const refunded = sum((db.credits || []).filter((m) => !m.void && m.invoiceId === inv.id).flatMap((m) => m.refunds || []),
    (r) => r.amount);
  return r2(invTotals(inv).paid - refunded);
}

/** Takes back part of a sale, all or nothing: picks = [{ line (index on the sale), qty, back }],
 *  o = { date }. A return memo credits the lines at the sale's prices and its tax rate, each
 *  tracked item back in at the cost it went out at (or written off when damaged). Its money goes
 *  first to what is still owed on the sale, then back by the sale's last payment method into
 *  that payment's account, never more than was paid; anything over stays as the customer's
 *  credit. Gives { memo, refund (or undefined), applied }. */
export function returnSale(inv, picks, o = {}) {
  inv = latest('invoices', inv);
  if (inv.void) throw new Error(`${inv.num} is void.`);
  const left = returnable(inv);
  const chosen = (picks || []).filter((p) => num(p.qty) !== 0);
  if (!chosen.length) throw new Error('Choose at least one item to return.');
  for (const p of chosen) {
    const l = inv.lines[p.line];
    if (!l || !(num(p.qty) > 0)) throw new Error('Return quantities must be more than zero.');
    const room = left[p.line];
    if (num(p.qty) > room.left + 1e-9) {
      throw new Error(`You can return at most ${room.left} of ${l.desc || 'that line'}: ${room.sold} sold` +
        `${room.returned ? `, ${room.returned} already returned` : ''}.`);
    }
  }
  const date = o.date || today();
  if (date < inv.date) throw new Error(`A return cannot be dated before the sale (${inv.date}).`);
  return tx(() => {
    const memo = createCredit({
      clientId: inv.clientId, date, taxRate: inv.taxRate, invoiceId: inv.id, kind: 'return',
      notes: `Return on ${inv.num}`,
      lines: chosen.map((p) => ({
        ...inv.lines[p.line], qty: num(p.qty), src: p.line, cost: saleCost(inv, p.line),
        // Only what left the shelf with the sale comes back to it.
        back: inv.lines[p.line].stocked ? (p.back === 'damaged' ? 'damaged' : 'stock') : '',
      })),
    });
    const { total } = invTotals(memo);
    // A sale edited down after it was paid owes nothing (its balance is below zero): nothing to take off.
    const applied = Math.max(0, Math.min(total, invTotals(latest('invoices', inv)).due));
    if (applied > 0.004) applyCredit(memo, [{ invoiceId: inv.id, amount: applied }], date);
    const pay = (inv.payments || []).at(-1);
    const back = pay ? Math.min(r2(total - applied), refundable(inv)) : 0;
    const refund = back > 0.004
      ? refundCredit(memo, { date, amount: back, method: pay.method, acct: pay.acct, ref: inv.num })
      : undefined;
    return { memo: creditMemo(memo.id), refund, applied: r2(applied) };
  }, { do: 'created', act: `Return on ${inv.num}` });
}
