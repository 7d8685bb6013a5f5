// Pure helpers shared by every part of the page: money, dates, ids and escaping.
// Nothing here reads the books; look-ups over `db` live in books.js.

/** Rounds to cents, halves away from zero; anything that is not a number counts as 0.
 *  The 1e-7 nudge lifts values like 1.005, stored a hair below the half cent, over it. */
export function r2(x) {
  let n = Number(x);
  if (!Number.isFinite(n)) n = 0;
  const v = Math.floor(Math.abs(n) * 100 + 1e-7 + 0.5) / 100;
  return n < 0 && v !== 0 ? -v : v;
}

const usd = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** Display text in dollars: $1,234.50, negatives in parentheses, never ($0.00). */
export function money(x) {
  const v = r2(x);
  const t = '$' + usd.format(Math.abs(v));
  return v < 0 ? `(${t})` : t;
}

/** Adds fn(element) over the list without rounding, then rounds the total once. */
export function sum(list, fn) {
  let t = 0;
  for (const x of list || []) {
    const n = Number(fn(x));
    if (Number.isFinite(n)) t += n;
  }
  return r2(t);
}

export const pad = (n) => String(n).padStart(2, '0');

/** ISO date text from year, month 1-12 and day; the year in four digits, as ISO dates write it. */
export const isoOf = (y, m, d) => `${String(y).padStart(4, '0')}-${pad(m)}-${pad(d)}`;

const isoOfDate = (dt) => isoOf(dt.getFullYear(), dt.getMonth() + 1, dt.getDate());

// Local midnight of a year, a month counted from 0 and a day, either of which may overflow. Unlike
// the Date constructor, which reads the years 0-99 as 1900-1999, it takes every year as it is.
function localOf(y, m, d) {
  const dt = new Date(2000, 0, 1);
  dt.setFullYear(y, m, d);
  return dt;
}

/** Local midnight of an ISO date text. */
function local(iso) {
  const [y, m, d] = String(iso).split('-').map(Number);
  return localOf(y, m - 1, d);
}

/** Today's local calendar date as ISO text. */
export const today = () => isoOfDate(new Date());

/** mm/dd/yyyy, rearranged without parsing; empty text for no date. Safe to place in markup as it
 *  stands: views put dates straight into their markup, and a date brought in from a file may hold
 *  anything, so what it shows is escaped (text that is no date comes back whole, escaped). */
export function fmtDate(iso) {
  if (!iso) return '';
  const parts = esc(iso).split('-');
  if (parts.length !== 3) return parts.join('-');
  const [y, m, d] = parts;
  return `${m}/${d}/${y}`;
}

/** Calendar arithmetic: the day overflows into neighbouring months and years. */
export function addDays(iso, n) {
  const dt = local(iso);
  dt.setDate(dt.getDate() + Number(n));
  return isoOfDate(dt);
}

/** Moves n months, clamping the day to the target month's last day (Jan 31 + 1 → Feb 28/29). */
export function addMonths(iso, n) {
  const [y, m, d] = String(iso).split('-').map(Number);
  const first = localOf(y, m - 1 + Number(n), 1);
  const last = localOf(first.getFullYear(), first.getMonth() + 1, 0).getDate();
  return isoOf(first.getFullYear(), first.getMonth() + 1, Math.min(d, last));
}

/** Whole days from a to b (negative when b is earlier); rounding absorbs daylight-saving hours. */
export const daysBetween = (a, b) => Math.round((local(b) - local(a)) / 86400000);

/** How long ago a time the host reported was: "never" (none, or the host's zero time), "just
 *  now", "12 min ago", "3 h ago", or its local date. */
export function ago(t) {
  if (!t || String(t).startsWith('0001')) return 'never';
  const m = Math.round((Date.now() - new Date(t).getTime()) / 60000);
  if (m < 1) return 'just now';
  if (m < 60) return `${m} min ago`;
  const h = Math.round(m / 60);
  if (h < 24) return `${h} h ago`;
  return new Date(t).toLocaleDateString();
}

/** A new id: base-36 epoch milliseconds plus five random base-36 characters. */
export function uid() {
  // 32-bit draws make the bias of "% 36" negligible.
  const draws = crypto.getRandomValues(new Uint32Array(5));
  let tail = '';
  for (const n of draws) tail += (n % 36).toString(36);
  return Date.now().toString(36) + tail;
}

const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Text safe to place in markup, including attribute values; null and undefined give "". */
export const esc = (x) => (x == null ? '' : String(x).replace(/[&<>"']/g, (c) => ESC[c]));

const isDigit = (s, i) => { const c = s.charCodeAt(i); return c >= 48 && c <= 57; };

// End of the run of digits, or of other characters, that starts at i.
function runEnd(s, i) {
  const digits = isDigit(s, i);
  let e = i + 1;
  while (e < s.length && isDigit(s, e) === digits) e++;
  return e;
}

// Two runs of digits by value, then the one with more leading zeros last.
function digitsCmp(x, i, ie, y, j, je) {
  let a = i, b = j;
  while (a < ie - 1 && x.charCodeAt(a) === 48) a++;
  while (b < je - 1 && y.charCodeAt(b) === 48) b++;
  if (ie - a !== je - b) return (ie - a) - (je - b);
  for (; a < ie; a++, b++) {
    const c = x.charCodeAt(a) - y.charCodeAt(b);
    if (c) return c;
  }
  return (ie - i) - (je - j);
}

/** Natural comparison: runs of digits compare by value ("999" < "1000" < "1010" < "10000"), other
 *  runs as text, and when every run matches the text with fewer runs comes first. Walks the texts
 *  in place, because sorting thousands of invoice numbers calls it hundreds of thousands of times. */
export function natCmp(a, b) {
  const x = String(a ?? ''), y = String(b ?? '');
  if (x === y) return 0;
  let i = 0, j = 0;
  while (i < x.length && j < y.length) {
    const ie = runEnd(x, i), je = runEnd(y, j);
    let c;
    if (isDigit(x, i) && isDigit(y, j)) c = digitsCmp(x, i, ie, y, j, je);
    else {
      const rx = x.slice(i, ie), ry = y.slice(j, je);
      c = rx < ry ? -1 : rx > ry ? 1 : 0;
    }
    if (c) return c;
    i = ie;
    j = je;
  }
  return (i < x.length) - (j < y.length);
}

const collator = new Intl.Collator();
/** Orders records by name as text sorts in the browser's language (as localeCompare does); no
 *  name sorts as an empty one. */
export const byName = (a, b) => collator.compare(String(a.name ?? ''), String(b.name ?? ''));

// Totals kept by tally: fn → { list, salt, seen (the records counted, by place), vals, total }.
const tallies = new WeakMap();

/** The sum of fn(record, salt) over list, a whole number (fn gives whole numbers: counts, cents),
 *  kept between calls: only records that are not the ones counted at the same place last time
 *  are counted again. For lists of sealed records; salt is whatever else fn depends on (today's
 *  date, say), and a new salt or another list in the list's place counts everything afresh. */
export function tally(list, fn, salt) {
  let k = tallies.get(fn);
  if (!k || k.list !== list || k.salt !== salt) tallies.set(fn, (k = { list, salt, seen: [], vals: [], total: 0 }));
  const { seen, vals } = k;
  for (let i = 0; i < list.length; i++) {
    if (seen[i] === list[i]) continue;
    const v = fn(list[i], salt);
    k.total += v - (vals[i] ?? 0);
    seen[i] = list[i];
    vals[i] = v;
  }
  for (let i = list.length; i < seen.length; i++) k.total -= vals[i];
  seen.length = vals.length = list.length;
  return k.total;
}

// Sorted copies kept by sortedBy: list → cmp → { seen (the list's records when sorted), sorted }.
const sortings = new WeakMap();
// Beyond this many changed records a sort from scratch is quicker than patching.
const PATCH_MAX = 64;

/** A new array of list's records sorted by cmp, kept between calls: records replaced in place or
 *  appended since the last call are moved into their places instead of sorting everything again.
 *  For lists of sealed records, whose order under cmp never changes while they stand. */
export function sortedBy(list, cmp) {
  let byCmp = sortings.get(list);
  if (!byCmp) sortings.set(list, (byCmp = new Map()));
  const k = byCmp.get(cmp);
  if (k) {
    const gone = [];
    const come = [];
    if (list.length >= k.seen.length) {
      for (let i = 0; i < k.seen.length && gone.length <= PATCH_MAX; i++) {
        if (list[i] !== k.seen[i]) { gone.push(k.seen[i]); come.push(list[i]); }
      }
      for (let i = k.seen.length; i < list.length && come.length <= PATCH_MAX; i++) come.push(list[i]);
      if (come.length <= PATCH_MAX) {
        const sorted = k.sorted.slice();
        for (const r of gone) sorted.splice(sorted.indexOf(r), 1);
        for (const r of come) {
          let lo = 0;
          let hi = sorted.length;
          while (lo < hi) {
            const mid = (lo + hi) >> 1;
            if (cmp(sorted[mid], r) <= 0) lo = mid + 1; else hi = mid;
          }
          sorted.splice(lo, 0, r);
        }
        Object.assign(k, { seen: list.slice(), sorted });
        return sorted.slice();
      }
    }
  }
  const sorted = list.slice().sort(cmp);
  byCmp.set(cmp, { seen: list.slice(), sorted });
  return sorted.slice();
}

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];

/** "December 31, 2025" for 2025-12-31; text that is no date comes back as it is. */
export function longDate(iso) {
  const m = /^(\d{4})-(\d\d)-(\d\d)$/.exec(iso || '');
  return m && MONTHS[m[2] - 1] ? `${MONTHS[m[2] - 1]} ${Number(m[3])}, ${m[1]}` : String(iso ?? '');
}

const NON_ASCII = /[\u0080-\uffff]/g;
const escapeChar = (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;

/** JSON text with every character beyond ASCII written as a \u escape: the same data. */
export const asciiJSON = (text) => text.replace(NON_ASCII, escapeChar);
