// The import run, its undo and the figures of "Check my numbers". What a run brings in is recorded
// as an import batch in db.imports, so that it can be undone later as far as it is not in use.
//
// Imported open invoices and bills are not posted: their amounts already stand in the receivables
// and payables of the opening entry. They carry `opening`, which the rest of the books honours.
import { APP, acct, addDays, change, db, latest, r2, sum, today, tx, uid } from '../core/books.js';
import { acctUsed, balances, nat, post, unpost } from '../core/ledger.js';
import { nextNum, obeAcct } from '../core/opening.js';
import { save } from '../core/save.js';
import { render, toast } from '../core/shell.js';
import { invTotals } from '../sales/invoices.js';
import { billPaid, billTotal } from '../purchases/bills.js';
import { IMP_ORDER, impWord } from './defs.js';
import { bal, impRecords, impValid, matchAcct, unclearAmountIn } from './mapping.js';
import { safetyCopy } from '../core/safety-copy.js';
import { dropFile, imp } from './state.js';
import { norm, parseAmt, parseDate } from './values.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('imports', { noun: 'Import', plural: 'Imports', label: (r) => r.file || '' });

export const NEEDS_START = ['opening', 'invoices', 'bills'];

const nothingNew = () => new Error(`Nothing new to import: everything in this file is already in ${APP.name}.`);

/** The start date in use: the one picked on the view, else the stored one, else "". */
export const startDate = () => imp.start || db.importStart || '';

// Customers: a name (or first and last name), contact, and the address as a street line and a
// "City, ST 12345" line.
function customerOf(r, impId) {
  const person = [r.first, r.last].filter(Boolean).join(' ');
  const place = [r.city, [r.state, r.zip].filter(Boolean).join(' ')].filter(Boolean).join(', ');
  return {
    id: uid(), name: r.name || person, contact: r.contact || (r.name ? person : ''),
    email: r.email, phone: r.phone, address: [r.address, place].filter(Boolean).join('\n'),
    notes: r.notes, sites: [], imp: impId,
  };
}

function importCustomers(recs, batch) {
  const known = new Set(db.clients.map((c) => norm(c.name)));
  for (const r of recs) {
    const c = customerOf(r, batch.id);
    if (known.has(norm(c.name))) continue;
    known.add(norm(c.name));
    db.clients.push(c);
    batch.ids.push(c.id);
  }
}

const INCOME_BY_TYPE = { service: '4000', recurring: '4100', product: '4200', digital: '4300' };
const has = (s, words) => words.some((w) => s.includes(w));

/** The item a record of an items import makes (without id and batch). */
export function itemOf(r) {
  const t = norm(r.type);
  const q = parseAmt(r.qty) || 0;
  const nonInv = /non ?inventory/.test(t);
  const type = nonInv || has(t, ['inventory', 'product', 'physical', 'stock', 'part']) || q > 0 ? 'product'
    : has(t, ['digital', 'download']) ? 'digital'
      : has(t, ['recurring', 'subscription', 'membership']) ? 'recurring' : 'service';
  const track = type === 'product' && !nonInv;
  const cost = parseAmt(r.cost);
  const income = INCOME_BY_TYPE[type];
  return {
    name: r.name, sku: r.sku, desc: r.desc, type, price: r2(parseAmt(r.price)), cost: cost > 0 ? cost : 0,
    qty: track && q > 0 ? q : 0, track, reorder: 0, taxable: !/^(n|false|0)/.test(norm(r.taxable)),
    incomeAcct: acct(income) ? income : db.sys.income,
  };
}

function importItems(recs, batch) {
  const known = new Set(db.items.map((i) => norm(i.name)));
  let stocked = 0;
  for (const r of recs) {
    if (known.has(norm(r.name))) continue;
    known.add(norm(r.name));
    const it = { id: uid(), ...itemOf(r), imp: batch.id };
    if (it.qty > 0) stocked++;
    db.items.push(it);
    batch.ids.push(it.id);
  }
  batch.note = stocked ? `${stocked} items came in with stock on hand. ` +
    'Their value should match the Inventory balance you import in step 3.' : '';
}

/** The name a new account gets from the file's account name: without a leading account number. */
export function acctName(written) {
  const s = String(written).replace(/^\s*\d{3,6}\s*[·:-]?\s*/, '').trim();
  return s || String(written);
}

const CASH_WORDS = ['checking', 'savings', 'bank', 'cash'];

function importOpening(recs, batch, { file, asOf, amap, map }) {
  if (db.imports.some((b) => b.kind === 'opening' && !b.undone)) {
    throw new Error('Opening balances were already imported. Undo that import first if you want to replace it.');
  }
  // Later lines of the same account name go where the first went, a new account included. A
  // copy, so that a refused run leaves the view's choices pointing at no account it took back.
  const targets = { ...amap };
  const lines = [];
  for (const r of recs) {
    let target = targets[r.account] ?? matchAcct(r);
    const b = bal(r, map);
    if (!b) continue; // zero, or no number at all
    if (target.startsWith('new:')) {
      const type = target.slice(4);
      const name = acctName(r.account);
      let a = db.accounts.find((x) => x.type === type && norm(x.name) === norm(name));
      if (!a) {
        a = { id: uid(), num: nextNum(type), name, type, sys: false,
          cash: type === 'asset' && has(norm(name), CASH_WORDS), imp: batch.id };
        db.accounts.push(a);
        batch.accts.push(a.id);
      }
      target = a.id;
    }
    targets[r.account] = target;
    lines.push(b > 0 ? { a: target, d: b, c: 0 } : { a: target, d: 0, c: -b });
  }
  const diff = r2(sum(lines, (l) => l.d) - sum(lines, (l) => l.c));
  if (Math.abs(diff) >= 0.005) lines.push(diff < 0 ? { a: obeAcct(), d: -diff, c: 0 } : { a: obeAcct(), d: 0, c: diff });
  if (!lines.length) throw new Error('No balances to import.');
  post(asOf, `Opening balances from ${file}`, lines, { t: 'open', id: batch.id });
  batch.ids.push(batch.id);
}

function importInvoices(recs, batch, { asOf, date1904 }) {
  const byName = new Map();
  for (const c of db.clients) if (!byName.has(norm(c.name))) byName.set(norm(c.name), c.id);
  let unnumbered = 0;
  for (const r of recs) {
    let clientId = byName.get(norm(r.customer));
    if (!clientId) {
      clientId = uid();
      db.clients.push({ id: clientId, name: r.customer, sites: [], imp: batch.id });
      byName.set(norm(r.customer), clientId);
      batch.ids.push('c:' + clientId);
    }
    const date = parseDate(r.date, { date1904 }) || asOf;
    const inv = {
      id: uid(), num: r.num || `OPEN-${++unnumbered}`, clientId, date, terms: 0, due: parseDate(r.due, { date1904 }) || date,
      lines: [{ itemId: '', desc: `Opening balance${r.num ? ` – invoice ${r.num}` : ''}`, qty: 1,
        price: parseAmt(r.balance), tax: false }],
      taxRate: 0, notes: 'Imported opening balance', kind: 'invoice', payments: [], void: false,
      opening: true, imp: batch.id,
    };
    db.invoices.push(inv);
    batch.ids.push(inv.id);
  }
}

function importBills(recs, batch, { asOf, date1904 }) {
  for (const r of recs) {
    const date = parseDate(r.date, { date1904 }) || asOf;
    const b = {
      id: uid(), vendor: r.vendor, ref: r.num || '', date, due: parseDate(r.due, { date1904 }) || date,
      memo: 'Imported opening balance',
      lines: [{ acct: db.sys.ap, desc: 'Opening balance', amount: parseAmt(r.balance) }],
      payments: [], void: false, opening: true, imp: batch.id,
    };
    db.bills.push(b);
    batch.ids.push(b.id);
  }
}

const BRING_IN = {
  customers: importCustomers, items: importItems, opening: importOpening, invoices: importInvoices, bills: importBills,
};

/** Brings the valid records `recs` of a kind into the books as one import batch, all or nothing,
 *  and gives the batch. opts: file (its name), asOf (the day before the start date), date1904
 *  (the file's serial dates count from 1904), amap and map (opening balances: the chosen accounts
 *  and the column mapping). Throws a user-facing Error,
 *  changing nothing, when nothing can be brought in or the ledger refuses the opening entry. */
export function applyImport(kind, recs, opts) {
  return tx(() => {
    const batch = { id: uid(), kind, file: opts.file, date: today(), count: 0, ids: [], accts: [] };
    BRING_IN[kind](recs, batch, opts);
    batch.count = kind === 'opening' ? recs.length : batch.ids.filter((id) => !id.startsWith('c:')).length;
    if (!batch.count) throw nothingNew();
    db.imports.push(batch);
    return batch;
  }, { do: 'imported', act: `Imported ${impWord(kind)} from ${opts.file || 'a file'}` });
}

let running = false;

/** The Import button: the valid records of the loaded file come in as the current step, after a
 *  safety copy of the books. On success the file is dropped, the books saved, the view moves on
 *  to the next step and a notice tells what came in; a refusal throws its message. */
export async function runImport() {
  if (running) return;
  const kind = imp.step;
  const start = startDate();
  if (NEEDS_START.includes(kind) && !start) throw new Error('Choose your start date first.');
  const unclear = unclearAmountIn(kind, imp.rows, imp.map);
  if (unclear) throw new Error(unclear);
  // What is imported is what the view showed when Import was pressed.
  const recs = impRecords().filter((r) => impValid(kind, r));
  const opts = {
    file: imp.file, asOf: start ? addDays(start, -1) : today(), date1904: imp.date1904, amap: imp.amap, map: { ...imp.map },
  };
  running = true;
  let batch;
  try {
    await safetyCopy();
    batch = applyImport(kind, recs, opts);
  } finally {
    running = false;
  }
  dropFile();
  save();
  if (kind !== 'bills') imp.step = IMP_ORDER[IMP_ORDER.indexOf(kind) + 1];
  render();
  toast(`Imported ${batch.count} ${impWord(kind)}${batch.note ? `. ${batch.note}` : ''}`);
}

// Removes the customers of `ids` that no invoice or project names, with their recurring
// schedules; gives how many stayed because they are named.
function dropCustomers(ids) {
  const named = new Set([...db.invoices, ...(db.projects || [])].map((x) => x.clientId));
  const gone = new Set(ids.filter((id) => !named.has(id)));
  const kept = ids.filter((id) => named.has(id) && db.clients.some((c) => c.id === id)).length;
  db.clients = db.clients.filter((c) => !gone.has(c.id));
  db.recurring = db.recurring.filter((s) => !gone.has(s.clientId));
  return kept;
}

// Removes the invoices or bills of `ids` that have no payments, with any entry they posted (the
// removal entry of one voided since); gives how many stayed because they have payments.
function dropOpenItems(list, t, ids) {
  const mine = new Set(ids);
  const kept = db[list].filter((x) => mine.has(x.id) && (x.payments || []).length);
  const keep = new Set(kept.map((x) => x.id));
  for (const x of db[list]) if (mine.has(x.id) && !keep.has(x.id)) unpost(t, x.id);
  db[list] = db[list].filter((x) => !mine.has(x.id) || keep.has(x.id));
  return kept.length;
}

/** Undoes an import batch as far as what it brought in is not in use, and marks it undone. Gives
 *  how many of its records were kept because they are in use (customers and items named by
 *  invoices, projects, stock or schedules; invoices and bills with payments). */
export function undoImport(batch) {
  return tx(() => {
    const b = latest('imports', batch);
    const ids = b.ids || [];
    let kept = 0;
    if (b.kind === 'customers') kept = dropCustomers(ids);
    else if (b.kind === 'items') {
      const used = new Set([
        ...db.invoices.flatMap((i) => i.lines.map((l) => l.itemId)),
        ...db.recurring.flatMap((s) => (s.lines || []).map((l) => l.itemId)),
        ...db.stock.map((s) => s.itemId),
      ]);
      const mine = new Set(ids);
      kept = db.items.filter((i) => mine.has(i.id) && used.has(i.id)).length;
      db.items = db.items.filter((i) => !mine.has(i.id) || used.has(i.id));
    } else if (b.kind === 'opening') {
      unpost('open', b.id);
      const mine = new Set(b.accts || []);
      db.accounts = db.accounts.filter((a) => !mine.has(a.id) || acctUsed(a.id));
    } else if (b.kind === 'invoices') {
      kept = dropOpenItems('invoices', 'inv', ids.filter((id) => !id.startsWith('c:')));
      dropCustomers(ids.filter((id) => id.startsWith('c:')).map((id) => id.slice(2)));
    } else if (b.kind === 'bills') {
      kept = dropOpenItems('bills', 'bill', ids);
    }
    change('imports', b, { undone: true });
    return kept;
  }, { do: 'undone', act: `Import of ${impWord(batch.kind)} from ${batch.file || 'a file'} undone` });
}

/** The figures of "Check my numbers": pairs of an account balance and the detail behind it, and
 *  the balance of Opening Balance Equity. Over all dates; reads only. */
export function checkFigures() {
  const b = balances('', '');
  const balOf = (id) => { const a = acct(id); return a ? nat(a, b[id]) : 0; };
  const obe = db.accounts.find((a) => a.obe);
  return {
    pairs: [
      ['Accounts Receivable vs. unpaid invoices', balOf(db.sys.ar),
        sum(db.invoices.filter((i) => !i.void), (i) => invTotals(i).due)],
      ['Accounts Payable vs. unpaid bills', balOf(db.sys.ap),
        sum(db.bills.filter((x) => !x.void), (x) => billTotal(x) - billPaid(x))],
      ['Inventory vs. items in stock (qty × cost)', balOf(db.sys.inv),
        sum(db.items.filter((i) => i.track), (i) => r2(i.qty * i.cost))],
    ],
    obe: obe ? nat(obe, b[obe.id]) : 0,
  };
}
