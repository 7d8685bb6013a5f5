#!/usr/bin/env node
// Writes a large, realistic books document for performance work: five years of a busy hardware
// shop ending today (about 25,000 sales, 5,000 expenses, 1,000 bills, 500 customers, 300 items,
// 300 projects with their tasks, 40,000 time entries billed monthly, 2,000 estimates, 1,500 credit
// memos, 3,000 returns at the counter, and 100,000 journal entries at
// --scale 1), its checking account reconciled at each month's end for its first 58 months. Every
// record is made by the page's own logic, so the postings, memos, references, counters and
// reconciliations are exactly what the app writes. Beside the book go history.jsonl, the history
// of changes the host keeps (an event for every action of the five years), and checking.ofx, the
// bank's statement of its checking account (tools/gen-statement.mjs).
// The same seed on the same day gives the same files byte for byte.
//
//   node tools/gen-book.mjs [--seed N] [--out file] [--scale F]
import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const o = { seed: 1, out: join(root, 'build', 'bench', 'books.json'), scale: 1 };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i].replace(/^--/, '');
    if (!(k in o)) throw new Error(`unknown option ${argv[i]} (use --seed N, --out file, --scale F)`);
    const v = argv[++i];
    if (v === undefined) throw new Error(`${argv[i - 1]} needs a value`);
    o[k] = k === 'out' ? resolve(v) : Number(v);
    if (k !== 'out' && !(Number.isFinite(o[k]) && o[k] > 0)) throw new Error(`${argv[i - 1]} must be a positive number`);
  }
  return o;
}

/** Small fast PRNG (sfc32) seeded from one number: the only source of randomness here. */
function prng(seed) {
  let a = 0x9e3779b9, b = 0x243f6a88, c = 0xb7e15162, d = seed >>> 0;
  const next = () => {
    a >>>= 0; b >>>= 0; c >>>= 0; d >>>= 0;
    const t = (a + b + d) >>> 0;
    d = (d + 1) >>> 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) >>> 0;
    c = (c << 21) | (c >>> 11);
    c = (c + t) >>> 0;
    return t;
  };
  for (let i = 0; i < 24; i++) next();
  return next;
}

const opts = parseArgs(process.argv.slice(2));
const draw = prng(opts.seed);
const rnd = () => draw() / 4294967296;
const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
const pick = (list) => list[Math.floor(rnd() * list.length)];
const chance = (p) => rnd() < p;
const cents = (lo, hi) => Math.round((lo + rnd() * (hi - lo)) * 100) / 100;
/** A Poisson count with mean m (Knuth; fine for the small means used here). */
function poisson(m) {
  const limit = Math.exp(-m);
  let k = 0;
  for (let p = rnd(); p > limit; p *= rnd()) k++;
  return k;
}

// The page's ids are the clock plus random characters. Both are fed from the simulated day and a
// second PRNG stream, so ids look like ones made that day and the output is reproducible.
const idDraw = prng(opts.seed ^ 0x5bd1e995);
let clock = 0;
Date.now = () => (clock += 1000 + (idDraw() % 120000));
Object.defineProperty(globalThis, 'crypto', {
  value: { getRandomValues: (arr) => { for (let i = 0; i < arr.length; i++) arr[i] = idDraw(); return arr; } },
  configurable: true, writable: true,
});

const books = await import('../web/src/core/books.js');
const { addDays, addMonths, asciiJSON, change, fmtDate, latest, r2, seed, setDb, today, upgrade } = books;
const { eventOf, keepHistory, localStamp } = await import('../web/src/core/history.js');
const { chainLine } = await import('../web/src/core/history-chain.js');
const { applySetup } = await import('../web/src/settings/setup.js');
const { saveItem, receiveStock, adjustStock } = await import('../web/src/purchases/items.js');
const { saveClient, saveSite, SITE_STATUSES } = await import('../web/src/sales/customers.js');
const { addPayment, invTotals, voidInvoice, METHODS } = await import('../web/src/sales/invoices.js');
const { applyCredit, createCredit, refundCredit, returnSale, returnable, saleCost } = await import('../web/src/sales/credits.js');
const { invoiceEstimate, saveEstimate, setEstStatus } = await import('../web/src/sales/estimates.js');
const { commitCart, newCart, addItemLine } = await import('../web/src/sales/pos-logic.js');
const { runRecurring } = await import('../web/src/sales/recurring.js');
const { saveExpense } = await import('../web/src/purchases/expenses.js');
const { billOwed, recordBillPayment, saveBill, voidBill } = await import('../web/src/purchases/bills.js');
const { postManual, postQuick } = await import('../web/src/accounting/journal.js');
const { saveProject } = await import('../web/src/projects/projects.js');
const { moveTask, saveTask } = await import('../web/src/projects/tasks.js');
const { invoiceTime, saveTime } = await import('../web/src/projects/time.js');
const { beginCents, figures, finishRecon, openRecords } = await import('../web/src/banking/recon.js');
const { checkingStatement } = await import('./gen-statement.mjs');

const S = opts.scale;
const END = today();
const START = addDays(addMonths(END, -60), 1);
const dayOf = (iso) => { const [y, m, d] = iso.split('-').map(Number); return new Date(y, m - 1, d); };

// ---- Narrow views --------------------------------------------------------------------------
// Each action runs against a view holding only the records it reads (as they stand now), so the
// lists it searches and copies stay short however large the book grows. Afterwards a record it
// replaced takes its old one's place in the full list, and what it added is appended (`made`).
const NARROWED = ['journal', 'invoices', 'expenses', 'stock', 'bills', 'recurring', 'items', 'clients', 'credits', 'estimates'];
function narrow(view, fn) {
  const full = {};
  const had = {};
  for (const k of NARROWED) {
    full[k] = db[k];
    had[k] = (view[k] || []).map((x) => full[k].find((y) => y.id === x.id) || x);
    db[k] = [...had[k]];
  }
  const made = {};
  const changes = [];
  try {
    made.result = fn();
  } finally {
    for (const k of NARROWED) {
      const was = new Map(had[k].map((x) => [x.id, x]));
      made[k] = [];
      for (const x of db[k]) {
        const old = was.get(x.id);
        was.delete(x.id);
        if (old === x) continue;
        changes.push({ k, id: x.id, was: old || null, now: x });
        if (old) full[k][full[k].indexOf(old)] = x;
        else { full[k].push(x); made[k].push(x); }
      }
      for (const [id, old] of was) changes.push({ k, id, was: old, now: null });
      db[k] = full[k];
    }
  }
  emit(changes);
  return made;
}

// ---- The history of changes ------------------------------------------------------------------
// The page takes every change in as an event; here the books are built a narrow view at a time
// (above), so the events are made from what each action changed and stamped with the simulated
// clock, as the owner's own history of the five years would read.
keepHistory(false);
const events = [];
function emit(changes, words) {
  if (!changes.length) return;
  const ev = eventOf(changes, words);
  ev.at = localStamp(new Date(clock));
  events.push(asciiJSON(JSON.stringify(ev)));
}
const created = (k, rec) => emit([{ k, id: rec.id, was: null, now: latest(k, rec) }]);

// ---- Names ---------------------------------------------------------------------------------
const FIRST = ['James', 'Maria', 'Robert', 'Linda', 'Michael', 'Patricia', 'David', 'Jennifer', 'Carlos', 'Susan',
  'Daniel', 'Karen', 'Kevin', 'Nancy', 'Brian', 'Lisa', 'Anh', 'Priya', 'Omar', 'Grace', 'Hector', 'Mei',
  'Tyrone', 'Olga', 'Samuel', 'Fatima', 'Ethan', 'Chloe', 'Diego', 'Hannah', 'Raj', 'Yuki', 'Marcus', 'Elena'];
const LAST = ['Nguyen', 'Garcia', 'Smith', 'Johnson', 'Patel', 'Kim', 'Martinez', 'Brown', 'Lopez', 'Wilson',
  'Anderson', 'Thomas', 'Lee', 'Walker', 'Hernandez', "O'Brien", 'Young', 'Chen', 'Rivera', 'Campbell',
  'Okafor', 'Schmidt', 'Ramos', 'Foster', 'Singh', 'Moreno', 'Bauer', 'Castillo', 'Huang', 'Dubois'];
const BIZ_A = ['Capitol', 'River City', 'Delta', 'Oak Park', 'Midtown', 'Sierra', 'Golden State', 'American River',
  'Land Park', 'Curtis Park', 'East Sac', 'Arden', 'Natomas', 'Folsom', 'Elk Grove', 'Tower', 'Fremont'];
const BIZ_B = ['Property Management', 'Builders', 'Landscaping', 'Plumbing & Heating', 'Dental Group', 'Café',
  'Apartments', 'Auto Repair', 'Electric', 'Painting Co.', 'Realty', 'Bakery', 'Fitness', 'Church',
  'Elementary School', 'HOA', 'Brewing', 'Veterinary Clinic', 'Roofing', 'Storage'];
const STREETS = ['J St', 'K St', 'Broadway', 'Freeport Blvd', 'Folsom Blvd', 'Stockton Blvd', 'Alhambra Blvd',
  'Fair Oaks Blvd', 'Franklin Blvd', 'Riverside Blvd', 'Florin Rd', 'Del Paso Blvd', 'Marconi Ave'];
const CITIES = [['Sacramento', '958'], ['West Sacramento', '95691'], ['Elk Grove', '95757'], ['Carmichael', '95608'],
  ['Rancho Cordova', '95670'], ['Citrus Heights', '95610']];

const person = () => `${pick(FIRST)} ${pick(LAST)}`;
const phone = () => `(916) ${int(200, 989)}-${String(int(0, 9999)).padStart(4, '0')}`;
function address() {
  const [city, zip] = pick(CITIES);
  return `${int(100, 9899)} ${pick(STREETS)}\n${city}, CA ${zip.length === 3 ? zip + int(10, 42) : zip}`;
}
const slug = (s) => s.toLowerCase().replace(/[^a-z0-9]+/g, '');

// ---- Set-up ----------------------------------------------------------------------------------
// The app's functions read the live document that setDb installs; this module changes the same one.
const db = upgrade(seed());
setDb(db);
clock = dayOf(START).getTime() + 8 * 3600e3;
applySetup({
  name: 'Harbor & Pine Hardware', tagline: 'Tools, supplies and repairs since 1998', street: '2417 Broadway',
  city: 'Sacramento', state: 'CA', zip: '95818', phone: '(916) 555-0142', email: 'office@harborpine.com',
  website: 'harborpine.com', kind: 'retail', taxName: 'Sales tax', taxRate: 8.75, invPrefix: 'INV-',
  terms: 30, openBal: 40000, openDate: START,
});
emit([{ k: 'company', id: '', was: null, now: db.company }], { do: 'created', act: 'Books set up' });

// ---- Items: 300 in all, the five starters included ------------------------------------------
const PRODUCT_NOUNS = ['Claw Hammer', 'Tape Measure', 'Utility Knife', 'Screwdriver Set', 'Cordless Drill',
  'Drill Bit Set', 'Wood Screws', 'Drywall Anchors', 'Paint Roller', 'Paint Brush', 'Caulk Gun', 'Silicone Caulk',
  'Work Gloves', 'Safety Glasses', 'Extension Cord', 'LED Bulb', 'Garden Hose', 'Hose Nozzle', 'Pruning Shears',
  'Potting Soil', 'Lawn Fertilizer', 'Padlock', 'Door Hinge', 'Cabinet Pull', 'PVC Pipe', 'Pipe Wrench',
  'Plumber Tape', 'Shop Vac Filter', 'Sandpaper Pack', 'Wood Glue', 'Duct Tape', 'Zip Ties', 'Ladder',
  'Flashlight', 'AA Batteries', 'Smoke Detector', 'Furnace Filter', 'Weatherstrip', 'Mop Bucket', 'Trash Bags'];
const BRANDS = ['Pro', 'Contractor', 'Home', 'Heavy-Duty', 'Compact', 'Premium'];
const SIZES = ['', ' 16 oz', ' 25 ft', ' 1/2 in', ' 3/4 in', ' 10-pack', ' 50-pack', ' Large', ' Small', ' 2-pack'];
const SERVICES = ['Key cutting', 'Screen repair', 'Window glass cutting', 'Tool sharpening', 'Lamp rewiring',
  'Paint color matching', 'Chain and rope cutting', 'Small engine tune-up', 'Lawn mower blade sharpening',
  'Delivery (local)', 'Assembly service', 'Installation – faucet', 'Installation – ceiling fan', 'Pipe threading',
  'Propane refill', 'Rekeying – per cylinder', 'Knife sharpening', 'Bike tire repair', 'Saw blade sharpening',
  'Door hanging', 'Appliance haul-away', 'Handyman hour', 'Drywall patch', 'Gutter cleaning', 'Water heater flush',
  'Sprinkler repair', 'Fence repair', 'Tile cutting', 'Glass pane replacement', 'Locksmith call-out'];
const PLANS = ['Tool rental club – monthly', 'Property maintenance plan', 'Landscape care plan', 'HVAC filter service',
  'Sharpening subscription', 'Contractor account service', 'Gutter care – quarterly', 'Pest barrier service',
  'Pool supply delivery', 'Snow & storm prep plan', 'Sprinkler season plan', 'Commercial key management',
  'Annual safety inspection', 'Weekly jobsite delivery', 'Equipment loan plan'];
const DIGITAL = ['Deck plan download', 'Shed plan download', 'Garden layout guide', 'Home repair video course',
  'Paint calculator license', 'Tool rental gift e-card', 'Workshop e-ticket', 'Estimating app license',
  'Fence plan download', 'Pergola plan download', 'Kitchen remodel guide', 'Online safety course'];

function makeItems() {
  const all = [...db.items];
  const starters = {
    'Sample product': { name: 'Shop Rag Bundle', price: 6.99, reorder: 20, sku: 'PROD-001' },
    'Service — hourly': { price: 85 }, 'Service — fixed price': { price: 0 }, 'Monthly service plan': { price: 49 },
    'Shipping & handling': { price: 12.5 },
  };
  for (const it of all) {
    const s = starters[it.name];
    saveItem(it, { ...it, ...s, incomeAcct: it.incomeAcct });
  }
  const want = Math.max(12, Math.round(300 * S));
  const planned = [];
  let n = 0;
  const addPlanned = (name, type, track, price, extra = {}) =>
    planned.push({ name, type, track, price, sku: `${type.slice(0, 2).toUpperCase()}-${String(++n).padStart(4, '0')}`, ...extra });
  const share = (f) => Math.max(1, Math.round(want * f));
  for (let i = 0; i < share(0.68); i++) {
    const base = PRODUCT_NOUNS[i % PRODUCT_NOUNS.length];
    const brand = BRANDS[Math.floor(i / PRODUCT_NOUNS.length) % BRANDS.length];
    addPlanned(`${brand} ${base}${SIZES[i % SIZES.length]}`, 'product', i % 23 !== 1, cents(2, 180));
  }
  // Licences and e-cards are counted like stock; downloads are not.
  for (const name of DIGITAL.slice(0, share(0.04))) addPlanned(name, 'digital', /license|e-/.test(name), cents(9, 120));
  for (const name of PLANS.slice(0, share(0.05))) addPlanned(name, 'recurring', false, cents(25, 240));
  for (let i = 0; planned.length < want - all.length; i++) {
    const extra = ['after hours', 'on site', 'rush', 'bulk'][Math.floor(i / SERVICES.length) % 4];
    addPlanned(SERVICES[i % SERVICES.length] + (i >= SERVICES.length ? ` (${extra})` : ''), 'service', false, cents(8, 160));
  }
  for (const s of planned) {
    const it = saveItem(null, {
      name: s.name, type: s.type, sku: s.sku, desc: s.type === 'product' ? '' : `${s.name} by Harbor & Pine`,
      price: s.price, incomeAcct: '', taxable: s.type === 'product', track: s.track,
      reorder: s.track ? int(4, 25) : 0,
    });
    all.push(it);
  }
  return db.items;
}
const items = makeItems();
const tracked = items.filter((it) => it.track);
const products = items.filter((it) => it.type === 'product');
const services = items.filter((it) => it.type === 'service' && Number(it.price) > 0);
const plans = items.filter((it) => it.type === 'recurring');
const digital = items.filter((it) => it.type === 'digital');
// Fast sellers turn over more often; each item keeps a popularity weight.
const weight = new Map(items.map((it) => [it, 0.2 + rnd() * rnd() * 5]));
function weighted(list) {
  let total = 0;
  for (const it of list) total += weight.get(it);
  let x = rnd() * total;
  for (const it of list) if ((x -= weight.get(it)) <= 0) return it;
  return list[list.length - 1];
}
// Keyed by id: every change to an item puts a new record in its place.
const unitCostOf = new Map(items.map((it) => [it.id, r2(Number(it.price) * (0.38 + rnd() * 0.2)) || 1]));

// ---- Stock ---------------------------------------------------------------------------------
let poNum = 5100;
const restockDue = new Map(); // item id → [item, date its reorder arrives]
function receive(it, date, qty) {
  const uc = Math.round(unitCostOf.get(it.id) * (0.95 + rnd() * 0.12) * 100) / 100;
  noteLines(narrow({ items: [it] }, () => receiveStock(it, {
    date, qty, unitCost: uc, paidFrom: chance(0.7) ? '1000' : '2100', memo: `PO ${++poNum}`,
  })));
}
const batchOf = (it) => Math.max(10, Math.round(Number(it.reorder) * (3 + rnd() * 3)));

// ---- Running tallies the monthly entries need ----------------------------------------------
let cardSpend = 0; // owed on the credit card since its last payment
let cashDrawer = 0; // cash taken at the counter since the last deposit
let taxOwed = 0; // sales tax charged since the last remittance
let loanLeft = 0;
function noteLines(made) {
  for (const e of made.journal || []) {
    for (const l of e.lines) {
      if (l.a === '2100') cardSpend = r2(cardSpend + l.c - l.d);
      if (l.a === '1010') cashDrawer = r2(cashDrawer + l.d - l.c);
      if (l.a === db.sys.tax) taxOwed = r2(taxOwed + l.c - l.d);
    }
  }
}

// ---- Customers -----------------------------------------------------------------------------
const clients = [];
const PLATFORMS = ['Service agreement', 'Contractor account', 'Rental contract', 'Key control', 'Maintenance'];
function newClient(date) {
  const biz = chance(0.6);
  const name = biz ? `${chance(0.6) ? pick(BIZ_A) : pick(LAST)} ${pick(BIZ_B)}` : person();
  const contact = biz ? person() : '';
  const c = saveClient('', {
    name: clients.some((x) => x.name === name) ? `${name} ${int(2, 99)}` : name, contact, phone: phone(),
    email: `${slug(contact || name).slice(0, 14)}@${biz ? slug(name).slice(0, 16) + '.com' : 'gmail.com'}`,
    address: address(), notes: chance(0.15) ? pick(['Net 30 approved', 'Call before delivery', 'Tax exempt cert on file', 'Prefers email invoices']) : '',
  });
  if (biz && chance(0.45)) {
    for (let k = int(1, 3); k > 0; k--) {
      const launch = addDays(date, -int(0, 900));
      saveSite(c.id, null, {
        domain: `${pick(['Main office', 'Warehouse', 'Unit', 'Site', 'Building'])} ${int(1, 40)} – ${pick(PLATFORMS).toLowerCase()}`,
        status: pick(SITE_STATUSES), platform: pick(PLATFORMS), host: pick(['Harbor & Pine', 'Subcontracted', 'Owner supplied']),
        launch, domainRenew: addDays(END, int(-40, 400)), notes: chance(0.3) ? 'Renews yearly; send quote a month ahead' : '',
      });
    }
  }
  clients.push(c);
  created('clients', c);
  return c;
}
const CLIENTS = Math.max(8, Math.round(500 * S));

// ---- Sales ---------------------------------------------------------------------------------
const payQueue = new Map(); // date → [{ inv, amount|null (the rest), method }]
const billQueue = new Map(); // date → [{ bill, amount|null }]
const queue = (q, date, job) => { if (date <= END) (q.get(date) || q.set(date, []).get(date)).push(job); };
let checkNo = 3100;

const counterMethod = () => {
  const x = rnd();
  return x < 0.62 ? 'Card' : x < 0.85 ? 'Cash' : x < 0.9 ? 'Check' : x < 0.95 ? 'Venmo' : 'Zelle';
};
const depositTo = (method) => (method === 'Cash' ? '1010' : '1000');

function fillCart(c, kind) {
  const lines = kind === 'counter' ? int(1, 4) : int(1, 5);
  for (let k = 0; k < lines; k++) {
    const x = rnd();
    const it = kind === 'counter'
      ? (x < 0.9 ? weighted(products) : x < 0.95 ? weighted(digital) : weighted(services))
      : (x < 0.55 ? weighted(products) : x < 0.95 ? weighted(services) : weighted(digital));
    addItemLine(c, it);
    const l = c.lines.find((y) => y.itemId === it.id);
    if (l.qty === 1 && it.type === 'product') l.qty = chance(0.6) ? 1 : int(2, kind === 'counter' ? 4 : 12);
    if (it.type === 'service' && it.name.startsWith('Handyman')) l.qty = int(1, 6);
  }
  if (chance(kind === 'counter' ? 0.03 : 0.12)) {
    c.lines.push({ itemId: '', desc: pick(['Special order freight', 'Custom cut lumber', 'Rush fee', 'Misc. parts']), qty: 1, price: cents(5, 90), tax: true });
  }
}

function sell(date, kind) {
  const c = newCart(kind === 'counter' && chance(0.72) ? '' : pick(clients).id);
  c.date = date;
  fillCart(c, kind);
  const paid = kind === 'counter';
  if (paid) { c.payMethod = counterMethod(); c.payAcct = depositTo(c.payMethod); }
  if (kind === 'plan') {
    c.lines = [];
    addItemLine(c, pick(plans));
    c.repeat = chance(0.08) ? 'weekly' : pick(['monthly', 'monthly', 'monthly', 'monthly', 'quarterly', 'yearly']);
  }
  if (!paid && chance(0.15)) c.terms = pick([15, 45, 60]);
  const voided = chance(0.006);
  const view = { items: [...new Set(c.lines.map((l) => items.find((i) => i.id === l.itemId)).filter(Boolean))], clients: clients.filter((x) => x.id === c.clientId) };
  const made = narrow(view, () => {
    const inv = commitCart(c, paid);
    if (voided) voidInvoice(inv);
    return inv;
  });
  noteLines(made);
  const inv = made.result;
  for (const l of inv.lines) {
    const it = view.items.find((i) => i.id === l.itemId);
    if (it && it.track && Number(latest('items', it).qty) <= Number(it.reorder) && !restockDue.has(it.id)) restockDue.set(it.id, [it, addDays(date, int(1, 6))]);
  }
  if (!paid && !voided) planPayments(inv);
  // About one counter sale in five comes back in part within three weeks; about one invoice in
  // five gets a credit memo within ten days.
  if (!voided && paid && chance(0.2)) queue(returnQueue, addDays(date, int(0, 20)), inv);
  if (!voided && !paid && chance(0.19)) queue(creditQueue, addDays(date, int(1, 10)), inv);
  return inv;
}

// ---- Returns and credit memos ----------------------------------------------------------------
const returnQueue = new Map(); // date → [sale]
const creditQueue = new Map(); // date → [invoice]
const itemsOf = (inv) => items.filter((it) => inv.lines.some((l) => l.itemId === it.id));
const docView = (inv) => ({ invoices: [inv], items: itemsOf(inv), clients: clients.filter((c) => c.id === inv.clientId) });

/** A customer brings back one line of the sale, all of it or one, now and then damaged. */
function takeReturns(date) {
  for (const sale of returnQueue.get(date) || []) {
    const inv = latest('invoices', sale);
    const open = returnable(inv).map((r, line) => ({ ...r, line })).filter((r) => r.left > 0);
    if (inv.void || !open.length) continue;
    const r = pick(open);
    const pickOne = { line: r.line, qty: chance(0.7) ? 1 : r.left, back: chance(0.15) ? 'damaged' : 'stock' };
    noteLines(narrow(docView(inv), () => returnSale(inv, [pickOne], { date })));
  }
  returnQueue.delete(date);
}

/** A credit on an invoice: goods sent back, a damaged delivery or a price adjusted. It comes off
 *  what is still owed; credit on a paid invoice is mostly refunded by check, else kept. */
function giveCredits(date) {
  for (const sent of creditQueue.get(date) || []) {
    const inv = latest('invoices', sent);
    if (inv.void) continue;
    const i = int(0, inv.lines.length - 1);
    const l = inv.lines[i];
    if (!(l.qty > 0 && l.price > 0)) continue;
    const x = rnd();
    const line = x < 0.6 && l.stocked
      ? { ...l, qty: Math.min(l.qty, int(1, 2)), back: x < 0.5 ? 'stock' : 'damaged', cost: saleCost(inv, i), src: i }
      : { itemId: l.itemId, desc: `Price adjustment – ${l.desc}`, qty: 1, price: r2(l.qty * l.price * pick([0.1, 0.15, 0.2, 0.25])), tax: l.tax, back: '' };
    const made = narrow(docView(inv), () => {
      const memo = createCredit({ clientId: inv.clientId, date, lines: [line], taxRate: inv.taxRate, invoiceId: inv.id });
      const { total } = invTotals(memo);
      const due = invTotals(latest('invoices', inv)).due;
      if (due > 0) applyCredit(memo, [{ invoiceId: inv.id, amount: Math.min(total, due) }], date);
      else if (chance(0.6)) refundCredit(memo, { date, amount: total, method: 'Check', acct: '1000', ref: String(++checkNo + 1000) });
      return memo;
    });
    noteLines(made);
  }
  creditQueue.delete(date);
}

// ---- Estimates -------------------------------------------------------------------------------
const estQueue = new Map(); // date → [{ est, how }]
const estInvoiced = new Map(); // estimate id → the invoices made from it
const estView = (est) => ({
  estimates: [est], clients: clients.filter((c) => c.id === est.clientId), invoices: estInvoiced.get(est.id) || [],
  items: items.filter((it) => est.lines.some((l) => l.itemId === it.id)),
});

/** A quote for a customer, now and then for one of their projects. A little under half are
 *  invoiced, whole or in two halves; the rest are declined, left accepted, sent or drafts. */
function quote(date) {
  const client = pick(clients);
  const projects = db.projects.filter((p) => p.clientId === client.id);
  const c = newCart(client.id);
  fillCart(c, 'invoice');
  const v = { clientId: client.id, projectId: projects.length && chance(0.4) ? pick(projects).id : '', date, lines: c.lines, taxRate: c.taxRate };
  const est = narrow({ clients: [client] }, () => saveEstimate('', v)).result;
  const x = rnd();
  if (x < 0.45) queue(estQueue, addDays(date, int(2, 20)), { est, how: chance(0.6) ? 'whole' : 'half' });
  else if (x < 0.9) narrow(estView(est), () => setEstStatus(est, x < 0.55 ? 'accepted' : x < 0.7 ? 'declined' : 'sent'));
}

function invoiceQuotes(date) {
  for (const job of estQueue.get(date) || []) {
    const est = latest('estimates', job.est);
    const made = narrow(estView(est), () => invoiceEstimate(est, job.how === 'half' ? { date, how: 'pct', pct: 50 } : { date, how: 'whole' }));
    noteLines(made);
    const inv = made.result;
    estInvoiced.set(est.id, [...(estInvoiced.get(est.id) || []), inv]);
    planPayments(inv);
    if (job.how === 'half') queue(estQueue, addDays(date, int(15, 40)), { est, how: 'whole' });
  }
  estQueue.delete(date);
}

/** Most invoices are paid around their due date; some in two parts, a few never. */
function planPayments(inv) {
  const { total } = invTotals(inv);
  if (total <= 0) return;
  const method = pick(['Check', 'Check', 'ACH', 'Card', 'Zelle', 'Cash']);
  const x = rnd();
  const when = addDays(inv.due, int(-Math.min(20, inv.terms), 25));
  if (x < 0.015) return; // never paid
  if (x < 0.06) {
    const part = r2(total * (0.3 + rnd() * 0.4));
    queue(payQueue, when < inv.date ? inv.date : when, { inv, amount: part, method });
    if (chance(0.75)) queue(payQueue, addDays(when, int(14, 60)), { inv, amount: null, method });
    return;
  }
  queue(payQueue, when < inv.date ? inv.date : when, { inv, amount: null, method });
}

function receivePayments(date) {
  for (const job of payQueue.get(date) || []) {
    const inv = latest('invoices', job.inv);
    const { due } = invTotals(inv);
    const amount = job.amount == null ? due : Math.min(job.amount, due);
    if (!(amount > 0) || inv.void) continue;
    const ref = job.method === 'Check' ? String(++checkNo + 1000) : job.method === 'ACH' ? `ACH${int(100000, 999999)}` : '';
    const e0 = db.journal.length;
    addPayment(job.inv, { date, amount, method: job.method, acct: depositTo(job.method), ref });
    emit([{ k: 'invoices', id: inv.id, was: inv, now: latest('invoices', inv) }]);
    noteLines({ journal: db.journal.slice(e0) });
  }
  payQueue.delete(date);
}

// ---- Expenses and bills --------------------------------------------------------------------
const MONTHLY = [
  ['Oakridge Properties', '6150', 4200, 4200, '1000', 'Store rent'],
  ['SMUD', '6700', 380, 720, '1000', 'Electricity'],
  ['Comcast Business', '6700', 189.99, 189.99, '1000', 'Internet and phone'],
  ['City of Sacramento Utilities', '6700', 140, 260, '1000', 'Water and garbage'],
  ['Hartford Insurance', '6500', 612, 612, '1000', 'Business owner policy'],
  ['Square', '6300', 600, 1400, '1000', 'Card processing fees'],
  ['QuickShip Software', '6100', 79, 79, '2100', 'Inventory software'],
  ['Google Workspace', '6100', 36, 48, '2100', ''],
];
const VARIABLE = [
  ['Staples', '6200', 12, 180, '2100'], ['Office Depot', '6200', 15, 240, '2100'], ['Amazon', '6200', 9, 320, '2100'],
  ['Sacramento Bee', '6000', 150, 600, '2100'], ['Meta Ads', '6000', 40, 450, '2100'], ['Yelp', '6000', 99, 300, '2100'],
  ['Shell', '6650', 35, 110, '2100'], ['Chevron', '6650', 30, 95, '2100'], ['Jiffy Lube', '6650', 60, 140, '2100'],
  ['Panera Bread', '6600', 14, 90, '2100'], ['Southwest Airlines', '6600', 180, 520, '2100'],
  ['Ace Repair Services', '6550', 85, 900, '1000'], ['USPS', '6900', 5, 60, '1010'], ['Costco', '6900', 20, 260, '1010'],
  ['CA Secretary of State', '6750', 20, 150, '1000'], ['Temp Staffing Co', '5200', 300, 1800, '1000'],
];
let expenseRate = 0;

function expense(date, payee, acctId, amount, paidFrom, memo) {
  noteLines(narrow({}, () => saveExpense(null, { date, amount, payee, acct: acctId, paidFrom, memo })));
}

const VENDORS = [
  ['Valley Accounting LLP', [['6400', 'Bookkeeping and payroll filings', 450, 1200]]],
  ['Greenleaf Marketing', [['6000', 'Flyers and mailers', 300, 2200], ['6000', 'Social media management', 250, 800]]],
  ['Capitol Electric', [['6550', 'Electrical repair', 180, 1600]]],
  ['Sierra Subcontractors', [['5200', 'Installation labor', 400, 3200]]],
  ['Delta Fixture Supply', [['1500', 'Store shelving', 800, 6500]]],
  ['Pacific Security Systems', [['6550', 'Alarm monitoring', 90, 90], ['6550', 'Camera service', 120, 400]]],
  ['Nor-Cal Sign Co', [['6000', 'Storefront signage', 350, 2800]]],
  ['Brightway Cleaning', [['6550', 'Floor cleaning', 220, 480]]],
  ['River City Forklift', [['6550', 'Forklift service', 260, 1400], ['1500', 'Pallet jack', 600, 1900]]],
  ['Law Office of D. Reyes', [['6400', 'Lease review', 400, 1500]]],
];
let billRef = 7000;

function bill(date) {
  const [vendor, choices] = pick(VENDORS);
  const lines = [];
  for (let k = chance(0.3) ? 2 : 1; k > 0; k--) {
    const [a, desc, lo, hi] = pick(choices);
    lines.push({ acct: a, desc, amount: cents(lo, hi) });
  }
  const terms = pick([15, 30, 30, 30, 45]);
  const v = { vendor, ref: `${vendor.split(' ')[0].slice(0, 3).toUpperCase()}-${++billRef}`, date, due: addDays(date, terms), memo: chance(0.2) ? 'Per quote' : '' };
  const voided = chance(0.015);
  const made = narrow({}, () => {
    const b = saveBill(v, lines);
    if (voided) voidBill(b.id);
    return b;
  });
  const b = made.result;
  if (voided) return;
  const x = rnd();
  const when = addDays(b.due, int(-10, 12));
  if (x < 0.08) {
    queue(billQueue, when, { bill: b, amount: r2(billOwed(b) / 2) });
    queue(billQueue, addDays(when, int(10, 40)), { bill: b, amount: null });
  } else if (x > 0.01) queue(billQueue, when < date ? date : when, { bill: b, amount: null });
}

function payBills(date) {
  for (const job of billQueue.get(date) || []) {
    const owed = billOwed(latest('bills', job.bill));
    const amount = job.amount == null ? owed : Math.min(job.amount, owed);
    if (!(amount > 0)) continue;
    noteLines(narrow({ bills: [job.bill] }, () => recordBillPayment(job.bill.id, {
      date, amount, acct: chance(0.85) ? '1000' : '2100', ref: `Check ${++checkNo}`,
    })));
  }
  billQueue.delete(date);
}

// ---- Projects, tasks and time ------------------------------------------------------------
// Installation and repair jobs for customers, a few internal ones; the crew logs hours on working
// days while a job runs, and each job's unbilled time is invoiced on the first of the month.
const JOBS = ['Kitchen remodel', 'Deck rebuild', 'Fence replacement', 'Bathroom refit', 'Storefront repair',
  'Roof patch', 'Sprinkler install', 'Garage shelving', 'Office build-out', 'Water heater swap', 'Exterior paint',
  'Tenant turnover', 'Gutter replacement', 'Window retrofit', 'Patio cover', 'Ceiling fan install'];
const INTERNAL = ['Store reset', 'Annual inventory count', 'Showroom display', 'Staff training', 'Website update'];
const STEPS = ['Site visit and measure', 'Quote materials', 'Permit application', 'Order materials', 'Demolition',
  'Rough-in', 'Install', 'Inspection', 'Touch-up', 'Clean-up', 'Final walkthrough'];
const CREW = ['Luis', 'Dana', 'Ken', 'Priya', ''];
const WORK = ['On site', 'Travel and setup', 'Install work', 'Measuring', 'Ordering parts', 'Clean-up',
  'Client meeting', 'Paperwork', ''];
const PROJECTS = Math.max(3, Math.round(300 * S));
const running = []; // { p, tasks, end }

function newProject(date) {
  const internal = chance(0.12) || !clients.length;
  const c = internal ? null : pick(clients);
  const days = int(10, 120);
  const p = saveProject('', {
    name: internal ? `${pick(INTERNAL)} ${date.slice(0, 4)}` : `${pick(JOBS)} – ${c.name}`,
    clientId: internal ? '' : c.id, status: 'Active', start: date, due: chance(0.8) ? addDays(date, days) : '',
    rate: internal ? 0 : pick([65, 75, 85, 95, 110]), budget: chance(0.5) ? pick([1500, 2500, 4000, 6000, 10000]) : 0,
    notes: chance(0.3) ? pick(['Keys at the front desk', 'Call before arriving', 'Customer supplies paint', 'Net 30']) : '',
  });
  const tasks = STEPS.filter(() => chance(0.55)).map((title) => saveTask('', {
    title, projectId: p.id, status: 'todo', due: chance(0.5) ? addDays(date, int(1, days)) : '', who: pick(CREW), notes: '',
  }, chance(0.3) ? ['Check stock', 'Confirm with customer', 'Photos before', 'Photos after'].filter(() => chance(0.6)).map((t) => ({ t, done: chance(0.5) })) : []));
  if (chance(0.1)) saveTask('', { title: pick(['Restock van', 'Return rental', 'Order business cards']), projectId: '', status: 'todo', due: '', who: pick(CREW), notes: '' }, []);
  created('projects', p);
  for (const t of tasks) created('tasks', t);
  running.push({ p, tasks, end: addDays(date, days + int(-5, 20)) });
}

function logTime(date) {
  for (const job of running) {
    if (job.end < date) continue;
    for (let k = poisson(2.2 * Math.max(1, S)); k > 0; k--) {
      const t = job.tasks.length && chance(0.7) ? pick(job.tasks) : null;
      created('time', saveTime('', {
        projectId: job.p.id, taskId: t ? t.id : '', date, hours: String(int(1, 32) / 4), desc: pick(WORK),
        billable: job.p.clientId ? chance(0.92) : chance(0.2), rate: chance(0.05) ? pick([120, 150]) : 0,
      }));
    }
  }
}

const GROUP = ['task', 'task', 'entry', 'project'];
function billTime(date) {
  for (const job of running) {
    if (!job.p.clientId) continue;
    const made = narrow({ clients: clients.filter((c) => c.id === job.p.clientId) }, () => {
      try {
        return invoiceTime(job.p.id, { group: pick(GROUP), date, terms: 30, tax: false }).inv;
      } catch {
        return null; // nothing unbilled this month
      }
    });
    noteLines(made);
    if (made.result) planPayments(made.result);
  }
  // Jobs over by the end of last month drop out of the daily round once their time is billed.
  for (let i = running.length - 1; i >= 0; i--) if (running[i].end < date) running.splice(i, 1);
}

/** Sets each project's and task's status as the five years leave them: finished jobs done, a few
 *  on hold, the running ones part way. */
function settleProjects() {
  const open = new Set(running.map((j) => j.p.id));
  for (const p of db.projects) {
    const status = open.has(p.id) ? (chance(0.08) ? 'On hold' : 'Active') : chance(0.03) ? 'On hold' : 'Done';
    emit([{ k: 'projects', id: p.id, was: p, now: saveProject(p.id, { ...p, status }) }]);
  }
  for (const t of [...db.tasks]) {
    const p = db.projects.find((x) => x.id === t.projectId);
    const k = !p || p.status !== 'Done' ? pick(['todo', 'todo', 'doing', 'done']) : 'done';
    if (k !== 'todo') moveTask(t.id, k);
  }
}

// ---- Owner, bank and tax entries ----------------------------------------------------------
const quick = (k, v) => noteLines(narrow({}, () => postQuick(k, v)));
const manual = (date, memo, lines) => noteLines(narrow({}, () => postManual(date, memo, lines)));

// ---- The five years, day by day ----------------------------------------------------------
for (let i = 0; i < CLIENTS * 0.35; i++) newClient(START);
for (const it of tracked) receive(it, START, batchOf(it));
loanLeft = 60000;
manual(START, 'SBA loan proceeds', [{ a: '1000', d: loanLeft, c: 0 }, { a: '2500', d: 0, c: loanLeft }]);
bill(START);

const DAYS = Math.round((dayOf(END) - dayOf(START)) / 864e5) + 1;
const clientEvery = DAYS / (CLIENTS - clients.length);
let nextClientAt = clientEvery;
const projectEvery = DAYS / PROJECTS;
let nextProjectAt = 0;
for (let d = START, n = 0; d <= END; d = addDays(d, 1), n++) {
  const dt = dayOf(d);
  const dow = dt.getDay();
  const dom = dt.getDate();
  clock = dt.getTime() + 8 * 3600e3;
  const grow = 0.75 + 0.5 * (n / DAYS); // the shop gets busier year by year
  const season = 1 + 0.25 * Math.sin(((dt.getMonth() - 2) / 12) * 2 * Math.PI); // spring and summer peak

  while (n >= nextClientAt && clients.length < CLIENTS) { newClient(d); nextClientAt += clientEvery; }
  if (dom === 1) billTime(d);
  while (n >= nextProjectAt && db.projects.length < PROJECTS) { newProject(d); nextProjectAt += projectEvery; }
  if (dow !== 0) logTime(d);

  for (const [id, [it, when]] of restockDue) if (when <= d) { restockDue.delete(id); receive(it, d, batchOf(it)); }

  if (dow !== 0) {
    for (let k = poisson(9.3 * S * grow * season); k > 0; k--) sell(d, 'counter');
    for (let k = poisson(5.9 * S * grow * season * (dow === 6 ? 0.3 : 1)); k > 0; k--) sell(d, 'invoice');
    if (chance(0.035 * Math.min(1, S * 4))) sell(d, 'plan');
  }
  receivePayments(d);
  takeReturns(d);
  giveCredits(d);
  if (dow !== 0) for (let k = poisson(1.25 * S); k > 0; k--) quote(d);
  invoiceQuotes(d);

  // The owner generates due recurring invoices every Monday and on the first of each month.
  if (dom === 1 || dow === 1) {
    for (const s of db.recurring) {
      if (!s.active || s.next > d) continue;
      const view = {
        recurring: [s], clients: clients.filter((c) => c.id === s.clientId),
        items: items.filter((it) => s.lines.some((l) => l.itemId === it.id)),
      };
      const made = narrow(view, () => runRecurring(d));
      noteLines(made);
      for (const inv of made.invoices) planPayments(inv);
    }
    if (dom === 1 && db.recurring.length > 8 && chance(0.08)) {
      const s = pick(db.recurring);
      emit([{ k: 'recurring', id: s.id, was: s, now: change('recurring', s, { active: false }) }]);
    }
  }

  if (dom === 1) {
    for (const [payee, a, lo, hi, from, memo] of MONTHLY) expense(d, payee, a, cents(lo, hi), from, memo);
    if (loanLeft > 0) {
      const amt = Math.min(loanLeft, 1150);
      loanLeft = r2(loanLeft - amt);
      quick('transfer', { date: d, amount: amt, acct: '1000', to: '2500', memo: 'SBA loan payment' });
    }
    quick('draw', { date: d, amount: pick([3000, 3500, 4000, 5000]), acct: '1000', memo: '' });
  }
  if (dom === 15 && cardSpend > 0) quick('transfer', { date: d, amount: cardSpend, acct: '1000', to: '2100', memo: 'Visa statement' });
  if (dow === 5 && n % 14 < 7) expense(d, 'Gusto Payroll', '6250', cents(6800, 9400), '1000', 'Biweekly payroll');
  if (dow === 5 && cashDrawer > 50) quick('transfer', { date: d, amount: cashDrawer, acct: '1010', to: '1000', memo: 'Cash deposit' });
  if (dom === 20 && [0, 3, 6, 9].includes(dt.getMonth()) && taxOwed > 0) {
    manual(d, `Sales tax payment – CDTFA ${dt.getFullYear()}`, [{ a: db.sys.tax, d: taxOwed, c: 0 }, { a: '1000', d: 0, c: taxOwed }]);
  }
  if (d.endsWith('-12-31')) {
    manual(d, `Depreciation ${d.slice(0, 4)}`, [{ a: '6800', d: 4800, c: 0 }, { a: '1510', d: 0, c: 4800 }]);
    for (const it of tracked) {
      if (!chance(0.25)) continue;
      const lost = int(1, 3);
      narrow({ items: [it] }, () => adjustStock(it, { date: d, newQty: Math.max(0, Number(latest('items', it).qty) - lost), memo: 'Year-end count' }));
    }
  }
  expenseRate += 2.45 * S * (dow === 0 ? 0.3 : 1.1);
  for (; expenseRate >= 1; expenseRate--) {
    const [payee, a, lo, hi, from] = pick(VARIABLE);
    expense(d, payee, a, cents(lo, hi), from, chance(0.3) ? pick(['Supplies', 'Promo', 'Trip to supplier', 'Misc', 'Store']) : '');
  }
  if (chance(0.55 * S)) bill(d);
  payBills(d);
}

while (clients.length < CLIENTS) newClient(END);
settleProjects();

// ---- Reconciliations -------------------------------------------------------------------------
// The checking account reconciled month by month, as the owner would have done it when each
// statement came: every record dated up to the month's end cleared, the statement agreeing to the
// cent. The last months of the book are left to reconcile. Done after everything else, so the
// records made above are the same with or without it.
const RECONCILED_MONTHS = 58;
const CHECKING = '1000';
// The owner reconciles on the 15th of the next month in the morning, in Pacific time (daylight
// saving from the second Sunday of March to the first Sunday of November, so on the 15th it is a
// matter of the month alone).
function doneStamp(day15) {
  const m = Number(day15.slice(5, 7));
  return `${day15}T09:30:00${m >= 3 && m <= 10 ? '-07:00' : '-08:00'}`;
}
function reconcileChecking() {
  const first = `${START.slice(0, 7)}-01`;
  let end = '';
  for (let i = 1; i <= RECONCILED_MONTHS; i++) {
    end = addDays(addMonths(first, i), -1);
    const day15 = addDays(addMonths(first, i), 14);
    clock = dayOf(day15).getTime() + 9.5 * 3600e3;
    const records = openRecords(CHECKING);
    const ticks = records.filter((r) => r.date <= end).map((r) => r.key);
    const { cleared } = figures({ begin: beginCents(CHECKING), records, ticks: new Set(ticks), endCents: 0 });
    const r = finishRecon(CHECKING, { end, ending: cleared / 100, ticks }, '', doneStamp(day15));
    emit([{ k: 'recons', id: r.id, was: null, now: r }], { do: 'reconciled', act: `Checking Account reconciled to ${fmtDate(end)}` });
  }
  return end;
}
const reconStarted = performance.now();
const reconciledThrough = reconcileChecking();
const reconSeconds = (performance.now() - reconStarted) / 1000;

// ---- Write ---------------------------------------------------------------------------------
// As the page writes it: in ASCII, characters beyond it as \u escapes.
const { booksText } = await import('../web/src/core/books-text.js');
const text = booksText(db);
mkdirSync(dirname(opts.out), { recursive: true });
writeFileSync(opts.out, text);
// Beside it, the history as the host keeps it: each event chained to the one before by its hash.
const historyFile = join(dirname(opts.out), 'history.jsonl');
let prevHash = '';
const historyLines = events.map((t, i) => {
  const line = chainLine(prevHash, i + 1, 'owner', t);
  prevHash = line.slice(-66, -2);
  return line + '\n';
});
writeFileSync(historyFile, historyLines.join(''));
// The statement draws from a stream of its own, so the book is the same with or without it.
const statementDraw = prng(opts.seed ^ 0x2c1b3c6d);
const statementFile = join(dirname(opts.out), 'checking.ofx');
const statement = checkingStatement(() => statementDraw() / 4294967296, END);
writeFileSync(statementFile, statement, 'latin1');
const count = (k) => db[k].length.toLocaleString('en-US');
const inv = db.invoices;
const paidCount = inv.filter((x) => !x.void && invTotals(x).due <= 0.004).length;
console.log(`${opts.out}
  period      ${START} .. ${END} (seed ${opts.seed}, scale ${S})
  journal     ${count('journal')} entries
  invoices    ${count('invoices')} (${paidCount.toLocaleString('en-US')} paid, ${inv.filter((x) => x.void).length} void, ${inv.filter((x) => x.kind === 'receipt').length.toLocaleString('en-US')} sales receipts), next number ${db.company.invPrefix}${db.company.nextInv}
  payments    ${inv.reduce((s, x) => s + x.payments.length, 0).toLocaleString('en-US')}
  estimates   ${count('estimates')} (${inv.filter((x) => x.estimateId).length.toLocaleString('en-US')} invoices made from them)
  credits     ${db.credits.filter((m) => m.kind === 'return').length.toLocaleString('en-US')} returns, ${db.credits.filter((m) => m.kind !== 'return').length.toLocaleString('en-US')} credit memos, ${inv.filter((x) => x.credits).length.toLocaleString('en-US')} invoices with credit applied
  customers   ${count('clients')} (${db.clients.filter((c) => c.sites.length).length} with customer records)
  items       ${count('items')} (${tracked.length} tracked), stock movements ${count('stock')}
  expenses    ${count('expenses')}, bills ${count('bills')}, recurring schedules ${count('recurring')}
  projects    ${count('projects')} (${db.projects.filter((p) => p.status !== 'Done').length} not done), tasks ${count('tasks')}, time entries ${count('time')} (${db.time.filter((t) => t.billable && !t.invoiceId).length.toLocaleString('en-US')} unbilled), invoices from time ${inv.filter((x) => x.projectId).length.toLocaleString('en-US')}
  reconciled  ${count('recons')} months of checking account ${CHECKING}, through ${reconciledThrough} (${db.recons.reduce((s, r) => s + r.cleared.length, 0).toLocaleString('en-US')} records cleared, ${reconSeconds.toFixed(1)} s)
  size        ${(statSync(opts.out).size / 1048576).toFixed(1)} MB
${historyFile}
  history     ${events.length.toLocaleString('en-US')} events, ${(statSync(historyFile).size / 1048576).toFixed(1)} MB
${statementFile}
  statement   ${(statement.match(/<STMTTRN>/g) || []).length.toLocaleString('en-US')} lines of checking account 1000, ${statement.length.toLocaleString('en-US')} bytes`);
