// Money moved between two of the owner's accounts shows in both statements, once out and once in.
// Either the other side is a line of another account in the same file, and the two lines make one
// transfer; or it is already a row of another register that this account's side is missing from.
import { aLabel } from '../core/books.js';
import { registerAccounts, unclearedRows } from './register.js';
import { cleanPayee } from './payee.js';
import { byDate, centsOf, dayNo, dayWords, decide, dollars, eachNear, push } from './match-common.js';
import { rowToken } from './rows.js';

// The two sides of a transfer are dated at most this many days apart.
const SPAN = 3;
const SAYS_TRANSFER = /\b(?:transfer|xfer|trnsfr|autopay|payment|pymt|epay)\b/;

const saysTransfer = (line) => SAYS_TRANSFER.test(cleanPayee(`${line.payee} ${line.memo}`));

/** The lines of the other accounts of the file ({ acct, lines } each, linked to accounts of the
 *  books), by cents in date order. */
export function otherLines(others, acctId) {
  const by = new Map();
  for (const o of others || []) {
    if (!o.acct || o.acct === acctId) continue;
    (o.lines || []).forEach((line, index) => push(by, centsOf(line.amount), { acct: o.acct, index, line, date: line.date }));
  }
  return byDate(by);
}

/** The uncleared rows of every other register, by cents in date order: { acct, row, date }. */
export function otherRows(acctId) {
  const by = new Map();
  for (const a of registerAccounts()) {
    if (a.id === acctId) continue;
    for (const row of unclearedRows(a.id)) push(by, row.cents, { acct: a.id, row, date: row.date });
  }
  return byDate(by);
}

/** The other side of a transfer: a line of the opposite amount in another account of the file
 *  within three days (a transfer, pairing the two), else an uncleared row of the opposite amount in
 *  another register whose entry leaves this account out (a suggestion). Words such as "transfer"
 *  or "payment" on either side make a candidate better, but are not needed. */
export function transferMatch(line, ctx, taken) {
  const cents = centsOf(line.amount);
  if (!cents) return null;
  const day = dayNo(line.date);
  const says = saysTransfer(line) ? 1 : 0;
  const way = (c) => (c > 0 ? 'into' : 'out of');
  const cands = [];
  eachNear(ctx.otherLines().get(-cents), day, SPAN, (o, gap) => {
    const token = `line:${o.acct}|${o.index}`;
    if (taken.has(token)) return;
    cands.push({
      score: SPAN - gap + says + (saysTransfer(o.line) ? 1 : 0),
      like: `${o.acct}|${o.date}|${cleanPayee(o.line.payee)}`,
      result: {
        status: 'transfer',
        sure: true,
        reason: `Opposite of ${dollars(cents)} ${way(-cents)} ${aLabel(o.acct)} on ${dayWords(o.date, ctx.today)}`,
        plan: { kind: 'transfer', acct: o.acct, pair: { acct: o.acct, index: o.index } },
        uses: [token],
      },
    });
  });
  if (cands.length) return decide(cands);
  eachNear(ctx.otherRows().get(-cents), day, SPAN, (o, gap) => {
    const token = rowToken(o.acct, o.row);
    if (taken.has(token) || o.row.entry.lines.some((l) => l.a === ctx.acct)) return;
    const f = ctx.facts(o.row);
    cands.push({
      score: SPAN - gap + says,
      like: `${o.acct}|${o.date}|${f.words.join(' ')}`,
      result: {
        status: 'suggested',
        sure: false,
        reason: `Opposite of ${dollars(cents)} ${way(-cents)} ${aLabel(o.acct)} on ${dayWords(o.date, ctx.today)}, recorded there as ${f.what}`,
        plan: { kind: 'transfer', acct: o.acct, pair: null, other: o.row.key },
        uses: [token],
      },
    });
  });
  return decide(cands);
}
