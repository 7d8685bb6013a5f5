// Running totals of the journal by date, so that the balances of any period cost a few binary
// searches instead of a pass over every entry. A large book (100,000 entries) is read by the
// dashboard and the reports many times per draw; a pass costs milliseconds, this costs microseconds.
//
// Amounts are kept in whole cents (every posted line is rounded to the cent), which keeps the
// running totals exact however long the books run. The index follows the journal by itself:
// entries appended to the same array are added as they come; any other change (an entry removed,
// the array replaced, the books reloaded) rebuilds it on the next read. The journal is only ever
// appended to or replaced as a whole (`post`, `unpost`), and posted entries are never edited in
// place, which is what makes that check sufficient.

// Per-day sums: date → { entries: how many, accts: Map(account id → [cents, line count]) }.
let days = new Map();
let seen = null; // the journal array the index was built from
let seenLen = 0;
let seenLast = null; // its last entry then, so a same-length replacement is noticed
// Lazily derived from `days`: sorted dates and, per account, prefix sums over them.
let prefix = null;

const cents = (x) => Math.round((Number(x) || 0) * 100);

// Adds the entry's lines to its day (sign 1), or takes them out again (sign -1).
function addEntry(e, sign = 1) {
  const date = String(e.date ?? '');
  let day = days.get(date);
  if (!day) days.set(date, (day = { entries: 0, accts: new Map() }));
  day.entries += sign;
  for (const l of e.lines) {
    const v = sign * (cents(l.d) - cents(l.c));
    const cur = day.accts.get(l.a);
    if (!cur) day.accts.set(l.a, [v, sign]);
    else if ((cur[1] += sign)) cur[0] += v;
    else day.accts.delete(l.a);
  }
  if (!day.entries) days.delete(date);
}

/** Brings the running totals up to date with `journal` (done by every read; ahead of one, it
 *  takes the work off the read). */
export function follow(journal) {
  const grown = journal === seen && journal.length >= seenLen &&
    (seenLen === 0 || journal[seenLen - 1] === seenLast);
  if (grown && journal.length === seenLen) return;
  if (!grown) { days = new Map(); seenLen = 0; }
  for (let i = seenLen; i < journal.length; i++) addEntry(journal[i]);
  seen = journal;
  seenLen = journal.length;
  seenLast = journal[seenLen - 1] ?? null;
  prefix = null;
}

/** Tells the index that `journal` is `old` with the entries `gone` taken out: when it was
 *  following `old`, their lines are taken out of the totals rather than building them again. */
export function removed(old, journal, gone) {
  if (old !== seen || old.length !== seenLen || old[seenLen - 1] !== seenLast) return;
  for (const e of gone) addEntry(e, -1);
  seen = journal;
  seenLen = journal.length;
  seenLast = journal[seenLen - 1] ?? null;
  prefix = null;
}

// Sorted dates and, per account, cumulative cents and line counts: sums[a][i] covers dates[0..i-1].
function buildPrefix() {
  const dates = [...days.keys()].sort();
  const sums = new Map();
  dates.forEach((date, i) => {
    for (const [a, [v, n]] of days.get(date).accts) {
      let s = sums.get(a);
      if (!s) sums.set(a, (s = { cents: new Float64Array(dates.length + 1), n: new Int32Array(dates.length + 1) }));
      s.cents[i + 1] += v;
      s.n[i + 1] += n;
    }
  });
  for (const s of sums.values()) {
    for (let i = 1; i <= dates.length; i++) { s.cents[i] += s.cents[i - 1]; s.n[i] += s.n[i - 1]; }
  }
  return { dates, sums };
}

// Number of dates in the sorted list that come before `d` (strictly) or, with `orEqual`, up to it.
function countBefore(dates, d, orEqual) {
  let lo = 0;
  let hi = dates.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (dates[mid] < d || (orEqual && dates[mid] === d)) lo = mid + 1; else hi = mid;
  }
  return lo;
}

/** The earliest date of any entry of `journal`, or '' when no entry has one. */
export function firstDate(journal) {
  follow(journal);
  if (!prefix) prefix = buildPrefix();
  return prefix.dates.find((d) => d) ?? '';
}

/** Map of account id → debits minus credits of `journal`'s entries dated from..to (inclusive;
 *  an empty bound is open). Only accounts with a line in the range appear. */
export function rangeBalances(journal, from, to) {
  follow(journal);
  if (!prefix) prefix = buildPrefix();
  const { dates, sums } = prefix;
  const lo = from ? countBefore(dates, from, false) : 0;
  const hi = to ? countBefore(dates, to, true) : dates.length;
  const bal = {};
  if (hi <= lo) return bal;
  for (const [a, s] of sums) {
    if (s.n[hi] - s.n[lo] > 0) bal[a] = (s.cents[hi] - s.cents[lo]) / 100;
  }
  return bal;
}
