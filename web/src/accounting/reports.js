// The ten reports, built afresh from the books each time they are asked for: the journal-based
// statements (income statement, balance sheet, cash flow, trial balance, expenses by category and
// by month) and the document-based ones (sales, expenses by vendor, both agings, sales tax,
// inventory). Pure over `rp` and `db`, no DOM; the screen is in reports-view.js.
import {
  ITEM_TYPES, acct, addDays, addMonths, byName, cName, daysBetween, db, fmtDate, item, money, r2, sortedAccts, sortedBy, sum,
  today,
} from '../core/books.js';
import { balances, nat, netIncome, startOfBooks, typeTotal } from '../core/ledger.js';
import { invTotals } from '../sales/invoices.js';
import { applications, creditTotals } from '../sales/credits.js';
import { taxN } from '../sales/taxrates.js';
import { AP, billTotal } from '../purchases/bills.js';
import { AGE_BUCKETS, ageBucket } from '../core/aging.js';
import { toCsv } from '../core/csv.js';

/** What the Reports view shows; lives as long as the page and is never saved. */
export const rp = { k: 'pl', from: '', to: '', g: 'customer', g2: 'category' };

/** The reports in chip order, with the dates each reads: a period, an as-of date, or none. */
export const REPORTS = [
  { k: 'pl', chip: 'Income Statement (P&L)', dates: 'period' },
  { k: 'bs', chip: 'Balance Sheet', dates: 'asof' },
  { k: 'cf', chip: 'Cash Flow', dates: 'period' },
  { k: 'tb', chip: 'Trial Balance', dates: 'asof' },
  { k: 'sales', chip: 'Sales', dates: 'period' },
  { k: 'exp', chip: 'Expenses', dates: 'period' },
  { k: 'ar', chip: 'A/R Aging', dates: 'asof' },
  { k: 'ap', chip: 'A/P Aging', dates: 'asof' },
  { k: 'grt', chip: 'Sales Tax', dates: 'period' },
  { k: 'inv', chip: 'Inventory Valuation', dates: 'none' },
];

/** The period presets in chip order. */
export const PRESETS = [
  ['month', 'This month'], ['quarter', 'This quarter'], ['year', 'This year'], ['last', 'Last year'], ['all', 'All time'],
];

// An empty end date means today for the as-of reports and no upper bound for the period reports
// (so the month-by-month expenses run through the current month and cash flow's end is every entry).
const asOf = () => rp.to || today();
const inPeriod = (d) => (!rp.from || d >= rp.from) && (!rp.to || d <= rp.to);

/** Sets rp.from and rp.to from a preset key; an unknown key means all time. */
export function preset(p) {
  const t = today();
  const y = Number(t.slice(0, 4));
  const m = Number(t.slice(5, 7));
  rp.to = t;
  if (p === 'month') rp.from = t.slice(0, 8) + '01';
  else if (p === 'quarter') rp.from = `${y}-${String(m - ((m - 1) % 3)).padStart(2, '0')}-01`;
  else if (p === 'year') rp.from = `${y}-01-01`;
  else if (p === 'last') { rp.from = `${y - 1}-01-01`; rp.to = `${y - 1}-12-31`; }
  else rp.from = startOfBooks(t);
}

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];
/** "January 2025" for a yyyy-mm key. */
const monthLabel = (ym) => `${MONTHS[Number(ym.slice(5, 7)) - 1]} ${ym.slice(0, 4)}`;

/** The yyyy-mm keys from month a through month b. */
function monthKeys(a, b) {
  const out = [];
  let y = Number(a.slice(0, 4));
  let m = Number(a.slice(5, 7));
  for (let k = a.slice(0, 7); k <= b.slice(0, 7); k = `${y}-${String(m).padStart(2, '0')}`) {
    out.push(k);
    if (++m > 12) { m = 1; y++; }
  }
  return out;
}

/** fn with its results kept per argument, for look-ups repeated over thousands of documents. */
function memo(fn) {
  const seen = new Map();
  return (k) => {
    if (!seen.has(k)) seen.set(k, fn(k));
    return seen.get(k);
  };
}

const row = (c, cls = '') => ({ c, cls });
const line = (a) => `${a.num} · ${a.name}`;
// Character-code order (capitals before small letters), not the locale's.
const byCode = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

/** Adds one section's rows (heading, accounts above half a cent, total) and gives its total. */
function section(rows, accts, bal, type, label, totCls = 'tot') {
  rows.push(row([label], 'h'));
  const vals = [];
  for (const a of accts) {
    if (a.type !== type) continue;
    const v = nat(a, bal[a.id]);
    if (Math.abs(v) <= 0.004) continue;
    rows.push(row([line(a), v], 'ind'));
    vals.push(v);
  }
  const total = sum(vals, (v) => v);
  rows.push(row([`Total ${label}`, total], totCls));
  return total;
}

function incomeStatement() {
  const accts = sortedAccts();
  const bal = balances(rp.from, rp.to);
  const rows = [];
  const i = section(rows, accts, bal, 'income', 'Income');
  const c = section(rows, accts, bal, 'cogs', 'Cost of Goods Sold');
  rows.push(row(['Gross Profit', r2(i - c)], 'tot'));
  const e = section(rows, accts, bal, 'expense', 'Expenses');
  rows.push(row(['Net Income', r2(i - c - e)], 'grand'));
  return rows;
}

function balanceSheet() {
  const to = asOf();
  const y = to.slice(0, 4);
  const yStart = `${y}-01-01`;
  const accts = sortedAccts();
  const bal = balances('', to);
  const rows = [];
  const a = section(rows, accts, bal, 'asset', 'Assets', 'grand');
  const l = section(rows, accts, bal, 'liability', 'Liabilities');
  rows.push(row(["Owner's Equity"], 'h'));
  const eq = [];
  const prior = netIncome('', addDays(yStart, -1));
  for (const acc of accts) {
    if (acc.type !== 'equity') continue;
    const re = acc.id === db.sys.re;
    const v = re ? r2(nat(acc, bal[acc.id]) + prior) : nat(acc, bal[acc.id]);
    if (!re && Math.abs(v) <= 0.004) continue;
    rows.push(row([line(acc), v], 'ind'));
    eq.push(v);
  }
  const n = netIncome(yStart, to);
  rows.push(row([`Net Income (${y} to date)`, n], 'ind'));
  const q = r2(sum(eq, (v) => v) + n);
  rows.push(row(["Total Owner's Equity", q], 'tot'));
  rows.push(row(["Total Liabilities + Owner's Equity", r2(l + q)], 'grand'));
  const off = r2(a - l - q);
  rows.push(row([Math.abs(a - l - q) < 0.01 ? '✓ Assets = Liabilities + Owner’s Equity'
    : `⚠ Out of balance by ${money(off)}`], 'ok'));
  return rows;
}

/** The cash-flow group and label of a non-cash balance-sheet account whose cash effect is v. */
function flowOf(a, v) {
  const n = String(a.num ?? '').trim() === '' ? NaN : Number(a.num);
  if (/accumulated depreciation/i.test(a.name)) return ['op', 'Depreciation (added back)'];
  if (a.type === 'asset') {
    if (n >= 1500 && n < 2000) return ['inv', `${v < 0 ? 'Purchase of ' : 'Sale of '}${a.name}`];
    return ['op', `Change in ${a.name}`];
  }
  if (a.type === 'liability') {
    if (n >= 2500) return ['fin', `${v > 0 ? 'Borrowed: ' : 'Repaid: '}${a.name}`];
    return ['op', `Change in ${a.name}`];
  }
  return ['fin', a.id === db.sys.re ? 'Retained earnings adjustments' : a.name];
}

function cashFlow() {
  const accts = sortedAccts();
  const b = rp.from ? balances('', addDays(rp.from, -1)) : {};
  const e = balances('', rp.to);
  const groups = { op: [], inv: [], fin: [] };
  for (const a of accts) {
    if (a.cash || a.type === 'income' || a.type === 'cogs' || a.type === 'expense') continue;
    const change = r2((e[a.id] || 0) - (b[a.id] || 0));
    if (Math.abs(change) < 0.005) continue;
    const v = r2(-change);
    const [g, label] = flowOf(a, v);
    groups[g].push([label, v]);
  }
  const ni = netIncome(rp.from, rp.to);
  const rows = [row(['Operating activities'], 'h'), row(['Net income', ni], 'ind')];
  for (const [label, v] of groups.op) rows.push(row([label, v], 'ind'));
  const o = r2(ni + groups.op.reduce((t, [, v]) => t + v, 0));
  rows.push(row(['Net cash from operating activities', o], 'tot'));
  const net = (g, head, nothing, total) => {
    rows.push(row([head], 'h'));
    if (!groups[g].length) rows.push(row([nothing], 'ind'));
    for (const [label, v] of groups[g]) rows.push(row([label, v], 'ind'));
    const t = sum(groups[g], ([, v]) => v);
    rows.push(row([total, t], 'tot'));
    return t;
  };
  const inv = net('inv', 'Investing activities', 'No investing activity', 'Net cash from investing activities');
  const fin = net('fin', 'Financing activities', 'No financing activity', 'Net cash from financing activities');
  const change = r2(o + inv + fin);
  const cash = accts.filter((a) => a.cash);
  const begin = sum(cash, (a) => b[a.id] || 0);
  const end = sum(cash, (a) => e[a.id] || 0);
  const diff = r2(begin + change - end);
  rows.push(row(['Net change in cash', change], 'grand'), row(['Cash at beginning of period', begin], 'ind'),
    row(['Cash at end of period', end], 'ind'));
  rows.push(row([Math.abs(diff) < 0.01 ? '✓ Matches the change in your bank and cash accounts'
    : `⚠ Differs from your bank and cash accounts by ${money(diff)}`], 'ok'));
  return rows;
}

function trialBalance() {
  const bal = balances('', asOf());
  const rows = [];
  const dr = [];
  const cr = [];
  for (const a of sortedAccts()) {
    const n = r2(bal[a.id]);
    if (Math.abs(n) < 0.005) continue;
    rows.push(row([line(a), n > 0 ? n : '', n < 0 ? -n : '']));
    (n > 0 ? dr : cr).push(Math.abs(n));
  }
  rows.push(row(['Totals', sum(dr, (v) => v), sum(cr, (v) => v)], 'grand'));
  return rows;
}

/** Aging rows from [name, due date, amount] for each open document: one row per name, then totals. */
function agingRows(open, to) {
  const by = new Map();
  for (const [name, due, amt] of open) {
    if (!by.has(name)) by.set(name, AGE_BUCKETS.map(() => []));
    by.get(name)[ageBucket(daysBetween(due, to))].push(amt);
  }
  const totals = AGE_BUCKETS.map(() => []);
  const rows = [];
  for (const name of [...by.keys()].sort(byCode)) {
    const cells = by.get(name).map((amts, i) => {
      const v = sum(amts, (x) => x);
      totals[i].push(v);
      return v;
    });
    rows.push(row([name, ...cells, sum(cells, (v) => v)]));
  }
  const tot = totals.map((vs) => sum(vs, (v) => v));
  rows.push(row(['Total', ...tot, sum(tot, (v) => v)], 'grand'));
  return rows;
}

function receivables() {
  const to = asOf();
  const name = memo(cName);
  const open = [];
  for (const inv of db.invoices) {
    if (inv.void || inv.date > to) continue;
    const { due } = invTotals(inv);
    if (due > 0.004) open.push([name(inv.clientId), inv.due, due]);
  }
  // Credit a customer has not yet used stands against what they owe, as it does in receivables.
  const apps = applications();
  for (const m of db.credits || []) {
    if (m.void || m.date > to) continue;
    const { left } = creditTotals(m, apps);
    if (left > 0.004) open.push([name(m.clientId), to, -left]);
  }
  return agingRows(open, to);
}

function payables() {
  const to = asOf();
  const open = [];
  for (const b of db.bills || []) {
    if (b.void || b.date > to) continue;
    const due = r2(billTotal(b) - sum((b.payments || []).filter((p) => p.date <= to), (p) => p.amount));
    if (due > 0.004) open.push([b.vendor, b.due, due]);
  }
  const rows = agingRows(open, to);
  const ap = acct(AP());
  const p = ap ? nat(ap, balances('', to)[ap.id]) : 0;
  const grand = rows.at(-1).c.at(-1);
  if (Math.abs(p - grand) > 0.01) {
    rows.push(row([`Your ${ap ? ap.name : 'Accounts Payable'} account shows ${money(p)}. The difference comes ` +
      'from expenses or journal entries posted to it directly rather than as bills.']));
  }
  return rows;
}

/** Invoices that count as sales of the period: not void, not brought over, dated within it. */
const periodSales = () => db.invoices.filter((i) => !i.void && !i.opening && inPeriod(i.date));
/** x, or x taken from zero for a negative sign: a zero stays a plain zero, never a "-0.00". */
const signed = (sign, x) => (sign > 0 ? x : 0 - x);
/** Credit memos and returns that take sales of the period back: not void, dated within it. */
const periodCredits = () => (db.credits || []).filter((m) => !m.void && inPeriod(m.date));

/** Groups in the order first met: get(key, label) gives the group {label, n (count), qty, amts,
 *  taxes} of a key, making it (labelled with the key unless told otherwise) the first time. */
function grouper() {
  const groups = new Map();
  const get = (key, label) => {
    if (!groups.has(key)) groups.set(key, { label: label ?? key, n: 0, qty: 0, amts: [], taxes: [] });
    return groups.get(key);
  };
  return { groups, get };
}

function sales() {
  const g = rp.g;
  const { groups, get } = grouper();
  // Invoices count as they are (sign 1); credit memos and returns take their lines back (sign -1)
  // and are not counted as invoices.
  const docs = [[periodSales(), 1], [periodCredits(), -1]];
  if (g === 'item') {
    const itemName = memo((id) => item(id)?.name);
    for (const [list, sign] of docs) {
      for (const inv of list) {
        const rate = Number(inv.taxRate) || 0;
        for (const l of inv.lines || []) {
          const amt = r2(l.qty * l.price);
          const grp = get(itemName(l.itemId) ?? (l.desc || 'Custom line'));
          if (sign > 0) grp.n++;
          grp.qty += signed(sign, Number(l.qty) || 0);
          grp.amts.push(signed(sign, amt));
          grp.taxes.push(l.tax ? signed(sign, r2((amt * rate) / 100)) : 0);
        }
      }
    }
  } else {
    const name = memo(cName);
    for (const [list, sign] of docs) {
      for (const inv of list) {
        const t = invTotals(inv);
        const grp = g === 'month' ? get(inv.date.slice(0, 7), monthLabel(inv.date.slice(0, 7))) : get(name(inv.clientId));
        if (sign > 0) grp.n++;
        grp.amts.push(signed(sign, t.sub));
        grp.taxes.push(signed(sign, t.tax));
      }
    }
  }
  let list = [...groups.entries()].map(([key, x]) => ({
    key, label: x.label, n: x.n, qty: x.qty, sales: sum(x.amts, (v) => v), tax: sum(x.taxes, (v) => v),
  }));
  list = g === 'month' ? list.sort((a, b) => byCode(a.key, b.key)) : list.sort((a, b) => b.sales - a.sales);
  const rows = list.map((x) => row([x.label, g === 'item' ? String(r2(x.qty)) : String(x.n), x.sales, x.tax,
    r2(x.sales + x.tax)]));
  if (!rows.length) rows.push(row(['No sales in this period']));
  const s = sum(list, (x) => x.sales);
  const t = sum(list, (x) => x.tax);
  rows.push(row(['Total', '', s, t, r2(s + t)], 'grand'));
  return rows;
}

function expensesByCategory() {
  const accts = sortedAccts();
  const bal = balances(rp.from, rp.to);
  const rows = [];
  const c = section(rows, accts, bal, 'cogs', 'Cost of Goods Sold');
  const e = section(rows, accts, bal, 'expense', 'Expenses');
  rows.push(row(['Total spending', r2(c + e)], 'grand'));
  return rows;
}

function spendingByVendor() {
  const { groups, get } = grouper();
  const add = (name, amount) => {
    const grp = get(name || '(no vendor)');
    grp.n++;
    grp.amts.push(amount);
  };
  for (const e of db.expenses) if (inPeriod(e.date)) add(e.payee, e.amount);
  for (const b of db.bills || []) if (!b.void && !b.opening && inPeriod(b.date)) add(b.vendor, billTotal(b));
  const list = [...groups.values()].map((x) => ({ label: x.label, n: x.n, amt: sum(x.amts, (v) => v) }))
    .sort((a, b) => b.amt - a.amt);
  const rows = list.map((x) => row([x.label, String(x.n), x.amt]));
  if (!rows.length) rows.push(row(['No expenses or bills in this period']));
  rows.push(row(['Total', '', sum(list, (x) => x.amt)], 'grand'));
  return rows;
}

// Each month reads the journal over the part of it inside the period.
function spendingByMonth() {
  const rows = [];
  const cs = [];
  const es = [];
  for (const k of monthKeys(rp.from || startOfBooks(today()), asOf())) {
    const first = `${k}-01`;
    const last = addDays(addMonths(first, 1), -1);
    const bal = balances(rp.from > first ? rp.from : first, rp.to && rp.to < last ? rp.to : last);
    const c = typeTotal(bal, 'cogs');
    const e = typeTotal(bal, 'expense');
    cs.push(c);
    es.push(e);
    rows.push(row([monthLabel(k), c, e, r2(c + e)]));
  }
  const c = sum(cs, (v) => v);
  const e = sum(es, (v) => v);
  rows.push(row(['Total', c, e, r2(c + e)], 'grand'));
  return rows;
}

function salesTax() {
  const name = memo(cName);
  const credits = periodCredits();
  // A stable sort keeps same-day invoices in the order they were stored, credit memos after them.
  const list = [...periodSales(), ...credits].sort((a, b) => byCode(a.date, b.date));
  const memos = new Set(credits);
  const tots = list.map((doc) => {
    const t = invTotals(doc);
    const sign = memos.has(doc) ? -1 : 1;
    return { sub: signed(sign, t.sub), taxable: signed(sign, t.taxable), tax: signed(sign, t.tax) };
  });
  const rows = list.map((inv, i) => row([inv.num, fmtDate(inv.date), name(inv.clientId), tots[i].sub,
    tots[i].taxable, tots[i].tax]));
  rows.push(row(['Totals', '', '', sum(tots, (t) => t.sub), sum(tots, (t) => t.taxable), sum(tots, (t) => t.tax)], 'grand'));
  if (credits.length) {
    const refunded = sum(tots.filter((t, i) => memos.has(list[i])), (t) => -t.tax);
    rows.push(row(['Tax billed on invoices', '', '', '', '', r2(rows.at(-1).c[5] + refunded)], 'ind'),
      row(['Tax refunded on credit memos and returns', '', '', '', '', -refunded], 'ind'));
  }
  rows.push(row(['For informational purposes only. Verify tax figures with a CPA or tax professional before filing or paying.']));
  return rows;
}

function inventory() {
  const items = sortedBy(db.items, byName).filter((i) => i.track);
  const rows = items.map((i) => row([i.name, ITEM_TYPES[i.type] || '', String(i.qty), Number(i.cost) || 0,
    r2(i.qty * i.cost)]));
  rows.push(row(['Total', '', '', '', sum(items, (i) => i.qty * i.cost)], 'grand'));
  return rows;
}

const AGING = (who) => [who, ...AGE_BUCKETS, 'Total'];
const EXP_TITLES = { vendor: 'Spending by vendor', month: 'Spending by month' };

/** The report `rp` describes, as {title, sub, cols, rows}; reads only `rp` and `db`. */
export function buildReport() {
  const period = `${fmtDate(rp.from)} – ${fmtDate(rp.to)}`;
  const asOfLine = `As of ${fmtDate(asOf())}`;
  const two = ['', ''];
  switch (rp.k) {
    case 'pl':
      return { title: 'Income Statement (Profit & Loss)', sub: period, cols: two, rows: incomeStatement() };
    case 'bs':
      return { title: 'Balance Sheet', sub: asOfLine, cols: two, rows: balanceSheet() };
    case 'cf':
      return { title: 'Statement of Cash Flows', sub: `${period} · indirect method`, cols: two, rows: cashFlow() };
    case 'tb':
      return { title: 'Trial Balance', sub: asOfLine, cols: ['Account', 'Debit', 'Credit'], rows: trialBalance() };
    case 'sales': {
      const head = { customer: 'Customer', item: 'Item', month: 'Month' }[rp.g] || rp.g;
      return {
        title: `Sales by ${rp.g}`,
        sub: `${period} · by invoice date${rp.g === 'item' ? ' · tax worked out per line' : ''}`,
        cols: [head, rp.g === 'item' ? 'Quantity' : 'Invoices', 'Sales', 'Tax', 'Total'],
        rows: sales(),
      };
    }
    case 'exp': {
      const title = EXP_TITLES[rp.g2] || 'Expenses by category';
      if (rp.g2 === 'vendor') {
        return { title, sub: `${period} · expenses and bills entered`, cols: ['Vendor', 'Entries', 'Amount'],
          rows: spendingByVendor() };
      }
      if (rp.g2 === 'month') {
        return { title, sub: period, cols: ['Month', 'Cost of goods sold', 'Expenses', 'Total'], rows: spendingByMonth() };
      }
      return { title, sub: period, cols: two, rows: expensesByCategory() };
    }
    case 'ar':
      return { title: 'Accounts Receivable Aging', sub: asOfLine, cols: AGING('Customer'), rows: receivables() };
    case 'ap':
      return { title: 'Accounts Payable Aging', sub: asOfLine, cols: AGING('Vendor'), rows: payables() };
    case 'grt':
      return {
        title: `${taxN()} report`, sub: `${period} · by invoice date (accrual)`,
        cols: ['Invoice', 'Date', 'Customer', 'Sales', 'Taxable sales', 'Tax billed'], rows: salesTax(),
      };
    default:
      return {
        title: 'Inventory Valuation', sub: 'Current quantities at average cost',
        cols: ['Item', 'Type', 'On hand', 'Avg cost', 'Value'], rows: inventory(),
      };
  }
}

/** The download name of a report: its title with every run of other characters than letters and
 *  digits made one "-", in small letters, then ".csv". */
export const csvName = (rep) => `${rep.title.replace(/[^\p{L}\p{N}]+/gu, '-').toLowerCase()}.csv`;

/** The CSV text of a report: company, title, the line under it, an empty row, heads, then its rows. */
export const reportCsv = (rep) =>
  toCsv([[db.company?.name || ''], [rep.title], [rep.sub], [], rep.cols, ...rep.rows.map((r) => r.c)]);
