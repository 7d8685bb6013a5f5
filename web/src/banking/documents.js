// Statement lines against what customers and vendors still owe or are owed: money in that is an
// open invoice's whole balance, or the balances of several open invoices of one customer together;
// money out that is an open bill's whole balance.
import { cName, db, natCmp } from '../core/books.js';
import { invTotals } from '../sales/invoices.js';
import { billOwed } from '../purchases/bills.js';
import { cleanPayee, likeness, mentions, wordsOf } from './payee.js';
import { andList, centsOf, dayWords, decide, push } from './match-common.js';

// The invoices of one customer tried together, oldest first, and how many combinations of them
// one matching run may try in all, so that a customer with a long list of open invoices cannot
// hold the page up.
const PER_CUSTOMER = 16;
const COMBINATIONS = 1 << 20;
// Combinations kept per amount: enough to tell one from a tie.
const KEPT = 4;

const oldestFirst = (a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : natCmp(a.num, b.num));

/** The open invoices and bills for one matching run: invoices by balance due in cents, bills by
 *  amount owed, and for each money-in amount of `lines` the sets of two or more open invoices of
 *  one customer whose balances add up to it. */
export function openDocuments(lines) {
  const invoices = new Map();
  const byCustomer = new Map();
  for (const inv of db.invoices) {
    if (inv.void) continue;
    const due = centsOf(invTotals(inv).due);
    if (due <= 0) continue;
    push(invoices, due, inv);
    if (inv.clientId) push(byCustomer, inv.clientId, inv);
  }
  const bills = new Map();
  for (const b of db.bills || []) {
    const owed = centsOf(billOwed(b));
    if (!b.void && owed > 0) push(bills, owed, b);
  }
  const wanted = new Set(lines.map((l) => centsOf(l.amount)).filter((c) => c > 0));
  return { invoices, bills, sets: invoiceSets(byCustomer, wanted) };
}

// Amount in cents → up to KEPT lists of invoices of one customer adding up to it, for the amounts
// wanted. Every combination's sum is built from a smaller one's, one addition each.
function invoiceSets(byCustomer, wanted) {
  const sets = new Map();
  // Whole cents in 32-bit sums keep the additions and look-ups cheap; customers owing more than
  // $10 million in all are left to the owner.
  const sums = new Int32Array(1 << PER_CUSTOMER);
  let budget = COMBINATIONS;
  for (const all of byCustomer.values()) {
    if (all.length < 2 || budget < 4) continue;
    const k = Math.min(all.length, PER_CUSTOMER, Math.floor(Math.log2(budget)));
    const invs = all.sort(oldestFirst).slice(0, k);
    const dues = invs.map((inv) => centsOf(invTotals(inv).due));
    if (dues.reduce((a, b) => a + b, 0) >= 1e9) continue;
    budget -= 1 << k;
    for (let i = 0; i < k; i++) {
      const bit = 1 << i;
      for (let m = 1; m < bit; m++) {
        const s = (sums[bit | m] = sums[m] + dues[i]);
        if (!wanted.has(s)) continue;
        const list = sets.get(s) || [];
        if (list.length < KEPT) sets.set(s, [...list, invs.filter((_, j) => (bit | m) & (1 << j))]);
      }
      sums[bit] = dues[i];
    }
  }
  return sets;
}

// "invoice INV-1041 of Baker Bros (3/2)", "invoices INV-1041 and INV-1042 of Baker Bros (3/2 and 3/9)".
function invoicesWords(invs, today) {
  const nums = andList(invs.map((i) => i.num));
  const dates = andList(invs.map((i) => dayWords(i.date, today)));
  return `${invs.length > 1 ? 'invoices' : 'invoice'} ${nums} of ${cName(invs[0].clientId)} (${dates})`;
}

const docToken = (d) => `doc:${d.id}`;

/** Money in: one open invoice with exactly that balance due, else several of one customer adding up
 *  to it. Money out: one open bill with exactly that amount owed. Invoice numbers or a bill's ref
 *  named on the line, and a payee like the customer's or vendor's name, make one candidate better
 *  than another. */
export function documentMatch(line, ctx, taken) {
  const cents = centsOf(line.amount);
  const text = `${line.payee} ${line.memo}`;
  const words = ctx.lineWords(line);
  const free = (docs) => docs.every((d) => !taken.has(docToken(d)));
  // docs: the invoices or bills; nums: their numbers as the line might name them.
  const candidate = (docs, nums, name, plan, reason) => ({
    score: nums.filter((n) => mentions(text, n)).length * 10 + Math.round(likeness(words, wordsOf(cleanPayee(name))) * 5),
    like: '',
    result: { status: 'matched', sure: true, reason, plan, uses: docs.map(docToken) },
  });
  if (cents < 0) {
    const bills = (ctx.docs().bills.get(-cents) || []).filter((b) => free([b]));
    return decide(bills.map((b) => candidate([b], [b.ref], b.vendor, { kind: 'bills', ids: [b.id] },
      `Pays ${b.ref ? `bill ${b.ref}` : 'the bill'} from ${b.vendor} (${dayWords(b.date, ctx.today)})`)));
  }
  const docs = ctx.docs();
  for (const sets of [(docs.invoices.get(cents) || []).map((inv) => [inv]), docs.sets.get(cents) || []]) {
    const open = sets.filter(free);
    if (open.length) {
      return decide(open.map((invs) => candidate(invs, invs.map((i) => i.num), cName(invs[0].clientId),
        { kind: 'invoices', ids: invs.map((i) => i.id) }, `Pays ${invoicesWords(invs, ctx.today)}`)));
    }
  }
  return null;
}
