// Customer statements, worked out from the selling documents rather than the ledger: what a
// customer was charged (invoices, refunds of their credit), what they were credited (payments,
// credit memos), the balance on any day, the aging of what is open, and the three forms a
// statement is printed in. Pure over `db`, no DOM; the printed page is statement-doc.js and the
// screen statement-views.js.
import { addDays, byName, client, cName, daysBetween, db, r2, sortedBy, sum } from '../core/books.js';
import { AGE_BUCKETS, ageBucket } from '../core/aging.js';
import { toCsv } from '../core/csv.js';
import { invTotals } from './invoices.js';

/** The statement forms in the order they are offered: [key, name]. */
export const FORMS = [['open', 'Open items'], ['balance', 'Balance forward'], ['activity', 'Transactions']];

// Same-day order: what was billed, then what was credited, then money in or out, then the notes
// of credit applied (which move nothing).
const ORDER = { invoice: 0, memo: 1, payment: 2, refund: 2, applied: 3 };

const byDay = (a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : ORDER[a.kind] - ORDER[b.kind]);
const upTo = (list, day) => list.filter((x) => x.date <= day);

/** The selling documents of every customer (or of the one given), gathered in one pass over the
 *  invoices and credit memos, so a run of statements never reads the whole book per customer.
 *  Gives Map(clientId → { invs, memos, applied: Map(memo id → [{ date, amount }]) }). Void
 *  documents are left out, and so is credit applied from a memo that is void or gone. */
export function statementIndex(onlyClient) {
  const by = new Map();
  const of = (id) => {
    let d = by.get(id);
    if (!d) by.set(id, (d = { invs: [], memos: [], applied: new Map(), acts: null }));
    return d;
  };
  const memos = new Map();
  for (const m of db.credits || []) {
    if (m.void || (onlyClient !== undefined && m.clientId !== onlyClient)) continue;
    if (!memos.has(m.id)) memos.set(m.id, m);
    of(m.clientId).memos.push(m);
  }
  for (const inv of db.invoices) {
    if (inv.void || (onlyClient !== undefined && inv.clientId !== onlyClient)) continue;
    const d = of(inv.clientId);
    d.invs.push(inv);
    for (const c of inv.credits || []) {
      if (!memos.has(c.memo)) continue;
      if (!d.applied.has(c.memo)) d.applied.set(c.memo, []);
      d.applied.get(c.memo).push({ date: c.date, amount: c.amount });
    }
  }
  return { by, memos };
}

const EMPTY = { invs: [], memos: [], applied: new Map(), acts: [] };
const docsOf = (idx, clientId) => idx.by.get(clientId) || EMPTY;

// Credit from live memos taken off an invoice.
const appliedOn = (idx, inv) => (inv.credits || []).filter((c) => idx.memos.has(c.memo));

/** Every dated thing on a customer's account in date order (same day: invoices, memos, then
 *  payments and refunds, then credit applied), each { date, kind, ref, desc, charge, credit }.
 *  Applied credit carries no amount: the memo has already taken it off the balance. */
export function activityOf(clientId, idx = statementIndex(clientId)) {
  const d = docsOf(idx, clientId);
  if (d.acts) return d.acts;
  const acts = [];
  const add = (date, kind, ref, desc, charge, credit) => acts.push({ date, kind, ref, desc, charge, credit });
  for (const inv of d.invs) {
    add(inv.date, 'invoice', inv.num, `Invoice ${inv.num}`, invTotals(inv).total, 0);
    for (const p of inv.payments || []) add(p.date, 'payment', inv.num, `Payment on ${inv.num}${p.method ? ` (${p.method})` : ''}`, 0, r2(p.amount));
    for (const c of appliedOn(idx, inv)) {
      const memo = idx.memos.get(c.memo);
      add(c.date, 'applied', memo.num, `${memo.num} applied to ${inv.num}`, 0, 0);
    }
  }
  for (const m of d.memos) {
    add(m.date, 'memo', m.num, `${m.kind === 'return' ? 'Return' : 'Credit memo'} ${m.num}`, 0, invTotals(m).total);
    for (const f of m.refunds || []) add(f.date, 'refund', m.num, `Refund of ${m.num}${f.method ? ` (${f.method})` : ''}`, r2(f.amount), 0);
  }
  d.acts = acts.sort(byDay);
  return d.acts;
}

/** What the customer owed at the end of `day`: charges less credits dated on or before it.
 *  Summed from the documents, without the activity list: every customer's is asked for in a run. */
export function balanceOn(clientId, day, idx = statementIndex(clientId)) {
  const d = docsOf(idx, clientId);
  let cents = 0;
  const add = (date, amount) => { if (date <= day) cents += Math.round(amount * 100); };
  for (const inv of d.invs) {
    add(inv.date, invTotals(inv).total);
    for (const p of inv.payments || []) add(p.date, -r2(p.amount));
  }
  for (const m of d.memos) {
    add(m.date, -invTotals(m).total);
    for (const f of m.refunds || []) add(f.date, r2(f.amount));
  }
  return cents / 100;
}

/** An invoice's balance at the end of `day`: its total less payments and credit applied by then. */
function invoiceBalanceOn(idx, inv, day) {
  const paid = sum(upTo(inv.payments || [], day), (p) => p.amount);
  const credited = sum(upTo(appliedOn(idx, inv), day), (c) => c.amount);
  return { paid, credited, balance: r2(invTotals(inv).total - paid - credited) };
}

/** What a memo had left at the end of `day`: its total less what was applied and refunded by then. */
function memoLeftOn(idx, d, m, day) {
  const applied = sum(upTo(d.applied.get(m.id) || [], day), (a) => a.amount);
  const refunded = sum(upTo(m.refunds || [], day), (f) => f.amount);
  return { applied, refunded, left: r2(invTotals(m).total - applied - refunded) };
}

/** The documents still open at the end of `day`: invoices with a balance and memos with credit
 *  left, each { doc, kind, date, due, total, settled, balance }; credit as negative amounts. */
function openOn(clientId, day, idx) {
  const d = docsOf(idx, clientId);
  const out = [];
  for (const inv of d.invs) {
    if (inv.date > day) continue;
    const { paid, credited, balance } = invoiceBalanceOn(idx, inv, day);
    if (Math.abs(balance) < 0.005) continue;
    out.push({ doc: inv, kind: 'invoice', date: inv.date, due: inv.due || inv.date, total: invTotals(inv).total,
      settled: r2(paid + credited), balance });
  }
  for (const m of d.memos) {
    if (m.date > day) continue;
    const { applied, refunded, left } = memoLeftOn(idx, d, m, day);
    if (Math.abs(left) < 0.005) continue;
    out.push({ doc: m, kind: 'memo', date: m.date, due: '', total: -invTotals(m).total, settled: -r2(applied + refunded),
      balance: -left });
  }
  return out.sort(byDay);
}

/** The aging box at the end of `day`: each open invoice's balance in the column of its days past
 *  due, credit left on memos in Current as a negative. { buckets: [5 amounts], total }; the total
 *  is the balance on that day. */
export function agingOn(clientId, day, idx = statementIndex(clientId)) {
  const cols = AGE_BUCKETS.map(() => []);
  for (const o of openOn(clientId, day, idx)) {
    cols[o.kind === 'memo' ? 0 : ageBucket(daysBetween(o.due, day))].push(o.balance);
  }
  const buckets = cols.map((c) => sum(c, (v) => v));
  return { buckets, total: sum(buckets, (v) => v) };
}

// Each form's columns: [name, kind of cell].
const COLS = {
  open: [['Date', 'date'], ['Number', 'text'], ['Due', 'date'], ['Total', 'money'], ['Paid / credited', 'money'],
    ['Balance', 'money']],
  balance: [['Date', 'date'], ['Number', 'text'], ['Description', 'text'], ['Charges', 'money'], ['Credits', 'money'],
    ['Balance', 'money']],
  activity: [['Date', 'date'], ['Number', 'text'], ['Description', 'text'], ['Charges', 'money'], ['Credits', 'money']],
};

// An amount cell that stays empty for nothing.
const amt = (x) => (Math.abs(x) < 0.005 ? '' : x);

function openItems(clientId, to, idx) {
  const rows = openOn(clientId, to, idx).map((o) => [o.date, o.doc.num, o.due, o.total, o.settled, o.balance]);
  return { rows, foot: [['', '', '', '', 'Balance due', balanceOn(clientId, to, idx)]] };
}

function balanceForward(clientId, from, to, idx) {
  let run = balanceOn(clientId, addDays(from, -1), idx);
  const rows = [[from, '', 'Balance forward', '', '', run]];
  for (const a of activityOf(clientId, idx)) {
    if (a.date < from || a.date > to || a.kind === 'applied') continue;
    run = r2(run + a.charge - a.credit);
    rows.push([a.date, a.ref, a.desc, amt(a.charge), amt(a.credit), run]);
  }
  return { rows, foot: [['', '', 'Closing balance', '', '', run]] };
}

function transactions(clientId, from, to, idx) {
  const acts = activityOf(clientId, idx).filter((a) => a.date >= from && a.date <= to);
  const rows = acts.map((a) => [a.date, a.ref, a.desc, amt(a.charge), amt(a.credit)]);
  const charges = sum(acts, (a) => a.charge);
  const credits = sum(acts, (a) => a.credit);
  return { rows, foot: [['', '', 'Totals', charges, credits], ['', '', 'Net change', r2(charges - credits), '']] };
}

/** One customer's statement for the days from..to in a form ('open', 'balance', 'activity'):
 *  { client (its record, or a name-only stand-in), form, from, to, cols: [[name, kind]], rows,
 *  foot (rows of totals), aging: { buckets, total }, due (the balance at the end of `to`) }. */
export function buildStatement(clientId, { from, to, form }, idx = statementIndex(clientId)) {
  const body = form === 'balance' ? balanceForward(clientId, from, to, idx)
    : form === 'activity' ? transactions(clientId, from, to, idx) : openItems(clientId, to, idx);
  return {
    client: client(clientId) || { id: clientId, name: cName(clientId) },
    form: COLS[form] ? form : 'open', from, to, cols: COLS[form] || COLS.open, ...body,
    aging: agingOn(clientId, to, idx), due: balanceOn(clientId, to, idx),
  };
}

/** The customers who owed something, or were owed, at the end of `to`, by name. */
export function statementCustomers(to, idx = statementIndex()) {
  return sortedBy(db.clients, byName).filter((c) => idx.by.has(c.id) && Math.abs(balanceOn(c.id, to, idx)) >= 0.005);
}

/** CSV text of statements: one table with the customer before the form's columns, each
 *  statement's rows then its totals, and on its last row the aging columns and the amount due. */
export function statementsCsv(list) {
  const cols = list[0]?.cols || COLS.open;
  const rows = [['Customer', ...cols.map(([n]) => n), ...AGE_BUCKETS, 'Amount due']];
  const blank = AGE_BUCKETS.map(() => '');
  for (const s of list) {
    const name = s.client.name;
    for (const r of [...s.rows, ...s.foot.slice(0, -1)]) rows.push([name, ...r, ...blank, '']);
    rows.push([name, ...s.foot.at(-1), ...s.aging.buckets, s.due]);
  }
  return toCsv(rows);
}
