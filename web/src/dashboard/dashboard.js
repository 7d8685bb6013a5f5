// What the dashboard shows, worked out from the books as of a given day: the key figures, the
// accounting equation, six months of income against expenses, unpaid invoices, low stock,
// upcoming renewals and when its two prompts appear. Reads `db` only; no DOM, so Node tests
// import it. The markup lives in dashboard-view.js.
import { addDays, addMonths, db, r2, sum, today } from '../core/books.js';
import { balances, nat, netIncome, typeTotal } from '../core/ledger.js';
import { invStatus, invTotals } from '../sales/invoices.js';
import { isLow } from '../purchases/items.js';

/** Tallest bar of the chart, in pixels. */
export const BAR_MAX = 120;
/** How many unpaid invoices and renewals the cards list at most. */
export const UNPAID_SHOWN = 6;
export const RENEWALS_SHOWN = 8;
/** Renewals this many days ahead (and every past one) are listed. */
export const RENEW_AHEAD = 60;

const UNPAID = new Set(['Open', 'Overdue', 'Partial']);
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const longDate = new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });

const monthStart = (on) => `${on.slice(0, 8)}01`;

/** The day written out, e.g. "Monday, March 3, 2025". */
export function longDay(on = today()) {
  const [y, m, d] = on.split('-').map(Number);
  return longDate.format(new Date(y, m - 1, d));
}

/** The four key figures and the equation, from entries dated up to and including `on`.
 *  Entries dated later (a post-dated payment, next month's rent) are left out. */
export function standing(on = today()) {
  const bal = balances('', on);
  const cash = sum(db.accounts.filter((a) => a.cash), (a) => nat(a, bal[a.id]));
  const arAcct = db.accounts.find((a) => a.id === db.sys.ar);
  const assets = typeTotal(bal, 'asset');
  const liabilities = typeTotal(bal, 'liability');
  // Income and expense accounts are never closed into equity, so all earnings to date belong here.
  const equity = r2(typeTotal(bal, 'equity') + netIncome('', on));
  return {
    cash,
    ar: arAcct ? nat(arAcct, bal[arAcct.id]) : 0,
    monthIncome: typeTotal(balances(monthStart(on), on), 'income'),
    year: on.slice(0, 4),
    yearNet: netIncome(`${on.slice(0, 4)}-01-01`, on),
    assets,
    liabilities,
    equity,
    balanced: Math.abs(assets - liabilities - equity) < 0.01,
  };
}

/** Pixel height of a bar for figure v on scale mx: nearest whole pixel, halves up, at least 1. */
export const barHeight = (v, mx) => Math.max(1, Math.floor((v / mx) * BAR_MAX + 0.5));

/** The six calendar months ending with the one holding `on`, oldest first, each with its label,
 *  income, expenses (cost of sales included) and bar heights. The current month runs to its
 *  last day, so entries dated later this month count. */
export function chartMonths(on = today()) {
  const months = [];
  for (let i = 5; i >= 0; i--) {
    const s = addMonths(monthStart(on), -i);
    const bal = balances(s, addDays(addMonths(s, 1), -1));
    months.push({
      label: MONTHS[Number(s.slice(5, 7)) - 1],
      inc: typeTotal(bal, 'income'),
      exp: r2(typeTotal(bal, 'cogs') + typeTotal(bal, 'expense')),
    });
  }
  const mx = Math.max(1, ...months.flatMap((m) => [m.inc, m.exp]));
  return months.map((m) => ({ ...m, hInc: barHeight(m.inc, mx), hExp: barHeight(m.exp, mx) }));
}

/** Invoices still owing money as of `on`, earliest due date first, at most six:
 *  { inv, status, due } with due the amount still owed. */
export function unpaidInvoices(on = today()) {
  const rows = [];
  for (const inv of db.invoices) {
    const status = invStatus(inv, on);
    if (UNPAID.has(status)) rows.push({ inv, status });
  }
  rows.sort((a, b) => {
    const x = String(a.inv.due ?? ''), y = String(b.inv.due ?? '');
    return x < y ? -1 : x > y ? 1 : 0;
  });
  return rows.slice(0, UNPAID_SHOWN).map((r) => ({ ...r, due: invTotals(r.inv).due }));
}

/** Tracked items at or below their reorder level, in stored order. */
export const lowStock = () => db.items.filter(isLow);

/** Customer records renewing on or before `on` + 60 days (past dates too), soonest first, at
 *  most eight: { client, site, date, past } with past true when the date is before `on`. */
export function renewals(on = today()) {
  const until = addDays(on, RENEW_AHEAD);
  const rows = [];
  for (const client of db.clients) {
    for (const site of client.sites || []) {
      const date = String(site.domainRenew ?? '');
      if (date && date <= until) rows.push({ client, site, date, past: date < on });
    }
  }
  rows.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return rows.slice(0, RENEWALS_SHOWN);
}

/** The words after the bold count of the recurring prompt. */
export const recurringWords = (n) =>
  ` recurring invoice${n === 1 ? ' is' : 's are'} due to be generated.`;

/** Whether to suggest a backup folder: only under the host, once its state is known and names no
 *  folder, while the owner has not dismissed it, and only when there is a settings view to send
 *  the owner to. */
export const backupPromptShows = (server, state, hasSettings) =>
  !!(server && state && !state.backup?.folder && !db.hideBackupNudge && hasSettings);
