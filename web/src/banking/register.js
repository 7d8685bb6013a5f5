// The registers of the accounts money moves through: every bank and cash account, and every card
// account (a liability the owner marks as a card, Credit Card Payable unless unmarked). A row is
// one journal entry's effect on the account, signed as the bank sees it: money in positive, money
// out negative. For a card that makes a charge negative and a payment to the card positive, the
// same signs a card issuer's statement uses, so statement lines and rows compare directly.
//
// A row is known by its record's key ("exp:…", "pay:…", "je:…"): the source of the entry, which
// stays the same when the record is edited and its entry posted again. Whether a row is cleared
// is read from the statement lines that cleared it.
import { db, r2 } from '../core/books.js';

/** True for an account the owner treats as a credit card: a liability marked as one; 2100 Credit
 *  Card Payable counts unless it has been unmarked. */
export const isCard = (a) => !!a && a.type === 'liability' && (a.card ?? a.num === '2100');

/** True for an account with a register: bank and cash accounts, and card accounts. */
export const hasRegister = (a) => !!a && (!!a.cash || isCard(a));

/** The accounts with a register, in account-number order. */
export const registerAccounts = () =>
  db.accounts.filter(hasRegister).sort((a, b) => String(a.num).localeCompare(String(b.num), 'en', { numeric: true }));

/** The key of the record behind a journal entry: its source type and id, or the entry's own id. */
export const recKey = (e) => (e.src && e.src.t ? `${e.src.t}:${e.src.id}` : `e:${e.id}`);

const cents = (x) => Math.round((Number(x) || 0) * 100);

// One row of a register. Its record key is made when first read: drawing a register reads the
// keys of the rows it shows only.
class Row {
  constructor(entry, cents) {
    this.entry = entry;
    this.date = String(entry.date ?? '');
    this.cents = cents;
    this.balance = undefined;
    this.madeKey = '';
  }

  get key() {
    return (this.madeKey ||= recKey(this.entry));
  }
}

// Per journal array: account id → its rows in date order (without payee or state, which are read
// when a row is shown). Built in one pass over the journal for all registers together, and built
// again only when the journal has changed (it is only appended to or replaced). The pass can run
// ahead in the background, a few milliseconds at a time (buildSoon), so the first register opened
// on a large book does not wait for it.
let built = null; // { journal, length, last, accounts (their ids), by: Map(acct → rows) }
let building = null; // { journal, accounts, wanted, i (entries passed), by }

// The ids of the accounts with a register, as one text to compare.
const registerIds = () => db.accounts.filter(hasRegister).map((a) => a.id).join('\n');

const current = (j, accounts) => built && built.journal === j && built.length === j.length
  && built.last === j[j.length - 1] && built.accounts === accounts;

// Adds the rows of entry e to `by`. Most entries have one line in a register account; only the
// others' lines are summed by account, so an account named twice in an entry makes one row.
function addRows(by, wanted, e) {
  let one = null;
  let more = null;
  for (const l of e.lines) {
    if (!wanted.has(l.a)) continue;
    if (!one) {
      one = l;
      continue;
    }
    more ??= new Map([[one.a, cents(one.d) - cents(one.c)]]);
    more.set(l.a, (more.get(l.a) || 0) + cents(l.d) - cents(l.c));
  }
  const add = (a, v) => {
    if (!v) return;
    let rows = by.get(a);
    if (!rows) by.set(a, (rows = []));
    rows.push(new Row(e, v));
  };
  if (more) for (const [a, v] of more) add(a, v);
  else if (one) add(one.a, cents(one.d) - cents(one.c));
}

// Passes journal entries into the build under way until the time `until` (performance.now());
// true once every entry is in.
function buildUntil(until) {
  const { journal, wanted, by } = building;
  while (building.i < journal.length) {
    addRows(by, wanted, journal[building.i++]);
    if ((building.i & 1023) === 0 && performance.now() > until) return false;
  }
  return true;
}

function rowsByAccount() {
  const j = db.journal;
  const accounts = registerIds();
  if (current(j, accounts)) return built.by;
  if (!building || building.journal !== j || building.accounts !== accounts || building.i > j.length) {
    building = { journal: j, accounts, wanted: new Set(accounts.split('\n')), i: 0, by: new Map() };
  }
  buildUntil(Infinity);
  const { by } = building;
  for (const rows of by.values()) rows.sort((x, y) => (x.date < y.date ? -1 : x.date > y.date ? 1 : 0));
  built = { journal: j, length: j.length, last: j[j.length - 1], accounts, by };
  building = null;
  return by;
}

/** Builds the registers' rows in the background, a few milliseconds at a time, and then the
 *  look-ups their payees need: what the first register opened would otherwise wait for. */
export function buildSoon() {
  const step = () => {
    const j = db.journal;
    const accounts = registerIds();
    if (current(j, accounts)) return;
    if (!building || building.journal !== j || building.accounts !== accounts) {
      building = { journal: j, accounts, wanted: new Set(accounts.split('\n')), i: 0, by: new Map() };
    }
    if (!buildUntil(performance.now() + 8)) { setTimeout(step, 0); return; }
    rowsByAccount();
    // The payee of a payment's row is found through its invoice: that look-up is made now too.
    setTimeout(() => {
      for (const a of registerAccounts()) {
        const rows = registerRows(a.id);
        if (rows.length) rowPayee(rows[rows.length - 1]);
      }
    }, 0);
  };
  setTimeout(step, 0);
}

/** The account's rows in date order: { key, entry, date, cents (signed), balance (cents, running) }.
 *  The list is shared between calls until the books change: read it, never change it. */
export function registerRows(acctId) {
  const rows = rowsByAccount().get(acctId) || [];
  if (rows.length && rows[rows.length - 1].balance === undefined) {
    let run = 0;
    for (const r of rows) r.balance = run += r.cents;
  }
  return rows;
}

// Per rows list: record key → its row.
const rowMaps = new WeakMap();
/** The account's row of the record `key`, or null. */
export function rowOfKey(acctId, key) {
  const rows = registerRows(acctId);
  let m = rowMaps.get(rows);
  if (!m) rowMaps.set(rows, (m = new Map(rows.map((r) => [r.key, r]))));
  return m.get(key) || null;
}

/** The account's uncleared rows (not cleared by any statement line), in date order. */
export const unclearedRows = (acctId) => {
  const cleared = clearedKeys(acctId);
  return registerRows(acctId).filter((r) => !cleared.has(r.key));
};

// Per bankLines array: account id → the set of record keys its statement lines cleared.
let clears = null; // { lines, length, by: Map(acct → Set) }

/** The keys of the account's records that statement lines have cleared. */
export function clearedKeys(acctId) {
  const lines = db.bankLines || [];
  if (!clears || clears.lines !== lines || clears.length !== lines.length) {
    const by = new Map();
    for (const l of lines) {
      if (!l.recs?.length) continue;
      let set = by.get(l.acct);
      if (!set) by.set(l.acct, (set = new Set()));
      for (const k of l.recs) set.add(k);
    }
    clears = { lines, length: lines.length, by };
  }
  return clears.by.get(acctId) || new Set();
}

// Per recons array: account id → the keys its reconciliations cleared.
let reconciled = null;
/** The keys of the account's records that a reconciliation cleared. */
export function reconciledKeys(acctId) {
  const list = db.recons || [];
  if (!reconciled || reconciled.list !== list || reconciled.length !== list.length) {
    const by = new Map();
    for (const r of list) {
      let set = by.get(r.acct);
      if (!set) by.set(r.acct, (set = new Set()));
      for (const c of r.cleared) set.add(c.key);
      for (const c of r.carried || []) set.add(c.key);
    }
    reconciled = { list, length: list.length, by };
  }
  return reconciled.by.get(acctId) || new Set();
}

/** The state of a row: "reconciled" once a reconciliation cleared it, "cleared" once a statement
 *  line matched it, else "open". */
export const rowState = (acctId, key) =>
  (reconciledKeys(acctId).has(key) ? 'reconciled' : clearedKeys(acctId).has(key) ? 'cleared' : 'open');

/** The account's balance in dollars as the bank sees it (for a card, minus what is owed). */
export function registerBalance(acctId) {
  const rows = registerRows(acctId);
  return rows.length ? rows[rows.length - 1].balance / 100 : 0;
}

/** What a card account owes: its balance on the liability side, in dollars. */
export const owedOn = (acctId) => r2(-registerBalance(acctId));

// Look-ups by id over a list, built once per list array and journal: records are replaced in place
// when changed, but every change that adds or takes away a payment also changes the journal. A
// list looked up by its records' ids and by their payments' ids keeps one look-up for each.
const places = new Map(); // list name (and " payments") → { list, length, journal, jlen, last, at: Map(id → place) }
const ownIds = (r) => [r.id];
function byId(name, id, idsOf = ownIds) {
  const list = db[name] || [];
  const j = db.journal;
  const slot = idsOf === ownIds ? name : `${name} payments`;
  let p = places.get(slot);
  if (!p || p.list !== list || p.length !== list.length || p.journal !== j || p.jlen !== j.length || p.last !== j[j.length - 1]) {
    const at = new Map();
    list.forEach((r, i) => { for (const k of idsOf(r)) at.set(k, i); });
    places.set(slot, (p = { list, length: list.length, journal: j, jlen: j.length, last: j[j.length - 1], at }));
  }
  // A record changed since (an expense's payee edited) stands in the same place under the same id.
  return p.at.has(id) ? list[p.at.get(id)] : undefined;
}
const paymentIds = (r) => (r.payments || []).map((p) => p.id);
const ownerOfPayment = (id) => byId('invoices', id, paymentIds) || byId('bills', id, paymentIds);
// A credit memo's refunds are found as payments are.
const refundIds = (m) => (m.refunds || []).map((r) => r.id);
/** The credit memo behind an entry of source `t` (cm: the memo, cmr: one of its refunds). */
const memoOf = (t, id) => (t === 'cm' ? byId('credits', id) : byId('credits', id, refundIds));

/** The payment with that id and the invoice or bill it belongs to: { doc, pay }, or undefined. */
export function paymentOf(id) {
  const doc = ownerOfPayment(id);
  const pay = doc?.payments.find((p) => p.id === id);
  return pay ? { doc, pay } : undefined;
}

/** Who the row's money went to or came from, as the register shows it. */
export function rowPayee(row) {
  const e = row.entry;
  const t = e.src?.t;
  const id = e.src?.id;
  if (t === 'exp') return byId('expenses', id)?.payee || e.memo;
  if (t === 'pay') {
    const inv = ownerOfPayment(id);
    const c = inv && byId('clients', inv.clientId);
    return c?.name || (inv ? 'Walk-in customer' : e.memo);
  }
  if (t === 'billpay') return ownerOfPayment(id)?.vendor || e.memo;
  if (t === 'cm' || t === 'cmr') {
    const m = memoOf(t, id);
    const c = m && byId('clients', m.clientId);
    return c?.name || (m ? 'Walk-in customer' : e.memo);
  }
  const cut = String(e.memo ?? '').indexOf(' – ');
  return cut > 0 ? e.memo.slice(cut + 3) : e.memo;
}

// The lists a row's payee is read from, and their records as they stood when the search texts
// below were made: a customer renamed since replaces its record in the list, and the texts are
// made again.
const PAYEE_LISTS = ['expenses', 'invoices', 'bills', 'clients', 'credits'];
let payeesFrom = null;
const sameRecords = (list, was) => list.length === was.length && list.every((r, i) => r === was[i]);
function payeesUnchanged() {
  if (payeesFrom && PAYEE_LISTS.every((k, i) => sameRecords(db[k] || [], payeesFrom[i]))) return true;
  payeesFrom = PAYEE_LISTS.map((k) => [...(db[k] || [])]);
  return false;
}

// Per account: its rows and their search texts. Reading a row's payee takes a look-up or two, too
// slow to repeat over tens of thousands of rows for every key the owner types in the search box.
const texts = new Map(); // account id → { rows, list }

/** The texts the register's search looks in, one per row of registerRows(acctId) at the same
 *  place: the row's payee, memo and amount (0.00), in lower case. Shared until the books change. */
export function searchTexts(acctId) {
  const rows = registerRows(acctId);
  if (!payeesUnchanged()) texts.clear();
  let t = texts.get(acctId);
  if (!t || t.rows !== rows) {
    t = { rows, list: rows.map((r) => `${rowPayee(r)} ${r.entry.memo} ${(Math.abs(r.cents) / 100).toFixed(2)}`.toLowerCase()) };
    texts.set(acctId, t);
  }
  return t.list;
}

/** What the register links a row to: { act, id or v, label } for the shell's action table. */
export function rowSource(row) {
  const e = row.entry;
  const t = e.src?.t;
  const id = e.src?.id;
  if (t === 'exp') return { act: 'expenseForm', id, label: 'Expense' };
  if (t === 'pay' || t === 'inv') {
    const inv = t === 'inv' ? byId('invoices', id) : ownerOfPayment(id);
    return { act: 'showInvoice', id: inv?.id || '', label: inv ? `${inv.kind === 'receipt' ? 'Sale' : 'Invoice'} ${inv.num}` : 'Payment' };
  }
  if (t === 'bill' || t === 'billpay') {
    const b = t === 'bill' ? byId('bills', id) : ownerOfPayment(id);
    return { act: 'go', v: 'bills', label: b ? `Bill${b.ref ? ` ${b.ref}` : ''} – ${b.vendor}` : 'Bill' };
  }
  if (t === 'cm' || t === 'cmr') {
    const m = memoOf(t, id);
    return m ? { act: 'showCredit', id: m.id, label: `${t === 'cm' ? 'Credit memo' : 'Refund'} ${m.num}` } : { act: 'go', v: 'credits', label: 'Credit memo' };
  }
  if (t === 'open') return { act: 'go', v: 'import', label: 'Opening balances' };
  if (t === 'stk') return { act: 'go', v: 'items', label: 'Inventory' };
  return { act: 'go', v: 'journal', label: 'Journal entry' };
}
