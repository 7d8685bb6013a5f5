// Running totals of the journal by date, so that the balances of any period cost a few binary
// searches instead of a pass over every entry. A large book (100,000 entries) is read by the
// dashboard and the reports many times per draw; a pass costs milliseconds, this costs microseconds.
//
// Amounts are kept in whole cents (every posted line is rounded to the cent), which keeps the
// running totals exact however long the books run. The index follows the journal by itself:
// entries appended to the same array are added as they come, and entries taken out by `unpost`
// are taken out (`removed`), so a change costs what the change costs; any other change (the array
// replaced, the books reloaded) rebuilds it on the next read. The journal is only ever appended
// to or replaced as a whole (`post`, `unpost`), and posted entries are never edited in place,
// which is what makes that check sufficient.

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

// Whether the index stands for `journal` up to seenLen: the array it was built from, its entries
// then still in place.
const follows = (journal) => journal === seen && journal.length >= seenLen &&
  (seenLen === 0 || journal[seenLen - 1] === seenLast);

// Marks the index as standing for the whole of `journal`.
function see(journal) {
  seen = journal;
  seenLen = journal.length;
  seenLast = journal[seenLen - 1] ?? null;
}

/** Brings the running totals up to date with `journal` (done by every read; ahead of one, it
 *  takes the work off the read). */
export function follow(journal) {
  const grown = follows(journal);
  if (grown && journal.length === seenLen) return;
  if (!grown) { days = new Map(); seenLen = 0; prefix = null; }
  for (let i = seenLen; i < journal.length; i++) addEntry(journal[i]);
  if (prefix) patchPrefix(journal.slice(seenLen), 1);
  see(journal);
}

/** Tells the index that `journal` is `old` with the entries `gone` taken out: when it was
 *  following `old`, their lines are taken out of the totals rather than building them again. */
export function removed(old, journal, gone) {
  if (!follows(old) || old.length !== seenLen) return;
  for (const e of gone) addEntry(e, -1);
  if (prefix) patchPrefix(gone, -1);
  see(journal);
}

/** The per-day sums of `journal`, one array per day: [date, entries, then account id, cents and
 *  line count for each account it touches]. `standFor` takes them back. */
export function dayTotals(journal) {
  follow(journal);
  const out = [];
  for (const [date, day] of days) {
    const row = [date, day.entries];
    for (const [a, [v, n]] of day.accts) row.push(a, v, n);
    out.push(row);
  }
  return out;
}

/** Makes the running totals those of `rows` (as `dayTotals` gives them), standing for `journal`
 *  as it is now: the first screen of a large book reads balances this way before its journal is in. */
export function standFor(journal, rows) {
  days = new Map();
  // Plain loops: this runs once, on code not yet optimised, over every day of the books while the
  // page starts; taking the rows apart with rest patterns cost it a third more.
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r];
    const m = new Map();
    for (let i = 2; i < row.length; i += 3) m.set(row[i], [row[i + 1], row[i + 2]]);
    days.set(row[0], { entries: row[1], accts: m });
  }
  prefix = null;
  see(journal);
}

// Beyond this many entries added or taken out at once, building the running totals again is
// quicker than patching them.
const PATCH_MAX = 64;

// Brings the running totals, once built, up to date with entries just added to the per-day sums
// (sign 1) or taken out of them (sign -1); drops them to be built again when that is quicker, or
// when a date has no entries left.
function patchPrefix(entries, sign) {
  if (entries.length > PATCH_MAX || entries.some((e) => !days.has(String(e.date ?? '')))) {
    prefix = null;
    return;
  }
  const { dates, sums } = prefix;
  for (const e of entries) {
    const date = String(e.date ?? '');
    const at = countBefore(dates, date, false);
    if (dates[at] !== date) {
      dates.splice(at, 0, date);
      for (const s of sums.values()) {
        s.cents = widen(s.cents, at);
        s.n = widen(s.n, at);
      }
    }
    for (const l of e.lines) {
      let s = sums.get(l.a);
      if (!s) sums.set(l.a, (s = { cents: new Float64Array(dates.length + 1), n: new Int32Array(dates.length + 1) }));
      const v = sign * (cents(l.d) - cents(l.c));
      for (let i = at + 1; i <= dates.length; i++) {
        s.cents[i] += v;
        s.n[i] += sign;
      }
    }
  }
}

// A copy of running totals `a` with a place for a new date at `at`, which starts at the total
// before it.
function widen(a, at) {
  const b = new a.constructor(a.length + 1);
  b.set(a.subarray(0, at + 1));
  b.set(a.subarray(at), at + 1);
  return b;
}

// Sorted dates and, per account, cumulative cents and line counts: sums[a][i] covers dates[0..i-1].
function buildPrefix() {
  const dates = [...days.keys()].sort();
  const sums = new Map();
  // forEach rather than destructuring each entry: built on the first screen's draw, on code not yet
  // optimised, it costs about half as much.
  for (let i = 0; i < dates.length; i++) {
    days.get(dates[i]).accts.forEach((vn, a) => {
      let s = sums.get(a);
      if (!s) sums.set(a, (s = { cents: new Float64Array(dates.length + 1), n: new Int32Array(dates.length + 1) }));
      s.cents[i + 1] += vn[0];
      s.n[i + 1] += vn[1];
    });
  }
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

/** The latest date on or after which `journal` has at least `n` entries; its earliest date when it
 *  has fewer ('' when it has none). */
export function newestFrom(journal, n) {
  follow(journal);
  if (!prefix) prefix = buildPrefix();
  const { dates } = prefix;
  let count = 0;
  for (let i = dates.length - 1; i >= 0; i--) {
    count += days.get(dates[i]).entries;
    if (count >= n) return dates[i];
  }
  return dates[0] ?? '';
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
