// Small pieces every matching step shares: amounts in whole cents, distances in days, lists kept
// by date, how dates, sums and lists read in a reason, and the choice between candidates, where
// equally good ones make a tie for the owner to decide.
import { money } from '../core/books.js';

/** Whole cents of a dollar amount; every comparison of amounts is made in these. */
export const centsOf = (x) => Math.round((Number(x) || 0) * 100);

/** The day number of a yyyy-mm-dd date (days since 1970-01-01); NaN for text that is no date,
 *  so such a date is never near anything. */
export function dayNo(iso) {
  const s = String(iso ?? '');
  return Date.UTC(Number(s.slice(0, 4)), Number(s.slice(5, 7)) - 1, Number(s.slice(8, 10))) / 864e5;
}

/** The yyyy-mm-dd date of a day number. */
export const isoOfDay = (n) => new Date(n * 864e5).toISOString().slice(0, 10);

/** Adds v to the list kept under key k in the map m. */
export function push(m, k, v) {
  const list = m.get(k);
  if (list) list.push(v);
  else m.set(k, [v]);
}

/** Calls fn(item) for the items of a list in date order (each has `date`) dated within `span`
 *  days of the day number `day`; the start is found by halving, so a long list costs little. */
export function eachNear(list, day, span, fn) {
  if (!list || Number.isNaN(day)) return;
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (dayNo(list[mid].date) < day - span) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < list.length; i++) {
    const d = dayNo(list[i].date);
    if (d > day + span) break;
    if (d >= day - span) fn(list[i], Math.abs(d - day));
  }
}

/** Sorts each list of the map by date, for `eachNear`. */
export function byDate(m) {
  for (const list of m.values()) list.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return m;
}

/** "3/14", or "3/14/23" when the year is not the year of `today` (yyyy-mm-dd). */
export function dayWords(iso, today) {
  const s = String(iso ?? '');
  if (s.length !== 10) return s;
  const md = `${Number(s.slice(5, 7))}/${Number(s.slice(8, 10))}`;
  return s.slice(0, 4) === String(today ?? '').slice(0, 4) ? md : `${md}/${s.slice(2, 4)}`;
}

/** An amount in cents as the owner reads it, without its sign: "$412.50". */
export const dollars = (cents) => money(Math.abs(cents) / 100);

/** "a", "a and b", "a, b and c". */
export function andList(words) {
  if (words.length < 2) return words[0] ?? '';
  return `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`;
}

/** The outcome of one step among its candidates ({ score, like, result }): the result of the best,
 *  or null when there are none. Candidates with the best score make a tie unless they are alike
 *  (the same non-empty `like`, say two identical rows), when the first of them stands for all.
 *  A tie is a suggestion, holding the first candidate's plan and the others as alternatives.
 *  A result is { status, reason, plan, sure (good enough to stop looking), uses (what it takes,
 *  so later lines of the statement leave it alone) }. */
export function decide(cands) {
  if (!cands.length) return null;
  let top = -Infinity;
  for (const c of cands) if (c.score > top) top = c.score;
  const tied = [];
  for (const c of cands) {
    if (c.score === top && !tied.some((t) => t.like && t.like === c.like)) tied.push(c);
  }
  const [first, ...others] = tied;
  if (!others.length) return first.result;
  const more = others.length === 1 ? 'another fits as well' : `${others.length} others fit as well`;
  return {
    ...first.result,
    status: 'suggested',
    reason: `${first.result.reason}; ${more}`,
    alternatives: others.map(({ result: r }) => ({ status: r.status, reason: r.reason, plan: r.plan })),
  };
}
