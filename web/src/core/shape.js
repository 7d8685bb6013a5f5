// The shape a books document must have before the page draws or changes it: which members are
// texts, numbers, flags and dates, which are lists and records, down to the lines and payments
// inside records. Books that come from elsewhere (a backup file, a hand-edited books.json, a copy
// another program wrote) are checked when they are loaded and when they are restored; books that
// fail are never drawn, and the problems name the list, the record and the field, so the owner or
// support can find them in the file.
//
// Each table below lists the members of one kind of record and the kind of value each holds:
//   text, num, flag (true or false), date (yyyy-mm-dd, or empty text for none), or the name of
//   another table for one record of that kind; "[]" after a kind makes it a list of such values.
// A trailing "!" marks a member that must be there; any other member may be absent, because every
// reader treats a missing text as empty and a missing list as none. Records (`src`, `timer`) may
// also be null. Members the tables do not name are left alone.
const TABLES = {
  books: {
    v: 'num', setup: 'flag', company: 'company!', sys: 'sys!',
    accounts: 'account[]', items: 'item[]', clients: 'client[]', invoices: 'invoice[]',
    recurring: 'schedule[]', expenses: 'expense[]', stock: 'movement[]', journal: 'entry[]',
    bills: 'bill[]', projects: 'project[]', tasks: 'task[]', time: 'timeEntry[]', imports: 'batch[]',
    importStart: 'date', timer: 'timer', hideBackupNudge: 'flag',
    bankLinks: 'bankLink[]', bankRules: 'bankRule[]', bankProfiles: 'bankProfile[]', statements: 'statement[]',
    bankLines: 'bankLine[]', bankTolerance: 'num', recons: 'recon[]', reconDrafts: 'reconDraft[]',
    reconEdits: 'reconEdit[]', closing: 'closing', estimates: 'estimate[]', credits: 'credit[]',
  },
  company: {
    name: 'text', tagline: 'text', address: 'text', city: 'text', state: 'text', phone: 'text',
    email: 'text', website: 'text', logo: 'text', taxName: 'text', taxRate: 'num', invPrefix: 'text',
    nextInv: 'num', terms: 'num', footer: 'text', accent: 'text', estPrefix: 'text', nextEst: 'num',
    cmPrefix: 'text', nextCm: 'num',
  },
  // The closing date ('' while the books are open) and the hash of its password (salt and hash
  // in hex, iter the PBKDF2 rounds; empty texts and 0 when it has none).
  closing: { date: 'date', salt: 'text', hash: 'text', iter: 'num' },
  sys: {
    cash: 'text', ar: 'text', inv: 'text', dig: 'text', ap: 'text', tax: 'text', capital: 'text',
    re: 'text', income: 'text', cogs: 'text', cogsDig: 'text', adj: 'text',
  },
  account: {
    id: 'text!', num: 'text', name: 'text', type: 'text', sys: 'flag', cash: 'flag', obe: 'flag', imp: 'text', card: 'flag',
  },
  item: {
    id: 'text!', name: 'text', type: 'text', sku: 'text', desc: 'text', price: 'num', cost: 'num',
    qty: 'num', track: 'flag', reorder: 'num', incomeAcct: 'text', taxable: 'flag', imp: 'text',
  },
  client: {
    id: 'text!', name: 'text', contact: 'text', phone: 'text', email: 'text', address: 'text',
    notes: 'text', sites: 'site[]', imp: 'text',
  },
  site: {
    domain: 'text', status: 'text', platform: 'text', host: 'text', launch: 'date', domainRenew: 'date',
    notes: 'text',
  },
  invoice: {
    id: 'text!', num: 'text', clientId: 'text', date: 'date', terms: 'num', due: 'date', lines: 'line[]!',
    taxRate: 'num', notes: 'text', kind: 'text', payments: 'payment[]', void: 'flag', opening: 'flag',
    imp: 'text', projectId: 'text', estimateId: 'text', credits: 'applied[]',
  },
  // `cost` is the unit cost a stocked line went out at; `est` the estimate line it bills, `part`
  // when it bills only a share of it (as money, moving no stock).
  line: {
    itemId: 'text', desc: 'text', qty: 'num', price: 'num', tax: 'flag', stocked: 'flag', cost: 'num', est: 'num',
    part: 'flag',
  },
  // Credit from a credit memo taken off an invoice's balance.
  applied: { id: 'text', memo: 'text', date: 'date', amount: 'num' },
  estimate: {
    id: 'text!', num: 'text', clientId: 'text', projectId: 'text', date: 'date', until: 'date', lines: 'line[]!',
    taxRate: 'num', notes: 'text', status: 'text',
  },
  credit: {
    id: 'text!', num: 'text', clientId: 'text', date: 'date', lines: 'creditLine[]!', taxRate: 'num', notes: 'text',
    invoiceId: 'text', kind: 'text', refunds: 'payment[]', void: 'flag',
  },
  // `back`: what became of a returned tracked item ('stock' or 'damaged'); `cost` its unit cost at
  // the original sale; `src` the line of the original sale it returns.
  creditLine: {
    itemId: 'text', desc: 'text', qty: 'num', price: 'num', tax: 'flag', back: 'text', cost: 'num', src: 'num',
  },
  payment: { id: 'text', date: 'date', amount: 'num', method: 'text', acct: 'text', ref: 'text' },
  schedule: {
    id: 'text!', clientId: 'text', lines: 'line[]!', taxRate: 'num', notes: 'text', terms: 'num',
    freq: 'text', next: 'date', active: 'flag',
  },
  entry: { id: 'text!', date: 'date', memo: 'text', ref: 'text', src: 'src', lines: 'posting[]!' },
  posting: { a: 'text', d: 'num', c: 'num' },
  src: { t: 'text', id: 'text' },
  expense: {
    id: 'text!', date: 'date', amount: 'num', payee: 'text', acct: 'text', paidFrom: 'text', memo: 'text',
  },
  movement: {
    id: 'text!', date: 'date', itemId: 'text', kind: 'text', qty: 'num', unitCost: 'num', memo: 'text',
  },
  bill: {
    id: 'text!', vendor: 'text', ref: 'text', date: 'date', due: 'date', memo: 'text',
    lines: 'billLine[]!', payments: 'billPayment[]', void: 'flag', opening: 'flag', imp: 'text',
  },
  billLine: { acct: 'text', desc: 'text', amount: 'num' },
  billPayment: { id: 'text', date: 'date', amount: 'num', acct: 'text', ref: 'text' },
  project: {
    id: 'text!', created: 'num', name: 'text', clientId: 'text', status: 'text', start: 'date',
    due: 'date', rate: 'num', budget: 'num', notes: 'text',
  },
  task: {
    id: 'text!', created: 'num', title: 'text', projectId: 'text', status: 'text', due: 'date',
    who: 'text', notes: 'text', checklist: 'step[]', done: 'date',
  },
  step: { t: 'text', done: 'flag' },
  timeEntry: {
    id: 'text!', created: 'num', invoiceId: 'text', projectId: 'text', taskId: 'text', date: 'date',
    hours: 'num', desc: 'text', billable: 'flag', rate: 'num',
  },
  timer: { projectId: 'text', taskId: 'text', desc: 'text', start: 'num' },
  batch: {
    id: 'text!', kind: 'text', file: 'text', date: 'date', count: 'num', ids: 'text[]', accts: 'text[]',
    note: 'text', undone: 'flag',
  },
  bankLink: { id: 'text!', key: 'text', last4: 'text', acct: 'text' },
  bankRule: {
    id: 'text!', text: 'text', how: 'text', min: 'num', max: 'num', dir: 'text', payee: 'text', acct: 'text',
    split: 'share[]', memo: 'text', auto: 'flag',
  },
  share: { acct: 'text', pct: 'num' },
  bankProfile: {
    id: 'text!', sig: 'text', skip: 'num', header: 'flag', date: 'num', desc: 'num', memo: 'num', amount: 'num',
    debit: 'num', credit: 'num', dc: 'num', check: 'num', balance: 'num', status: 'num', invert: 'flag',
    dates: 'text', card: 'flag', acct: 'text',
  },
  statement: {
    id: 'text!', acct: 'text', link: 'text', file: 'text', format: 'text', date: 'date', start: 'date', end: 'date',
    balance: 'bal', opening: 'bal', count: 'num', made: 'text[]', batch: 'text', newLink: 'flag', prevLink: 'text',
    profile: 'text', redone: 'redo[]',
  },
  redo: { key: 'text', entry: 'entry', acct: 'text' },
  recon: {
    id: 'text!', acct: 'text', end: 'date', begin: 'num', ending: 'num', cleared: 'reconciledRecord[]', carried: 'reconciledRecord[]',
    uncleared: 'reconciledRecord[]', register: 'num', adj: 'reconAdj', entries: 'text[]', done: 'text',
  },
  reconciledRecord: { key: 'text', date: 'date', amount: 'num' },
  reconAdj: { key: 'text', amount: 'num', reason: 'text' },
  reconDraft: {
    id: 'text!', acct: 'text', end: 'date', ending: 'num', ticks: 'text[]', charge: 'reconShare', interest: 'reconShare',
    stamp: 'num',
  },
  reconShare: { amount: 'num', date: 'date', acct: 'text' },
  reconEdit: { id: 'text!', recon: 'text', key: 'text', at: 'text', what: 'text' },
  bal: { amount: 'num', date: 'date' },
  bankLine: {
    id: 'text!', stmt: 'text', acct: 'text', date: 'date', amount: 'num', payee: 'text', memo: 'text',
    fitid: 'text', check: 'text', key: 'text', status: 'text', recs: 'text[]', cat: 'text',
  },
};

const ISO_DATE = /^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/;

/** True for a calendar date written yyyy-mm-dd (month 01-12, day 01-31). */
export const isIsoDate = (s) => ISO_DATE.test(s);

// The kinds of value, and what a value of each should be, as a problem says it.
const TEXT = 0;
const NUM = 1;
const FLAG = 2;
const DATE = 3;
const RECORD = 4;
const PLAIN = { text: TEXT, num: NUM, flag: FLAG, date: DATE };
const WANT = ['text', 'a number', 'true or false', 'a date written yyyy-mm-dd'];

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The tables turned into checkers once: a member is { key, kind, list, must, fields }, with
// `fields` the members of a record kind.
const compiled = {};
function membersOf(table) {
  if (compiled[table]) return compiled[table];
  const members = [];
  compiled[table] = members;
  for (const [key, rule] of Object.entries(TABLES[table])) {
    const [, kind, list, must] = /^(\w+)(\[\])?(!)?$/.exec(rule);
    const record = kind in TABLES;
    members.push({ key, kind: record ? RECORD : PLAIN[kind], list: !!list, must: !!must, fields: record ? membersOf(kind) : null });
  }
  return members;
}

// Past this many problems the rest are only counted: a file broken throughout says so in a few lines.
const TOLD = 5;

// Shows a wrong value briefly: texts in quotes, cut to 40 characters.
function shown(v) {
  if (Array.isArray(v)) return 'a list';
  if (isRecord(v)) return 'a record';
  if (v === null) return 'null';
  const t = JSON.stringify(v);
  return t.length > 40 ? t.slice(0, 39) + '…"' : t;
}

// Walks a value against its rules, keeping the way to it in `path` (keys and list positions),
// which becomes text only for a problem that is told.
class Walk {
  constructor() {
    this.path = [];
    this.told = [];
    this.count = 0;
  }

  problem(text) {
    if (this.count++ < TOLD) {
      const where = this.path.map((p, i) => (typeof p === 'number' ? `[${p}]` : i ? `.${p}` : p)).join('');
      this.told.push(`${where || 'The books'} ${text}`);
    }
  }

  record(v, fields) {
    if (!isRecord(v)) return this.problem(`should be a record, but is ${shown(v)}.`);
    for (const m of fields) {
      const x = v[m.key];
      this.path.push(m.key);
      if (x === undefined || (x === null && m.kind === RECORD && !m.list)) {
        if (m.must) this.problem('is missing.');
      } else if (m.list) this.list(x, m);
      else this.one(x, m);
      this.path.pop();
    }
  }

  list(v, m) {
    if (!Array.isArray(v)) return this.problem(`should be a list, but is ${shown(v)}.`);
    for (let i = 0; i < v.length; i++) {
      this.path.push(i);
      this.one(v[i], m);
      this.path.pop();
    }
  }

  one(x, m) {
    if (m.kind === RECORD) this.record(x, m.fields);
    else if (!fits(x, m)) this.problem(`should be ${WANT[m.kind]}, but is ${shown(x)}.`);
  }
}

// The quick look that nearly every start takes: true when v fits, without keeping the way to
// anything. Only books that fail it are walked again to say what is wrong. A large book has
// millions of values, looked at while the owner waits for the first screen, so the kinds are told
// apart by a switch in the loop itself rather than by calling a test for each.
function fits(x, m) {
  switch (m.kind) {
    case TEXT: return typeof x === 'string';
    case NUM: return typeof x === 'number';
    case FLAG: return typeof x === 'boolean';
    case DATE: return typeof x === 'string' && (x === '' || ISO_DATE.test(x));
    default: return fitsRecord(x, m.fields);
  }
}

function fitsRecord(v, fields) {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return false;
  for (let i = 0; i < fields.length; i++) {
    const m = fields[i];
    const x = v[m.key];
    if (x === undefined) {
      if (m.must) return false;
    } else if (m.list) {
      if (!Array.isArray(x)) return false;
      for (let j = 0; j < x.length; j++) if (!fits(x[j], m)) return false;
    } else {
      switch (m.kind) {
        case TEXT: if (typeof x !== 'string') return false; break;
        case NUM: if (typeof x !== 'number') return false; break;
        case FLAG: if (typeof x !== 'boolean') return false; break;
        case DATE: if (typeof x !== 'string' || (x !== '' && !ISO_DATE.test(x))) return false; break;
        default: if (x === null ? m.must : !fitsRecord(x, m.fields)) return false;
      }
    }
  }
  return true;
}

/** What keeps doc from being used as books, as sentences naming list, record and field (the
 *  first few, then how many more); empty when the books can be used. Run it on a document the
 *  upgrade on load has already filled in. */
export function shapeProblems(doc) {
  const books = membersOf('books');
  if (fitsRecord(doc, books)) return [];
  const walk = new Walk();
  walk.record(doc, books);
  const more = walk.count - walk.told.length;
  return more ? [...walk.told, `…and ${more.toLocaleString('en-US')} more.`] : walk.told;
}
