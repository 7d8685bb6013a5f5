// Every action of the page, found through the shell's registry, has a row here saying how it meets
// the closing date: it changes no dated record, or the change it makes is refused inside the
// closed period and goes through after it as one event. A new action without a row fails.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { db, item, sealBooks, seed, setDb, tx, upgrade } from '../src/core/books.js';
import { A } from '../src/core/shell.js';
import { eventsWaiting, takeChange, takeEvents } from '../src/core/history.js';
import { CLOSED_OFFER, ClosedError } from '../src/core/closing.js';
import { addPayment, createInvoice, removePayment, voidInvoice } from '../src/sales/invoices.js';
import { commitCart, newCart } from '../src/sales/pos-logic.js';
import { deleteEstimate, invoiceEstimate, saveEstimate, setEstStatus } from '../src/sales/estimates.js';
import { applyCredit, createCredit, refundCredit, unapplyCredit, voidCredit } from '../src/sales/credits.js';
import { returnSale } from '../src/sales/credits.js';
import { runRecurring } from '../src/sales/recurring.js';
import { deleteExpense, saveExpense } from '../src/purchases/expenses.js';
import { recordBillPayment, saveBill, voidBill } from '../src/purchases/bills.js';
import { adjustStock, receiveStock } from '../src/purchases/items.js';
import { deleteManual, postManual, postQuick } from '../src/accounting/journal.js';
import { deleteTime, invoiceTime, saveTime, stopTimer } from '../src/projects/time.js';
import { acceptImport, linkKey, undoStatement } from '../src/banking/bank-import.js';
import { beginCents, figures, finishRecon, openRecords, undoLastRecon } from '../src/banking/recon.js';
import { records } from '../src/import/mapping.js';
import { applyImport, undoImport } from '../src/import/run.js';

// Each feature registers its actions in `A` as its index module is imported.
const SRC = new URL('../src/', import.meta.url);
for (const dir of readdirSync(SRC, { withFileTypes: true })) {
  const index = new URL(`${dir.name}/index.js`, SRC);
  if (dir.isDirectory() && existsSync(index)) await import(index);
}
// No page here to offer the password after a refusal.
CLOSED_OFFER.show = null;

const CLOSED = '2025-12-31';
const NOW = '2026-02-02T10:00:00-05:00';
const L = (qty, price) => ({ itemId: 'prod', desc: 'Widget', qty, price, tax: false });

// A one-line bank statement for checking, the line taken as a bank fee.
function statement(date, file = 'bank.ofx') {
  const line = { date, amount: -18, payee: 'Monthly fee', memo: '', fitid: '', check: '' };
  const account = { bankId: '021000021', acctId: '000123456789', type: 'checking', currency: 'USD', balance: null,
    opening: null, start: date, end: date, lines: [line] };
  return {
    file, format: 'ofx', profile: null,
    parts: [{ acct: '1000', account, key: linkKey('ofx', account),
      lines: [{ line, take: true, plan: { kind: 'post', payee: 'Bank', acct: '6300', split: null, memo: '' }, status: 'new', key: '' }] }],
  };
}

// Unpaid bills brought in from a file, one dated on `date`.
const billsFile = (date, file) =>
  applyImport('bills', records('bills', [['Dell', date, '75']], { vendor: 0, date: 1, balance: 2 }), { file, asOf: date });

// Everything open on the account up to `end` ticked, with the ending balance that leaves no difference.
function balancedWork(acctId, end) {
  const open = openRecords(acctId);
  const ticks = open.filter((x) => x.date <= end).map((x) => x.key);
  const f = figures({ begin: beginCents(acctId), records: open, ticks: new Set(ticks), endCents: 0 });
  return { end, ending: f.cleared / 100, ticks };
}

// The books as JSON text: December 2025 and January 2026 each hold records of every dated kind,
// and the books are closed through December 31, 2025. Savings was reconciled in December, cash
// on hand in January; checking has never been reconciled; the card has only a January charge.
const BOOK = (() => {
  const d = upgrade(seed());
  d.setup = true;
  d.company.name = 'Test Shop';
  d.clients = [{ id: 'c1', name: 'Acme', sites: [] }];
  d.items = [{ id: 'prod', name: 'Widget', type: 'product', price: 20, cost: 4, qty: 10, track: true, incomeAcct: '4200', taxable: false }];
  d.projects = [{ id: 'p1', name: 'Fit-out', clientId: 'c1', status: 'Active', rate: 50 }];
  d.tasks = [{ id: 't1', title: 'Survey', projectId: 'p1', status: 'todo', due: '', who: '', notes: '', checklist: [], done: '' }];
  d.recurring = [{ id: 'r1', clientId: 'c1', lines: [L(1, 30)], taxRate: 0, terms: 15, freq: 'monthly', next: '2025-12-15', active: true }];
  d.timer = { projectId: 'p1', taskId: '', desc: 'Fitting', start: Date.parse('2025-12-01T09:00:00Z') };
  setDb(d);
  for (const m of ['2025-12', '2026-01']) {
    const inv = createInvoice({ clientId: 'c1', date: `${m}-10`, terms: 15, lines: [L(2, 20)] });
    addPayment(inv, { date: `${m}-20`, amount: 10, method: 'Cash', acct: '1000' });
    saveExpense(null, { date: `${m}-05`, amount: 12.5, payee: 'Staples', acct: '6200', paidFrom: '1000' });
    saveBill({ vendor: 'Landlord', ref: `R-${m}`, date: `${m}-01`, due: `${m}-28`, memo: '' }, [{ acct: '6150', desc: 'Rent', amount: 900 }]);
    postManual(`${m}-15`, 'Accrual', [{ a: '6900', d: 5, c: 0 }, { a: '1000', d: 0, c: 5 }]);
    receiveStock(item('prod'), { date: `${m}-03`, qty: 5, unitCost: 4, paidFrom: '1000', memo: '' });
    saveTime('', { projectId: 'p1', taskId: 't1', date: `${m}-20`, hours: '2', desc: 'Survey', billable: true, rate: 50 });
    acceptImport(statement(`${m}-22`, `bank-${m}.ofx`));
    billsFile(`${m}-04`, `bills-${m}.csv`);
    saveEstimate('', { clientId: 'c1', projectId: 'p1', date: `${m}-08`, taxRate: 0, lines: [L(1, 20)] });
    // A second invoice, with part of a credit memo applied to it and part refunded.
    const owed = createInvoice({ clientId: 'c1', date: `${m}-11`, terms: 15, lines: [L(1, 20)] });
    const memo = createCredit({ clientId: 'c1', date: `${m}-12`, lines: [{ desc: 'Goodwill', qty: 1, price: 15 }] });
    applyCredit(memo, [{ invoiceId: owed.id, amount: 5 }], `${m}-12`);
    refundCredit(memo, { date: `${m}-13`, amount: 5, method: 'Cash', acct: '1010' });
  }
  const saved = postQuick('transfer', { date: '2025-12-02', amount: 100, acct: '1000', to: '1020' });
  finishRecon('1020', { end: '2025-12-31', ending: 100, ticks: [`je:${saved.src.id}`] }, '', NOW);
  const cash = postQuick('contrib', { date: '2026-01-03', amount: 200, acct: '1010' });
  finishRecon('1010', { end: '2026-01-31', ending: 200, ticks: [`je:${cash.src.id}`] }, '', NOW);
  saveExpense(null, { date: '2026-01-12', amount: 30, payee: 'Cafe', acct: '6600', paidFrom: '2100' });
  tx(() => { db.closing = { date: CLOSED }; });
  takeEvents();
  return JSON.stringify(db);
})();

// Fresh books from the text, and the records a change works on: those of December for a run in
// the closed period, those of January for a run after it.
function books(closed) {
  setDb(upgrade(JSON.parse(BOOK)));
  takeEvents();
  const m = closed ? '2025-12' : '2026-01';
  const on = (x) => String(x.date).startsWith(m);
  return {
    date: `${m}-20`,
    end: closed ? CLOSED : '2026-01-31',
    inv: db.invoices.find((i) => on(i) && !i.opening),
    credited: db.invoices.find((i) => on(i) && i.credits?.length),
    memo: db.credits.find(on),
    exp: db.expenses.find((e) => on(e) && e.payee === 'Staples'),
    bill: db.bills.find((b) => b.ref === `R-${m}`),
    je: db.journal.find((e) => on(e) && e.memo === 'Accrual'),
    time: db.time.find(on),
    stmt: db.statements.find((s) => s.file === `bank-${m}.ofx`),
    batch: db.imports.find((b) => b.file === `bills-${m}.csv`),
    est: db.estimates.find(on),
    reconciled: closed ? '1020' : '1010',
  };
}

// Runs fn with the clock on noon of `day`: what dates itself today.
function onDay(day, fn) {
  mock.timers.enable({ apis: ['Date'], now: new Date(`${day}T12:00:00`) });
  try {
    return fn();
  } finally {
    mock.timers.reset();
  }
}

// Runs one action the way the page does (records sealed, the click, the change taken in); gives its error.
function act(fn) {
  sealBooks();
  try {
    fn();
    takeChange(db);
  } catch (e) {
    return e;
  }
  return null;
}

// Each action: `none` says why it changes no dated record; `change` runs the logic it (or the form
// it opens) calls on the books of `books()`, with what its event must hold: `do`, the records
// `made` and `gone` by list, and the fields changed as 'list.field'. `moves` is the recurring run.
const ROWS = {
  // Sales
  payForm: { change: (r) => addPayment(r.inv, { date: r.date, amount: 5, method: 'Card', acct: '1000' }), do: 'edited', ch: ['invoices.payments'] },
  removePayment: { change: (r) => removePayment(r.inv, r.inv.payments[0].id), do: 'edited', ch: ['invoices.payments'], gone: ['journal'] },
  voidInvoice: { change: (r) => voidInvoice(r.inv), do: 'voided', ch: ['invoices.void', 'invoices.payments'] },
  saveCart: { change: (r) => commitCart({ ...newCart('c1'), date: r.date, lines: [L(1, 20)] }, true), do: 'created', made: ['invoices'], ch: ['items.qty'] },
  editInvoice: { none: 'loads the invoice into the cart; saveCart writes it' },
  showInvoice: { none: 'opens a view' },
  creditForm: { change: (r) => createCredit({ clientId: 'c1', date: r.date, lines: [L(1, 20)] }), do: 'created', made: ['credits'] },
  creditApply: { change: (r) => applyCredit(r.memo, [{ invoiceId: r.credited.id, amount: 2 }], r.date), do: 'edited', ch: ['invoices.credits'] },
  creditUnapply: { change: (r) => unapplyCredit(r.credited, r.credited.credits[0].id), do: 'edited', ch: ['invoices.credits'] },
  creditRefund: { change: (r) => refundCredit(r.memo, { date: r.date, amount: 2, method: 'Cash', acct: '1000' }), do: 'edited', ch: ['credits.refunds'] },
  creditVoid: { change: (r) => voidCredit(r.memo), do: 'voided', ch: ['credits.void', 'invoices.credits'], gone: ['journal'] },
  showCredit: { none: 'opens a view' },
  creditPrint: { none: 'printing' },
  creditFilter: { none: 'a filter' },
  creditAddLine: { none: 'working lines of the credit memo form' },
  creditRmLine: { none: 'working lines of the credit memo form' },
  printInvoice: { none: 'printing' },
  invFilter: { none: 'a filter' },
  invoiceFor: { none: 'starts a cart for the customer' },
  posFilter: { none: 'a filter' },
  addLine: { none: 'cart state' },
  customLine: { none: 'cart state' },
  delLine: { none: 'cart state' },
  clearCart: { none: 'cart state' },
  returnForm: { change: (r) => returnSale(r.inv, [{ line: 0, qty: 1, back: 'stock' }], { date: r.date }), do: 'created', made: ['credits'], ch: ['items.qty', 'invoices.credits'] },
  findReturn: { none: 'opens the search for the sale to return' },
  runRecurring: { moves: (moved) => runRecurring('2026-01-20', moved), dated: ['2026-01-01', '2026-01-15'], due: ['2025-12-15'] },
  recEdit: { none: 'a schedule carries no date of its own; its invoices are dated when they are made' },
  recToggle: { none: 'a schedule carries no date of its own' },
  recDel: { none: 'a schedule carries no date of its own' },
  clientForm: { none: 'customers carry no date' },
  clientDel: { none: 'customers and their schedules carry no date; one with invoices is never deleted' },
  siteForm: { none: "a customer's own records carry no date of the books" },
  siteDel: { none: "a customer's own records carry no date of the books" },
  estSave: { none: 'estimates put no figure in the books' },
  estMark: { none: 'estimates put no figure in the books' },
  estDelete: { none: 'estimates put no figure in the books' },
  estInvoiceForm: { change: (r) => invoiceEstimate(r.est, { date: r.date, how: 'whole' }), do: 'created', made: ['invoices'], ch: ['estimates.status', 'items.qty'] },
  estNew: { none: 'opens the estimate editor; estSave writes it' },
  estEdit: { none: 'opens the estimate editor; estSave writes it' },
  estAddLine: { none: 'working lines of the estimate editor' },
  estRmLine: { none: 'working lines of the estimate editor' },
  estFilter: { none: 'a filter' },
  showEstimate: { none: 'opens a view' },
  printEstimate: { none: 'printing' },
  stmFor: { none: 'opens the statements of one customer' },
  stmPreset: { none: 'chooses a period' },
  stmPrint: { none: 'printing; statements only read the books' },
  stmCsv: { none: 'a download of statements' },
  // Purchases
  expenseForm: { change: (r) => saveExpense(null, { date: r.date, amount: 40, payee: 'Shell', acct: '6650', paidFrom: '1000' }), do: 'created', made: ['expenses'] },
  expenseDel: { change: (r) => deleteExpense(r.exp), do: 'removed', gone: ['expenses', 'journal'] },
  billForm: { change: (r) => saveBill({ vendor: 'Printer', ref: 'P-1', date: r.date, due: r.end, memo: '' }, [{ acct: '6200', desc: 'Toner', amount: 80 }]), do: 'created', made: ['bills'] },
  billPay: { change: (r) => recordBillPayment(r.bill.id, { date: r.date, amount: 100, acct: '1000' }), do: 'edited', ch: ['bills.payments'] },
  billVoid: { change: (r) => voidBill(r.bill.id), do: 'voided', ch: ['bills.void'], gone: ['journal'] },
  billFilter: { none: 'a filter' },
  billAddLine: { none: 'working lines of the bill form' },
  billRmLine: { none: 'working lines of the bill form' },
  stockIn: { change: (r) => receiveStock(item('prod'), { date: r.date, qty: 5, unitCost: 6, paidFrom: '1000', memo: '' }), do: 'created', made: ['stock'], ch: ['items.qty', 'items.cost'] },
  stockAdj: { change: (r) => adjustStock(item('prod'), { newQty: 3, date: r.date, memo: 'count' }), do: 'created', made: ['stock'], ch: ['items.qty'] },
  itemForm: { none: 'items carry no date' },
  itemDel: { none: 'items carry no date; one with stock on hand is never deleted' },
  itemFilter: { none: 'a filter' },
  // Projects
  timeForm: { change: (r) => saveTime('', { projectId: 'p1', taskId: '', date: r.date, hours: '1:30', desc: 'Fitting', billable: true, rate: 0 }), do: 'created', made: ['time'] },
  timeDel: { change: (r) => deleteTime(r.time.id), do: 'removed', gone: ['time'] },
  invTime: { change: (r) => invoiceTime('p1', { group: 'entry', date: r.date, terms: 15, tax: false }), do: 'created', made: ['invoices'], ch: ['time.invoiceId'] },
  timerStop: { change: (r) => onDay(r.date, () => stopTimer(db.timer.start + 2 * 3600e3)), do: 'created', made: ['time'] },
  timerStart: { none: 'the running timer is working state, not a record' },
  timerCancel: { none: 'the running timer is working state, not a record' },
  tmRange: { none: 'a filter' },
  projForm: { none: 'projects carry no date of the books' },
  pjFilter: { none: 'a filter' },
  taskForm: { none: 'tasks carry no date of the books' },
  taskMove: { none: 'tasks carry no date of the books' },
  taskDone: { none: 'tasks carry no date of the books' },
  taskDel: { none: 'tasks carry no date; their time keeps its own and loses only the link' },
  tbProj: { none: 'a filter' },
  // Accounting
  jeForm: { change: (r) => postManual(r.date, 'Fix', [{ a: '6900', d: 1, c: 0 }, { a: '1000', d: 0, c: 1 }]), do: 'created', made: ['journal'] },
  jeDel: { change: (r) => deleteManual(r.je.id), do: 'removed', gone: ['journal'] },
  quickJE: { change: (r) => postQuick('transfer', { date: r.date, amount: 50, acct: '1000', to: '1020' }), do: 'created', made: ['journal'] },
  jeAdd: { none: 'working lines of the entry form' },
  jeRm: { none: 'working lines of the entry form' },
  acctForm: { none: 'accounts carry no date' },
  acctDel: { none: 'accounts carry no date; one with activity is never deleted' },
  openLedger: { none: 'opens a view' },
  glCsv: { none: 'a download of a report' },
  glPrint: { none: 'printing' },
  repPick: { none: 'chooses a report' },
  repPreset: { none: 'chooses a period' },
  closeOver: { none: 'closes the dialog shown over another' },
  closingSettings: { none: 'opens Settings & Backup' },
  repGroup: { none: 'chooses a grouping' },
  repGroup2: { none: 'chooses a grouping' },
  repCsv: { none: 'a download of a report' },
  repPrint: { none: 'printing' },
  hvTab: { none: 'chooses which changes the Audit Trail lists' },
  hvToggle: { none: 'shows or hides an event\'s changes' },
  hvOpen: { none: 'opens a record the history names' },
  hvRetry: { none: 'reads the history again' },
  hvCsv: { none: 'a download of the history' },
  hvVerify: { none: 'reads the history only' },
  hvShowBad: { none: 'shows where the check of the history stopped' },
  hvShowAll: { none: 'shows every event again' },
  // Banking
  bankAccept: { change: (r) => acceptImport(statement(r.date)), do: 'imported', made: ['statements', 'bankLines', 'expenses'] },
  bankUndo: { change: (r) => undoStatement(r.stmt), do: 'undone', gone: ['statements', 'bankLines', 'expenses'] },
  // Checking has December records still open: January's reconciliation lists them, cleared or not.
  reconFinish: {
    change: (r) => finishRecon('1000', balancedWork('1000', r.end), '', NOW), do: 'reconciled', made: ['recons'],
  },
  reconAnyway: { change: (r) => finishRecon('2100', { end: r.end, ending: 10, ticks: [] }, 'Charge not booked yet', NOW), do: 'reconciled', made: ['recons', 'journal'] },
  reconUndo: { change: (r) => undoLastRecon(r.reconciled), do: 'undone', gone: ['recons'] },
  reconBegin: { none: 'opens the reconciliation' },
  reconLater: { none: 'working state of the reconciliation' },
  reconSave: { none: 'keeps the unfinished work, which is not a record of the books' },
  reconDrop: { none: 'leaves the reconciliation' },
  reconPayCard: { none: 'opens the transfer form, whose save is quickJE' },
  reconPrint: { none: 'printing' },
  reconCsv: { none: 'a download of a report' },
  bankCard: { none: 'marks an account a card; accounts carry no date' },
  bankColumns: { none: 'the columns of the statement under review' },
  bankInvert: { none: 'the signs of the statement under review' },
  bankMatch: { none: 'matches the statement under review; bankAccept writes it' },
  bankTransfer: { none: "a line's plan under review; bankAccept writes it" },
  bankSplit: { none: "a line's plan under review; bankAccept writes it" },
  bankCancel: { none: 'leaves the statement under review' },
  bankRules: { none: 'bank rules carry no date' },
  bankRuleFrom: { none: 'bank rules carry no date' },
  bankRuleMove: { none: 'bank rules carry no date' },
  bankRuleDel: { none: 'bank rules carry no date' },
  // Import
  impRun: { change: (r) => billsFile(r.date, 'later.csv'), do: 'imported', made: ['imports', 'bills'] },
  impUndo: { change: (r) => undoImport(r.batch), do: 'undone', ch: ['imports.undone'], gone: ['bills'] },
  impStep: { none: 'chooses the import step' },
  impClear: { none: 'drops the file loaded' },
  impCheck: { none: 'reads the figures only' },
  // Settings, backups, support and the shell
  backup: { none: 'a download of the books' },
  backupNow: { none: 'a backup on the host' },
  backupPick: { none: 'the backup folder on the host' },
  backupSet: { none: 'the backup folder on the host' },
  backupTyped: { none: 'the backup folder on the host' },
  backupOff: { none: 'the backup folder on the host' },
  restoreBackup: { none: 'opens the file chooser; a restore replaces the books whole, as its own event' },
  logoDel: { none: 'company details carry no date' },
  helpJump: { none: 'scrolls the guide' },
  helpPrint: { none: 'printing' },
  hideNudge: { none: 'a dismissed notice is working state' },
  supportCopy: { none: 'support info' },
  supportEmail: { none: 'support info' },
  supportSite: { none: 'opens a web page' },
  openFolder: { none: 'opens a folder on the host' },
  unreadableOk: { none: 'hides a notice' },
  heldDownload: { none: 'a download of the books held back' },
  go: { none: 'opens a view' },
  showMore: { none: 'shows more rows' },
  closeModal: { none: 'closes a dialog' },
};

test('every action of the page has a row, and every row an action', () => {
  const actions = Object.keys(A);
  assert.ok(actions.length > 100, `the features registered their actions (${actions.length})`);
  assert.deepEqual(actions.filter((k) => !(k in ROWS)), [], 'actions without a row');
  assert.deepEqual(Object.keys(ROWS).filter((k) => !(k in A)), [], 'rows of actions that no longer exist');
  for (const [k, row] of Object.entries(ROWS)) {
    assert.equal(['none', 'change', 'moves'].filter((w) => w in row).length, 1, `${k}: one kind of row`);
  }
});

const changes = Object.entries(ROWS).filter(([, row]) => row.change);

for (const [name, row] of changes) {
  test(`${name} dated in the closed period is refused and leaves the books exactly as they were`, { todo: row.todo?.closed }, () => {
    const r = books(true);
    const before = JSON.stringify(db);
    const err = act(() => row.change(r));
    assert.ok(err instanceof ClosedError, `refused (${err?.message ?? 'it went through'})`);
    assert.equal(JSON.stringify(db), before, 'books unchanged');
    assert.equal(eventsWaiting(), 0, 'no event');
  });

  test(`${name} dated after the closing date goes through as one event naming what it changed`, { todo: row.todo?.open }, () => {
    const r = books(false);
    const err = act(() => row.change(r));
    assert.equal(err, null, `went through (${err?.message})`);
    const events = takeEvents().trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
    assert.equal(events.length, 1, 'one event');
    const [ev] = events;
    assert.equal(ev.do, row.do);
    assert.equal(ev.closed, CLOSED);
    for (const k of row.made || []) assert.ok(ev.recs.some(([list]) => list === k), `${k} created`);
    for (const k of row.gone || []) assert.ok(ev.ch.some((c) => c.k === k && c.gone), `${k} removed`);
    for (const kf of row.ch || []) assert.ok(ev.ch.some((c) => `${c.k}.${c.f}` === kf), `${kf} changed`);
  });
}

test('a recurring run is never refused: what falls due in the closed period is dated on the first open day', () => {
  for (const [name, row] of Object.entries(ROWS).filter(([, x]) => x.moves)) {
    books(true);
    const had = db.invoices.length;
    const moved = [];
    assert.equal(act(() => row.moves(moved)), null, name);
    assert.deepEqual(db.invoices.slice(had).map((i) => i.date), row.dated, name);
    assert.deepEqual(moved.map((m) => m.due), row.due, name);
    assert.ok(eventsWaiting() > 0, `${name}: its invoices are in the history`);
  }
});
