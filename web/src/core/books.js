// The books document: the live `db`, a new document (`seed`), the upgrade on load, the constant
// tables and the look-ups every feature uses. Re-exports util.js so features import from one place.
import { esc, natCmp, uid } from './util.js';
import { snapshot } from './changes.js';
import { startFrom, takeChange } from './history.js';

export * from './util.js';

export const APP = { name: 'Tillwright', tag: 'Business & Accounting Manager', key: 'tw_books', version: '1.2.0' };

export const TYPES = {
  asset: 'Assets', liability: 'Liabilities', equity: 'Equity',
  income: 'Income', cogs: 'Cost of Goods Sold', expense: 'Expenses',
};
export const DEBIT_NORMAL = ['asset', 'cogs', 'expense'];
export const ITEM_TYPES = {
  service: 'One-time service', recurring: 'Recurring service',
  product: 'Physical product', digital: 'Digital product',
};
export const FREQ = { weekly: 'Weekly', monthly: 'Monthly', quarterly: 'Quarterly', yearly: 'Yearly' };

/** What a feature does with the records of a list as a large book arrives (list key →
 *  fn(list, records just added)): work its first view needs anyway, done while the rest of the
 *  book is still on its way. */
export const ARRIVING = {};

/** What the first screen of a large book reads of a list (list key → fn(list) giving the records it
 *  needs), for the copy of that screen kept beside the books (first-screen.js). A list without an
 *  entry is kept whole. */
export const FIRST_SCREEN = {};

/** What a feature works out for each record of a list as it is sealed (list key → fn(record)):
 *  figures it may keep only for sealed records. A large book's records are sealed in the
 *  background after it is drawn, so without this its first screens after that would work them
 *  all out again in one go. */
export const SEALED = {};

/** The books in memory. Read it anywhere as a live binding; replace it only through setDb. */
export let db = null;
/** What kept the stored books from being used at start (texts naming list, record and field, see
 *  shape.js), or null. While set, `db` is a blank document that is neither drawn nor saved, so
 *  the stored books stay exactly as they are until a restore puts other books in their place. */
export let heldBack = null;
/** True while `db` is only the first screen of a large book (`showFirstScreen`), drawn while the
 *  whole books are still arriving: nothing may change or save it. */
export let opening = false;

/** Makes doc the books. Its records are sealed in the background, a few milliseconds at a time,
 *  so a large book is on screen sooner; every entry point that changes the books seals whatever
 *  is left first (`sealBooks`). */
export function setDb(doc) {
  db = doc;
  heldBack = null;
  opening = false;
  startFrom(doc);
  if (doc) sealSoon(doc);
}

/** Makes `doc`, the kept first screen of the books, what the page draws until `setDb` gives it the
 *  whole books. */
export function showFirstScreen(doc) {
  db = doc;
  heldBack = null;
  opening = true;
}

/** Leaves the stored books unused because of `problems`: `db` becomes a blank document. */
export function holdBack(problems) {
  setDb(upgrade(seed()));
  heldBack = problems;
}

function sealSoon(doc) {
  const slice = () => {
    if (db === doc && !sealBooks(doc, performance.now() + 8)) setTimeout(slice, 0);
  };
  setTimeout(slice, 0);
}

// Records in the books' lists are sealed (frozen with everything inside them) once they are in the
// books: saving keeps the text of records it has written and reuses it for as long as the same
// record stands in the list, so a record is changed by putting a changed copy in its place
// (`change`). An edit in place throws, so a change the save would not see can never go unsaved.

/** Freezes v and everything inside it; gives v. */
export function seal(v) {
  if (v === null || typeof v !== 'object' || Object.isFrozen(v)) return v;
  for (const k in v) seal(v[k]);
  return Object.freeze(v);
}

// List → how many of its first records are known to be sealed.
const sealedUpTo = new WeakMap();

/** Seals every record of the books' lists not sealed yet, or as many as fit before the time
 *  `until` (performance.now()); true once all are. Cheap when nothing is new: a list that was
 *  only appended to is sealed from where it was last seen. */
export function sealBooks(doc = db, until = Infinity) {
  for (const k of Object.keys(doc)) {
    const list = doc[k];
    if (!Array.isArray(list)) continue;
    const sealed = SEALED[k];
    for (let i = Math.min(sealedUpTo.get(list) ?? 0, list.length); i < list.length; i++) {
      seal(list[i]);
      sealed?.(list[i]);
      if ((i & 255) === 255 && performance.now() > until) {
        sealedUpTo.set(list, i + 1);
        return false;
      }
    }
    sealedUpTo.set(list, list.length);
  }
  return true;
}

/** Puts a sealed copy of `rec` with `fields` changed in rec's place in the list db[list], and
 *  gives the copy. Whoever holds `rec` keeps the record as it was. */
export function change(list, rec, fields) {
  const recs = db[list];
  const i = recs.indexOf(rec);
  if (i < 0) throw new Error(`A record to change is no longer in the books (${list}).`);
  return (recs[i] = seal({ ...rec, ...fields }));
}

/** The record standing in the list db[list] in place of rec: rec itself, or the copy that has
 *  replaced it since (same id). Throws a user-facing error when it is gone. Logic that is handed
 *  a record reads it through this, so a record held by a dialog while the books moved on is never
 *  written back over newer changes. */
export function latest(list, rec) {
  const recs = db[list];
  if (recs.includes(rec)) return rec;
  const now = rec && recs.find((r) => r.id === rec.id);
  if (!now) throw new Error('That record no longer exists.');
  return now;
}

let txDepth = 0;
// The words the change in progress goes into the history with (the first `tx` to name them).
let txWords = null;

/** Runs fn as one all-or-nothing change: if fn throws, `db` is put back exactly as it was and
 *  the error is rethrown. Gives fn's result. The change goes into the history named by `words`
 *  ({ do, act }, see history.js), or in words worked out from what it changed; one that touches
 *  the closed period is refused there (closing.js) and put back like any other failure.
 *  Records in lists are sealed, so a list is kept as a copy of the list of the same records, and
 *  only the small objects beside the lists (company, special accounts) are copied in full: the
 *  cost follows the number of records, not their size. */
export function tx(fn, words) {
  // Inside another tx the outer one restores everything, so an action built from others (a sale
  // that creates an invoice) copies the books once. Code inside a tx lets refusals pass through.
  if (txDepth) {
    txWords ||= words;
    return fn();
  }
  sealBooks();
  const before = snapshot(db);
  txDepth++;
  txWords = words || null;
  try {
    const result = fn();
    takeChange(db, txWords);
    return result;
  } catch (e) {
    // Restore in place so objects other modules hold (the document itself) stay the live ones.
    for (const k of Object.keys(db)) delete db[k];
    Object.assign(db, before);
    throw e;
  } finally {
    txDepth--;
    txWords = null;
  }
}

// Number, name, type, flags ("c" bank or cash, "s" protected special account).
const STARTER = [
  ['1000', 'Checking Account', 'asset', 'cs'], ['1010', 'Cash on Hand', 'asset', 'c'],
  ['1020', 'Savings Account', 'asset', 'c'], ['1100', 'Accounts Receivable', 'asset', 's'],
  ['1200', 'Inventory', 'asset', 's'], ['1210', 'Digital Goods Inventory', 'asset', 's'],
  ['1300', 'Prepaid Expenses', 'asset', ''], ['1500', 'Equipment & Furniture', 'asset', ''],
  ['1510', 'Accumulated Depreciation', 'asset', ''], ['2000', 'Accounts Payable', 'liability', 's'],
  ['2100', 'Credit Card Payable', 'liability', ''], ['2200', 'Sales Tax Payable', 'liability', 's'],
  ['2300', 'Customer Deposits (Unearned Revenue)', 'liability', ''], ['2500', 'Loans Payable', 'liability', ''],
  ['3000', "Owner's Capital", 'equity', 's'], ['3100', "Owner's Draws", 'equity', ''],
  ['3200', 'Retained Earnings', 'equity', 's'], ['4000', 'Service Revenue', 'income', 's'],
  ['4100', 'Recurring Service Revenue', 'income', ''], ['4200', 'Product Sales', 'income', ''],
  ['4300', 'Digital Product Sales', 'income', ''], ['4900', 'Other Income', 'income', ''],
  ['5000', 'Cost of Goods Sold', 'cogs', 's'], ['5100', 'Cost of Digital Goods Sold', 'cogs', 's'],
  ['5200', 'Subcontractors & Outside Labor', 'cogs', ''], ['6000', 'Advertising & Marketing', 'expense', ''],
  ['6100', 'Software & Subscriptions', 'expense', ''], ['6150', 'Rent & Lease', 'expense', ''],
  ['6200', 'Office Supplies', 'expense', ''], ['6250', 'Wages & Payroll', 'expense', ''],
  ['6300', 'Bank & Merchant Fees', 'expense', ''], ['6400', 'Professional Fees', 'expense', ''],
  ['6500', 'Insurance', 'expense', ''], ['6550', 'Repairs & Maintenance', 'expense', ''],
  ['6600', 'Travel & Meals', 'expense', ''], ['6650', 'Vehicle & Mileage', 'expense', ''],
  ['6700', 'Utilities & Internet', 'expense', ''], ['6750', 'Licenses & Permits', 'expense', ''],
  ['6800', 'Depreciation Expense', 'expense', ''], ['6850', 'Inventory Adjustments', 'expense', 's'],
  ['6900', 'Miscellaneous Expense', 'expense', ''],
];

const SYS_ROLES = {
  cash: '1000', ar: '1100', inv: '1200', dig: '1210', ap: '2000', tax: '2200',
  capital: '3000', re: '3200', income: '4000', cogs: '5000', cogsDig: '5100', adj: '6850',
};

/** A new, not yet set-up books document. */
export function seed() {
  return {
    v: 1,
    setup: false,
    company: {
      name: '', tagline: '', address: '', city: '', state: '', phone: '', email: '', website: '',
      logo: '', taxName: 'Sales tax', taxRate: 0, invPrefix: 'INV-', nextInv: 1001, terms: 15,
      footer: 'Thank you for your business!',
    },
    sys: { ...SYS_ROLES },
    accounts: STARTER.map(([num, name, type, f]) => ({
      id: num, num, name, type, sys: f.includes('s'), ...(f.includes('c') ? { cash: true } : {}),
    })),
    items: [], clients: [], invoices: [], recurring: [], expenses: [], stock: [], journal: [],
  };
}

// Name, type, SKU, description, income account, tracked.
const SERVICE_SET = [
  ['Service — hourly', 'service', 'SVC-HR', 'Hourly service', '4000', false],
  ['Service — fixed price', 'service', 'SVC-JOB', 'Fixed-price job or project', '4000', false],
  ['Monthly service plan', 'recurring', 'PLAN-MO', 'Monthly plan or subscription', '4100', false],
];
const RETAIL_SET = [
  ['Sample product', 'product', 'PROD-001', 'Rename this to your first product', '4200', true],
  ['Shipping & handling', 'service', 'SHIP', 'Shipping and handling charge', '4900', false],
];

/** New starter items: "service" or "retail" gives that set, any other kind both (services first). */
export function starterItems(kind) {
  const rows = kind === 'service' ? SERVICE_SET : kind === 'retail' ? RETAIL_SET : [...SERVICE_SET, ...RETAIL_SET];
  return rows.map(([name, type, sku, desc, incomeAcct, track]) => ({
    id: uid(), name, type, sku, desc, price: 0, cost: 0, qty: 0, track, reorder: 0, incomeAcct, taxable: true,
  }));
}

const LISTS = ['clients', 'invoices', 'recurring', 'expenses', 'stock', 'journal', 'items', 'accounts',
  'bills', 'projects', 'tasks', 'time', 'imports', 'bankLinks', 'bankRules', 'bankProfiles', 'statements', 'bankLines', 'recons', 'reconDrafts', 'reconEdits',
  'estimates', 'credits'];

/** Brings a stored document up to date in place (the only migration there is) and gives it back. */
export function upgrade(doc) {
  if (!('setup' in doc)) doc.setup = !!(doc.company && doc.company.name);
  for (const k of LISTS) if (!doc[k]) doc[k] = [];
  return doc;
}

// Look-ups over the live books.
export const acct = (id) => (id ? db.accounts.find((a) => a.id === id) : undefined);
export const item = (id) => (id ? db.items.find((i) => i.id === id) : undefined);
export const client = (id) => (id ? db.clients.find((c) => c.id === id) : undefined);

/** "1000 · Checking Account", or "(deleted account)". */
export function aLabel(id) {
  const a = acct(id);
  return a ? `${a.num} · ${a.name}` : '(deleted account)';
}

/** The customer's name, or "Walk-in customer" for none, an unknown id or an empty name. */
export const cName = (id) => client(id)?.name || 'Walk-in customer';

/** A new list of every account in natural account-number order. */
export const sortedAccts = () => [...db.accounts].sort((a, b) => natCmp(a.num, b.num));

/** Select choices [account id, label] in account-number order, optionally filtered. */
export const acctOpts = (filter) =>
  sortedAccts().filter(filter || (() => true)).map((a) => [a.id, `${a.num} · ${a.name}`]);

export const cashOpts = () => acctOpts((a) => !!a.cash);

/** Where money may come from: bank and cash, every liability, and the owner's capital. */
export const payFromOpts = () => acctOpts((a) => !!a.cash || a.type === 'liability' || a.id === db.sys.capital);

export const invAcct = (it) => (it && it.type === 'digital' ? db.sys.dig : db.sys.inv);
export const cogsAcct = (it) => (it && it.type === 'digital' ? db.sys.cogsDig : db.sys.cogs);

/** Markup of <option>s for a list of [value, label] pairs, with `sel` selected (compared as text). */
export const optList = (pairs, sel) =>
  pairs.map(([v, l]) => `<option value="${esc(v)}"${String(v) === String(sel ?? '') ? ' selected' : ''}>${esc(l)}</option>`).join('');
