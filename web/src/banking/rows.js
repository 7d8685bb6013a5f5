// Statement lines against what the account's register already holds and no statement has cleared:
// one row of the same amount, or a processor's batch deposit of several days' card sales less its
// fee.
import { unclearedRows } from './register.js';
import { checkNumber, likeness, mentions } from './payee.js';
import {
  andList, byDate, centsOf, dayNo, dayWords, decide, dollars, eachNear, isoOfDay, push,
} from './match-common.js';

// A row dated this close to the line is likely the same money; up to WIDE days, possibly.
const CLOSE_DAYS = 4;
const WIDE_DAYS = 14;
// A batch is paid out on the day of the sales or up to this many days later, covering up to
// BATCH_SPAN days of sales (a weekend's).
const BATCH_LAG = 3;
const BATCH_SPAN = 3;

/** The account's uncleared rows for one matching run: by cents in date order, and the money-in
 *  rows by date. */
export function openRows(acctId) {
  const byCents = new Map();
  const inByDate = new Map();
  for (const r of unclearedRows(acctId)) {
    push(byCents, r.cents, r);
    if (r.cents > 0) push(inByDate, r.date, r);
  }
  return { byCents: byDate(byCents), inByDate };
}

/** What a row taken by a line is known by among the things a statement's lines take. */
export const rowToken = (acctId, row) => `row:${acctId}|${row.key}`;

/** The uncleared row of the account with the line's amount dated nearest it, with a matching check
 *  number, a like payee and a document number the line names as further evidence. */
export function rowMatch(line, ctx, taken) {
  const day = dayNo(line.date);
  const check = checkNumber(line);
  const text = `${line.payee} ${line.memo}`;
  const words = ctx.lineWords(line);
  const cands = [];
  eachNear(ctx.rows().byCents.get(centsOf(line.amount)), day, WIDE_DAYS, (row, gap) => {
    const token = rowToken(ctx.acct, row);
    if (taken.has(token)) return;
    const f = ctx.facts(row);
    const byCheck = !!check && f.ref === check;
    const byDoc = !!f.doc && mentions(text, f.doc);
    const sure = gap <= CLOSE_DAYS || byCheck || byDoc;
    const reason = `Same amount${byCheck ? ` and check number ${check}` : ''} as ${f.what} on ${dayWords(row.date, ctx.today)}`
      + (byDoc ? `; the statement names ${f.doc}` : '');
    cands.push({
      score: WIDE_DAYS - gap + (byCheck ? 20 : 0) + (byDoc ? 10 : 0) + Math.round(likeness(words, f.words) * 5),
      like: `${row.date}|${f.words.join(' ')}|${f.ref}|${f.doc}`,
      result: {
        status: sure ? 'matched' : 'suggested', sure, reason, plan: { kind: 'clear', keys: [row.key], fee: 0 }, uses: [token],
      },
    });
  });
  return decide(cands);
}

/** A deposit that is the sum of two or more uncleared deposits of one day, or of two or three days
 *  in a row, dated up to three days before it, less a fee of no more than `ctx.tolerance` of the
 *  sum. Card sales are tried on their own first, since a processor pays out only those. The
 *  smallest fee wins. */
export function batchMatch(line, ctx, taken) {
  const cents = centsOf(line.amount);
  const day = dayNo(line.date);
  if (cents <= 0 || Number.isNaN(day)) return null;
  const days = [];
  for (let k = BATCH_LAG; k >= 0; k--) {
    days.push((ctx.rows().inByDate.get(isoOfDay(day - k)) || []).filter((r) => !taken.has(rowToken(ctx.acct, r))));
  }
  for (const cardsOnly of [true, false]) {
    const cands = [];
    const seen = new Set();
    for (let a = 0; a < days.length; a++) {
      for (let b = a; b < Math.min(days.length, a + BATCH_SPAN); b++) {
        const rows = days.slice(a, b + 1).flat().filter((r) => !cardsOnly || ctx.facts(r).card);
        const keys = rows.map((r) => r.key);
        if (rows.length < 2 || seen.has(keys.join('\n'))) continue;
        seen.add(keys.join('\n'));
        const total = rows.reduce((s, r) => s + r.cents, 0);
        const fee = total - cents;
        if (fee < 0 || fee > ctx.tolerance * total) continue;
        cands.push({ score: -fee, like: '', result: batchResult(rows, total, fee, cardsOnly, ctx) });
      }
    }
    if (cands.length) return decide(cands);
  }
  return null;
}

function batchResult(rows, total, fee, cards, ctx) {
  const dates = [...new Set(rows.map((r) => r.date))].map((d) => dayWords(d, ctx.today));
  const when = dates.length > 2 ? `${dates[0]} to ${dates[dates.length - 1]}` : andList(dates);
  const less = fee ? ` less ${dollars(fee)} in fees (${((fee / total) * 100).toFixed(1)}%)` : '';
  return {
    status: 'matched',
    sure: true,
    reason: `${rows.length} ${cards ? 'card sales' : 'deposits'} of ${when} (${dollars(total)})${less}`,
    plan: { kind: 'clear', keys: rows.map((r) => r.key), fee },
    uses: rows.map((r) => rowToken(ctx.acct, r)),
  };
}
