// Estimates: quotes a customer can accept, which post nothing to the ledger, and the invoices made
// from them, whole or in shares (progress invoicing). Pure over `db`, no DOM, so Node tests import
// it; the screens live in estimate-views.js and the printed estimate in invoice-doc.js.
//
// What an estimate line has been invoiced is never stored: it is the sum, over the non-void
// invoices made from the estimate, of their lines that bill it (`est` is the line's index). So a
// voided invoice gives its share back without anything to undo here.
import { addDays, change, db, latest, money, r2, sortedBy, today, tx, uid } from '../core/books.js';
import { recordKind } from '../core/record-kinds.js';
import { createInvoice, invLine, invTotals, newestFirst, takeNumber } from './invoices.js';

recordKind('estimates', { noun: 'Estimate', plural: 'Estimates', label: (r) => r.num });

/** Filter chips of the estimate list. "Open" gathers those still waiting on the customer or on
 *  invoicing: draft, sent and accepted, not expired and not invoiced in full. */
export const EST_FILTERS = ['All', 'Open', 'Accepted', 'Declined', 'Expired', 'Invoiced'];
const OPEN = ['Draft', 'Sent', 'Accepted'];
/** The stored statuses, in the order the owner moves an estimate through them. */
export const EST_STATUSES = ['draft', 'sent', 'accepted', 'declined'];
/** How long an estimate holds when the owner does not say. */
export const VALID_DAYS = 30;

const num = (x) => (Number.isFinite(Number(x)) ? Number(x) : 0);
// Within half a cent: what rounding to the cent cannot tell apart.
const zero = (x) => Math.abs(x) < 0.005;
const amountOf = (l) => r2(l.qty * l.price);

/** The estimate with that id, or nothing. */
export const estimate = (id) => (id ? db.estimates.find((e) => e.id === id) : undefined);

/** Every invoice made from the estimate, void ones included, in stored order. */
export const estInvoices = (est) => db.invoices.filter((inv) => inv.estimateId === est.id);

/** The invoices made from estimates, by estimate id, from one pass over the invoices: a list of
 *  estimates works out its figures without reading every invoice once per estimate. */
export function invoicesByEstimate() {
  const out = new Map();
  for (const inv of db.invoices) {
    if (!inv.estimateId) continue;
    const list = out.get(inv.estimateId);
    if (list) list.push(inv);
    else out.set(inv.estimateId, [inv]);
  }
  return out;
}

/** What the estimate stands at: per line { amount, invoiced, left }, and over the estimate
 *  amount (its subtotal before tax), invoiced, left, pct (the share invoiced, to one decimal) and
 *  full (invoiced in full). `made` is the estimate's invoices when the caller has them. */
export function estProgress(est, made = estInvoices(est)) {
  const done = est.lines.map(() => 0);
  for (const inv of made) {
    if (inv.void) continue;
    for (const l of inv.lines) if (Number.isInteger(l.est) && l.est >= 0 && l.est < done.length) done[l.est] += amountOf(l);
  }
  const lines = est.lines.map((l, i) => {
    const amount = amountOf(l);
    const invoiced = r2(done[i]);
    return { amount, invoiced, left: r2(amount - invoiced) };
  });
  const amount = invTotals(est).sub;
  const invoiced = r2(lines.reduce((t, l) => t + l.invoiced, 0));
  const left = r2(amount - invoiced);
  const pct = amount ? Math.round((invoiced / amount) * 1000) / 10 : 0;
  return { lines, amount, invoiced, left, pct, full: !zero(invoiced) && left < 0.005 };
}

/** The status shown for the estimate on the day `on`: Invoiced, Declined, Expired, or the stored
 *  status capitalised. */
export function estStatus(est, on = today(), made = estInvoices(est)) {
  if (estProgress(est, made).full) return 'Invoiced';
  if (est.status === 'declined') return 'Declined';
  if ((est.status === 'draft' || est.status === 'sent') && est.until && est.until < on) return 'Expired';
  const s = EST_STATUSES.includes(est.status) ? est.status : 'draft';
  return s[0].toUpperCase() + s.slice(1);
}

/** Estimates under a filter chip whose "number customer" contains q (any case), newest first. */
export function estList(filter = 'All', q = '') {
  const needle = q.toLowerCase();
  const on = today();
  const made = invoicesByEstimate();
  const names = new Map();
  for (const c of db.clients) if (!names.has(c.id)) names.set(c.id, c.name);
  const keep = (s) => filter === 'All' || (filter === 'Open' ? OPEN.includes(s) : s === filter);
  return sortedBy(db.estimates, newestFirst).filter((est) =>
    (!needle || `${est.num} ${names.get(est.clientId) || 'Walk-in customer'}`.toLowerCase().includes(needle)) &&
    keep(estStatus(est, on, made.get(est.id) || [])));
}

const blank = (l) => String(l.desc ?? '').trim() === '' && num(l.price) === 0;

/** Saves the estimate form: v = { clientId, projectId, date, until, taxRate, notes, lines }.
 *  Edits estimate `id` (its number and status stay) or writes a new draft; gives the estimate.
 *  Blank lines are dropped. Lines already invoiced keep their places, since the invoices name
 *  them by position: they can be changed but not removed. */
export function saveEstimate(id, v) {
  const had = id ? estimate(id) : undefined;
  if (id && !had) throw new Error('That estimate no longer exists.');
  if (!v.date) throw new Error('Enter the estimate date.');
  const until = v.until || addDays(v.date, VALID_DAYS);
  if (until < v.date) throw new Error('The valid-until date is before the estimate date.');
  const clientId = v.clientId || '';
  const projectId = v.projectId || '';
  const p = projectId && db.projects.find((x) => x.id === projectId);
  if (projectId && !p) throw new Error('That project no longer exists.');
  if (p && p.clientId !== clientId) throw new Error('Choose one of this customer\'s projects.');
  const lines = (v.lines || []).filter((l) => !blank(l)).map(invLine);
  if (had && estInvoices(had).length && lines.length < had.lines.length) {
    throw new Error('Invoices were made from this estimate, so its lines stay: change them, or add new ones.');
  }
  const vals = {
    clientId, projectId, date: v.date, until, lines, taxRate: num(v.taxRate), notes: String(v.notes ?? '').trim(),
  };
  return tx(() => {
    if (had) return change('estimates', had, vals);
    const est = { id: uid(), num: takeNumber('est'), ...vals, status: 'draft' };
    db.estimates.push(est);
    return est;
  });
}

/** Moves the estimate to a stored status (draft, sent, accepted or declined); gives it. */
export function setEstStatus(est, status) {
  if (!EST_STATUSES.includes(status)) throw new Error('Choose a status.');
  return tx(() => change('estimates', latest('estimates', est), { status }));
}

/** Removes an estimate no invoice was ever made from (void ones count: they still name it). */
export function deleteEstimate(est) {
  tx(() => {
    est = latest('estimates', est);
    if (estInvoices(est).length) throw new Error(`Invoices were made from ${est.num}, so it stays. Mark it declined instead.`);
    db.estimates.splice(db.estimates.indexOf(est), 1);
  });
}

/** The invoice lines that bill the estimate as `o` asks (see invoiceEstimate), and what they
 *  bill of each estimate line (0 for lines left out). Throws the user-facing refusal. */
export function shareLines(est, prog, o) {
  if (!est.lines.length) throw new Error(`${est.num} has no lines to invoice.`);
  if (o.how === 'whole' && prog.lines.every((l) => zero(l.invoiced))) {
    // Nothing billed yet: the lines go over as they are, so stocked goods leave stock like any sale.
    return { lines: est.lines.map((l, i) => invLine({ ...l, est: i })), billed: prog.lines.map((l) => l.amount) };
  }
  let billed;
  // What is left of each line; a line billed past its amount has nothing left, not a refund.
  if (o.how === 'whole') billed = prog.lines.map((l) => (l.amount >= 0 ? Math.max(0, l.left) : Math.min(0, l.left)));
  else if (o.how === 'pct') {
    const pct = num(o.pct);
    if (pct < 0) throw new Error('A percentage cannot be below 0.');
    billed = prog.lines.map((l) => {
      const share = r2((l.amount * pct) / 100);
      // The share that brings a line to its whole amount bills exactly what is left, so the
      // cents rounding took from earlier shares come back on the last.
      return share && Math.abs(r2(l.invoiced + share - l.amount)) <= 0.01 ? l.left : share;
    });
  } else if (o.how === 'amounts') {
    billed = prog.lines.map((_, i) => r2(num(o.amounts?.[i])));
    if (billed.some((a) => a < 0)) throw new Error('An amount cannot be below 0.');
  } else throw new Error('Choose how much to invoice.');
  if (billed.every(zero)) {
    throw new Error(o.how === 'whole' ? `Nothing is left to invoice on ${est.num}.` : 'Enter an amount to invoice.');
  }
  const lines = [];
  billed.forEach((amount, i) => {
    if (zero(amount)) return;
    const l = est.lines[i];
    lines.push({ itemId: l.itemId, desc: l.desc, qty: 1, price: amount, tax: l.tax, est: i, part: true });
  });
  return { lines, billed };
}

/** How far past 100 % the billed amounts would take the estimate: the larger of what goes past
 *  its lines' own amounts and what goes past the estimate's; 0 when nothing does. */
export function pastWhole(prog, billed) {
  let lines = 0;
  prog.lines.forEach((l, i) => {
    const after = r2(l.invoiced + billed[i]);
    if (l.amount >= 0 && after > l.amount) lines += after - l.amount;
  });
  const whole = r2(prog.invoiced + billed.reduce((t, a) => t + a, 0) - prog.amount);
  const over = Math.max(r2(lines), whole);
  return over > 0.004 ? over : 0;
}

/** Makes an invoice from the estimate, numbered and posted, all or nothing; gives the invoice.
 *  o = { date, how: 'whole' | 'pct' | 'amounts', pct, amounts (per estimate line), confirm (billing
 *  past 100 % allowed), seen (what the estimate had invoiced when the form opened) }.
 *  'whole' copies the lines as they are when nothing was invoiced yet, else bills what is left of
 *  each; 'pct' bills that share of each line's amount; 'amounts' the typed amount of each line (0
 *  leaves it out). A share is a line of qty 1 at the amount, marked `part`: it moves no stock, and
 *  keeps the item so the sale goes to the item's income account. The invoice takes the estimate's
 *  customer, project, tax rate and notes, the company's terms; a draft or sent estimate becomes
 *  accepted. */
export function invoiceEstimate(est, o) {
  // Filled in once the invoice has its number; tx reads the words when the change is taken in.
  const words = { do: 'created', act: '' };
  return tx(() => {
    est = latest('estimates', est);
    if (est.status === 'declined') throw new Error(`${est.num} was declined. Mark it accepted before invoicing it.`);
    if (!o.date) throw new Error('Enter the invoice date.');
    const prog = estProgress(est);
    if (o.seen !== undefined && r2(o.seen) !== prog.invoiced) {
      throw new Error(`This estimate was invoiced a moment ago: ${money(prog.invoiced)} of it is invoiced now. Close this and look again.`);
    }
    const { lines, billed } = shareLines(est, prog, o);
    const over = pastWhole(prog, billed);
    if (over && !o.confirm) {
      throw new Error(`That bills ${money(over)} past 100 % of ${est.num}. Tick the box to confirm billing past the estimate.`);
    }
    const inv = createInvoice({
      clientId: est.clientId, date: o.date, terms: db.company.terms, lines, taxRate: est.taxRate, notes: est.notes,
    });
    const made = change('invoices', inv, { estimateId: est.id, ...(est.projectId ? { projectId: est.projectId } : {}) });
    if (est.status === 'draft' || est.status === 'sent') change('estimates', est, { status: 'accepted' });
    words.act = `Invoice ${made.num} made from Estimate ${est.num}`;
    return made;
  }, words);
}
