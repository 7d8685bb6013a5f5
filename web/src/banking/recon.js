// Reconciling an account against its statement: the beginning balance (the last reconciliation's
// ending balance, never typed), the records not yet reconciled split into money in and money out,
// the figures in whole cents, the work kept for later, and finishing into a reconciliation record
// that never changes. A reconciled record edited, voided or removed later is found by comparing
// what each reconciliation kept of it with what the register holds now.
import { acct, db, fmtDate, latest, r2, seal, tx, uid } from '../core/books.js';
import { post, unpost } from '../core/ledger.js';
import { isCard, reconciledKeys, registerRows } from './register.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('recons', { noun: 'Reconciliation', plural: 'Reconciliations', label: (r) => `${acct(r.acct)?.name || ''} to ${fmtDate(r.end)}` });
recordKind('reconEdits', { noun: 'Change after reconciling', plural: 'Changes after reconciling', label: () => '' });

const cents = (x) => Math.round((Number(x) || 0) * 100);
const dollars = (c) => c / 100;

/** The account's reconciliations, oldest end date first. */
export const reconsOf = (acctId) =>
  db.recons.filter((r) => r.acct === acctId).sort((a, b) => (a.end < b.end ? -1 : a.end > b.end ? 1 : a.done < b.done ? -1 : 1));

/** The account's latest reconciliation, or null. */
export const lastRecon = (acctId) => reconsOf(acctId).at(-1) || null;

/** "Reconciled through 10/31/2026", or "Never reconciled". */
export function reconciledWords(acctId) {
  const last = lastRecon(acctId);
  return last ? `Reconciled through ${fmtDate(last.end)}` : 'Never reconciled';
}

/** The reconciliations that cleared any of the records of `keys`, with the keys each cleared. */
export function reconsOfKeys(keys) {
  const want = new Set(keys);
  const out = [];
  for (const r of db.recons) {
    const hit = [...(r.carried || []), ...r.cleared].filter((c) => want.has(c.key)).map((c) => c.key);
    if (hit.length) out.push({ recon: r, keys: hit });
  }
  return out;
}

/** The reconciliation that cleared the record `key` in any account, or null. */
export function reconOfKey(key) {
  for (let i = db.recons.length - 1; i >= 0; i--) {
    if (db.recons[i].cleared.some((c) => c.key === key)) return db.recons[i];
  }
  return null;
}

/** The sign an account's figures are shown with: a card shows what is owed, the other way up. */
export const sideOf = (acctId) => (isCard(acct(acctId)) ? -1 : 1);

/** What the first reconciliation of an account begins from: the opening balance brought over
 *  from the program used before (it stands for history reconciled there), each { key, date, cents,
 *  row }; nothing once the account has been reconciled. */
export function carriedRecords(acctId) {
  if (lastRecon(acctId)) return [];
  return registerRows(acctId).filter((r) => r.entry.src?.t === 'open').map((r) => ({ key: r.key, date: r.date, cents: r.cents, row: r }));
}

/** The beginning balance of the next reconciliation, in cents as the bank sees the account: the
 *  last one's ending balance; for the first, the balance before the earliest record still to be
 *  reconciled, which is the opening balance brought over, or nothing. */
export function beginCents(acctId) {
  const last = lastRecon(acctId);
  if (last) return cents(last.ending) * sideOf(acctId);
  return carriedRecords(acctId).reduce((t, r) => t + r.cents, 0);
}

// What a function of an account gives, kept while the account's register rows and the
// reconciliations stay the same arrays (either changes whenever the books do): while reconciling,
// the page draws the same open records and the same changes over and over.
function keptPerAccount(fn) {
  const kept = new Map(); // account id → { rows, recons, length, value }
  return (acctId) => {
    const rows = registerRows(acctId);
    const k = kept.get(acctId);
    if (k && k.rows === rows && k.recons === db.recons && k.length === db.recons.length) return k.value;
    const value = fn(acctId);
    kept.set(acctId, { rows, recons: db.recons, length: db.recons.length, value });
    return value;
  };
}

/** The records of the account not reconciled yet, each { key, date, cents, row }, in date order.
 *  The list is shared between calls until the books change: read it, never change it. */
export const openRecords = keptPerAccount((acctId) => {
  const reconciled = reconciledKeys(acctId);
  const carried = new Set(carriedRecords(acctId).map((r) => r.key));
  const out = [];
  const seen = new Map();
  for (const r of registerRows(acctId)) {
    if (reconciled.has(r.key) || carried.has(r.key)) continue;
    // A record posts one row to the account; should one post two, they are ticked together.
    const had = seen.get(r.key);
    if (had) { had.cents += r.cents; continue; }
    const rec = { key: r.key, date: r.date, cents: r.cents, row: r };
    seen.set(r.key, rec);
    out.push(rec);
  }
  return out;
});

/** The keys of the account's records that statement lines dated up to `end` cleared: ticked
 *  already when a reconciliation begins. */
export function statementTicks(acctId, end) {
  const keys = new Set();
  for (const l of db.bankLines) if (l.acct === acctId && l.date <= end) for (const k of l.recs) keys.add(k);
  return keys;
}

/** The figures of a reconciliation at work, in cents as the bank sees the account: { begin,
 *  inCents, outCents, cleared, ending, difference }. `records` are the open records, `ticks` the
 *  set of ticked keys, `endCents` the statement's ending balance, charge and interest the service
 *  charge and interest earned in dollars (positive). */
export function figures({ begin, records, ticks, endCents, charge = 0, interest = 0 }) {
  let inCents = 0;
  let outCents = 0;
  for (const r of records) {
    if (!ticks.has(r.key)) continue;
    if (r.cents > 0) inCents += r.cents;
    else outCents -= r.cents;
  }
  inCents += cents(interest);
  outCents += cents(charge);
  const cleared = begin + inCents - outCents;
  return { begin, inCents, outCents, cleared, ending: endCents, difference: endCents - cleared };
}

/** The statement's ending balance as typed (what is owed, for a card) in cents as the bank sees
 *  the account. */
export const endCentsOf = (acctId, typed) => cents(typed) * sideOf(acctId);

/** The reconciliation the owner kept for later on the account, or null. */
export const draftOf = (acctId) => db.reconDrafts.find((d) => d.acct === acctId) || null;

/** Keeps the work on a reconciliation for later (or for another window): { end, ending, ticks,
 *  charge, interest }. `stamp` is the draft's stamp when the work began: a draft another window
 *  has saved since is not written over. Gives the kept draft. */
export function keepDraft(acctId, work, stamp) {
  const had = draftOf(acctId);
  if (had && stamp !== undefined && had.stamp !== stamp) {
    throw new Error('This reconciliation was changed in another window. Open it again to go on from there.');
  }
  const d = {
    id: had?.id || uid(), acct: acctId, end: work.end, ending: r2(work.ending), ticks: [...work.ticks],
    charge: shareOf(work.charge), interest: shareOf(work.interest), stamp: (had?.stamp || 0) + 1,
  };
  if (had) db.reconDrafts = db.reconDrafts.map((x) => (x === had ? d : x));
  else db.reconDrafts.push(d);
  return seal(d);
}

const shareOf = (x) => ({ amount: r2(Math.abs(Number(x?.amount) || 0)), date: x?.date || '', acct: x?.acct || '' });

/** What refuses a reconciliation's start: an ending balance that is no number, or an end date
 *  before the last reconciliation's. Gives the message, or ''. */
export function beginRefusal(acctId, end, ending) {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(end || '')) return 'Enter the statement’s end date.';
  if (!Number.isFinite(Number(ending)) || String(ending).trim() === '') return 'Enter the statement’s ending balance as a number.';
  const last = lastRecon(acctId);
  if (last && end < last.end) return `The end date is before the last reconciliation’s end date (${last.end}).`;
  return '';
}

/** The expense account reconciliation differences go to, made when first needed. */
function discrepancyAcct() {
  const name = 'Reconciliation Discrepancies';
  const had = db.accounts.find((a) => a.name === name && a.type === 'expense');
  if (had) return had.id;
  let n = 6950;
  while (db.accounts.some((a) => String(a.num) === String(n))) n++;
  const a = { id: String(n), num: String(n), name, type: 'expense' };
  db.accounts.push(a);
  return a.id;
}

// Posts a service charge, interest or adjustment of `c` cents (bank sign: positive raises the
// account) between the account and `other`, dated `date`; gives its record key.
function postShare(acctId, other, c, date, memo) {
  const id = uid();
  const amt = Math.abs(c) / 100;
  post(date, memo, c > 0 ? [{ a: acctId, d: amt, c: 0 }, { a: other, d: 0, c: amt }]
    : [{ a: other, d: amt, c: 0 }, { a: acctId, d: 0, c: amt }], { t: 'je', id });
  return `je:${id}`;
}

/** Finishes a reconciliation, all or nothing: the service charge and interest are posted, a
 *  difference left is posted to Reconciliation Discrepancies with `reason` (needed then), and a
 *  record keeps the account, dates, balances and every record cleared as it stands now. `now` is
 *  the local time with its offset. Gives the record. */
export function finishRecon(acctId, work, reason, now) {
  return tx(() => {
    const begin = beginCents(acctId);
    const entries = [];
    const charge = shareOf(work.charge);
    const interest = shareOf(work.interest);
    const ticks = new Set(work.ticks);
    if (charge.amount) {
      if (!acct(charge.acct)) throw new Error('Choose the account the service charge goes to.');
      const k = postShare(acctId, charge.acct, -cents(charge.amount), charge.date || work.end, 'Service charge');
      entries.push(k);
      ticks.add(k);
    }
    if (interest.amount) {
      if (!acct(interest.acct)) throw new Error('Choose the account the interest goes to.');
      const k = postShare(acctId, interest.acct, cents(interest.amount), interest.date || work.end, 'Interest earned');
      entries.push(k);
      ticks.add(k);
    }
    const records = openRecords(acctId);
    const endCents = endCentsOf(acctId, work.ending);
    const f = figures({ begin, records, ticks, endCents });
    let adj = null;
    if (f.difference) {
      if (!String(reason ?? '').trim()) throw new Error('Give the reason for finishing with a difference.');
      const k = postShare(acctId, discrepancyAcct(), f.difference, work.end, `Reconciliation difference – ${String(reason).trim()}`);
      entries.push(k);
      ticks.add(k);
      adj = { key: k, amount: dollars(f.difference), reason: String(reason).trim() };
    }
    const kept = (r) => ({ key: r.key, date: r.date, amount: dollars(r.cents) });
    const carried = carriedRecords(acctId).map(kept);
    const open = openRecords(acctId);
    const rec = {
      id: uid(), acct: acctId, end: work.end, begin: dollars(begin * sideOf(acctId)), ending: r2(work.ending),
      cleared: open.filter((r) => ticks.has(r.key)).map(kept), carried,
      uncleared: open.filter((r) => !ticks.has(r.key) && r.date <= work.end).map(kept),
      register: dollars(balanceOn(acctId, work.end) * sideOf(acctId)), adj, entries, done: now,
    };
    db.recons.push(rec);
    db.reconDrafts = db.reconDrafts.filter((d) => d.acct !== acctId);
    return seal(rec);
  }, { do: 'reconciled', act: `${acct(acctId)?.name || 'Account'} reconciled to ${fmtDate(work.end)}` });
}

/** The register's balance at the end of `date`, in cents as the bank sees the account. */
export function balanceOn(acctId, date) {
  let total = 0;
  for (const r of registerRows(acctId)) {
    if (r.date > date) break;
    total = r.balance;
  }
  return total;
}

/** Un-reconciles the account's latest reconciliation and removes the entries it posted. Gives the
 *  reconciliation undone, or null when there is none. */
export function undoLastRecon(acctId) {
  const last = lastRecon(acctId);
  if (!last) return null;
  return tx(() => {
    const r = latest('recons', last);
    for (const k of r.entries || []) unpost('je', k.slice(3));
    db.recons = db.recons.filter((x) => x !== r);
    return r;
  }, { do: 'undone', act: `Reconciliation of ${acct(acctId)?.name || 'an account'} to ${fmtDate(last.end)} undone` });
}

/** What changed since in the records the account's reconciliations cleared: [{ recon, key, was:
 *  { date, amount }, now: { date, amount } | null, effect (cents on the next beginning balance) }].
 *  Shared between calls until the books change. */
export const discrepancies = keptPerAccount((acctId) => {
  const now = new Map();
  for (const r of registerRows(acctId)) {
    const had = now.get(r.key);
    now.set(r.key, { date: had ? had.date : r.date, cents: (had?.cents || 0) + r.cents });
  }
  const out = [];
  for (const rec of reconsOf(acctId)) {
    for (const c of [...(rec.carried || []), ...rec.cleared]) {
      const cur = now.get(c.key);
      const was = cents(c.amount);
      if (cur && cur.cents === was && cur.date === c.date) continue;
      out.push({
        recon: rec, key: c.key, was: { date: c.date, amount: c.amount },
        now: cur ? { date: cur.date, amount: dollars(cur.cents) } : null, effect: (cur ? cur.cents : 0) - was,
      });
    }
  }
  return out;
});

