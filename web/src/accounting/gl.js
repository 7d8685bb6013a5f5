// The general ledger: every journal line of a period, account by account, with an opening
// balance, a running balance after each line and a closing balance; and its CSV export.
// Pure logic over `db`; the screen is in gl-view.js.
import { acct, addDays, db, r2, sortedAccts, today } from '../core/books.js';
import { balances, nat } from '../core/ledger.js';
import { toCsv } from '../core/csv.js';

/** The ledger's filter, kept while the page is open and never saved: account id ('' for all),
 *  first and last day of the period ('' for no bound). */
export const gl = { a: '', from: '', to: '' };

/** 1 January of the current year. */
export const yearStart = () => `${today().slice(0, 4)}-01-01`;

/** An empty start puts the period back to this year so far; an empty end alone stays open. */
export function settlePeriod() {
  if (!gl.from) Object.assign(gl, { from: yearStart(), to: today() });
}

const byDate = (x, y) => (x.date < y.date ? -1 : x.date > y.date ? 1 : 0);

/** The sections for the current filter: [{a: account, open, rows: [{date, ref, memo, d, c, run}], end}],
 *  balances natural. One pass over the period's entries hands each line to its account's section. */
export function ledgerData() {
  const { from, to } = gl;
  const before = from ? balances('', addDays(from, -1)) : {};
  const chosen = gl.a ? [acct(gl.a)].filter(Boolean) : sortedAccts();
  const secs = chosen.map((a) => {
    const open = nat(a, before[a.id]);
    return { a, open, rows: [], end: open };
  });
  const byId = new Map(secs.map((s) => [s.a.id, s]));
  // Array sort is stable, so entries of one date keep the order they were posted in.
  const entries = db.journal.filter((e) => (!from || e.date >= from) && (!to || e.date <= to)).sort(byDate);
  for (const e of entries) {
    for (const l of e.lines) {
      const s = byId.get(l.a);
      if (!s) continue;
      const d = Number(l.d) || 0;
      const c = Number(l.c) || 0;
      s.end = r2(s.end + nat(s.a, d - c));
      s.rows.push({ date: e.date, ref: e.ref || '', memo: e.memo || '', d, c, run: s.end });
    }
  }
  return secs.filter((s) => s.rows.length || gl.a || Math.abs(s.open) > 0.004);
}

const acctName = (a) => `${a.num} ${a.name}`;
const amountCell = (x) => (r2(x) ? x : '');

/** The CSV text of the sections: an opening-balance row per account, then its lines. */
export function ledgerCsv(secs) {
  const rows = [['Account', 'Date', 'Ref', 'Description', 'Debit', 'Credit', 'Balance']];
  for (const s of secs) {
    const name = acctName(s.a);
    rows.push([name, '', '', 'Opening balance', '', '', s.open]);
    for (const r of s.rows) rows.push([name, r.date, r.ref, r.memo, amountCell(r.d), amountCell(r.c), r.run]);
  }
  return toCsv(rows);
}
