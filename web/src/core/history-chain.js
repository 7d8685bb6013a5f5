// The history of changes as a chain of lines: how a line is written, how one is read, and the
// check that the history is still as it was written. Each line of the history is one event:
//
//   {"n":7,"prev":"<hash of line 6, empty text for line 1>","user":"pat",<the event's members>,"hash":"<64 hex>"}
//
// where hash is the SHA-256 of the line's UTF-8 bytes up to (not including) `,"hash":"`. The host
// writes the lines (history.jsonl beside the books); without a host the page keeps the same lines
// in the browser's storage under HISTORY_KEY. Every line names the hash of the one before it, so a
// line changed, taken out or moved breaks the chain where it happened. The check only reports;
// nothing here ever repairs a line. No DOM: importable in Node.
import { sha256Hex } from './sha256.js';

/** The browser storage key of the history when no host keeps it. */
export const HISTORY_KEY = 'tw_books_history';

// Every line ends in `,"hash":"` + 64 hex digits + `"}`: the hash's own part, in ASCII.
const HASH_MARK = ',"hash":"';
const TAIL = HASH_MARK.length + 64 + 2;
const HEX64 = /^[0-9a-f]{64}$/;

let buf = new Uint8Array(1 << 16);

// The UTF-8 bytes of `text`, in a buffer kept between calls (valid until the next call); a lone
// surrogate becomes U+FFFD, as the browser's encoder makes it. Written out here because the
// browser's encoder costs more for each call than the encoding of a whole line: a check of the
// history encodes every line.
function utf8(text) {
  const n = text.length;
  if (buf.length < n * 3) buf = new Uint8Array(n * 3);
  let o = 0;
  for (let i = 0; i < n; i++) {
    let c = text.charCodeAt(i);
    if (c < 0x80) {
      buf[o++] = c;
    } else if (c < 0x800) {
      buf[o++] = 0xc0 | (c >> 6);
      buf[o++] = 0x80 | (c & 63);
    } else if (c >= 0xd800 && c < 0xdc00 && i + 1 < n && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      c = 0x10000 + ((c - 0xd800) << 10) + (text.charCodeAt(++i) - 0xdc00);
      buf[o++] = 0xf0 | (c >> 18);
      buf[o++] = 0x80 | ((c >> 12) & 63);
      buf[o++] = 0x80 | ((c >> 6) & 63);
      buf[o++] = 0x80 | (c & 63);
    } else {
      if (c >= 0xd800 && c < 0xe000) c = 0xfffd;
      buf[o++] = 0xe0 | (c >> 12);
      buf[o++] = 0x80 | ((c >> 6) & 63);
      buf[o++] = 0x80 | (c & 63);
    }
  }
  return buf.subarray(0, o);
}

/** The history line of event `n` (without its line break) after the line whose hash is `prev`
 *  (empty text before the first), made by `user`; eventText is JSON.stringify of the event. */
export function chainLine(prev, n, user, eventText) {
  const members = eventText.trim().slice(1, -1);
  const head = `{"n":${n},"prev":"${prev}","user":${JSON.stringify(user)},${members}`;
  return `${head}${HASH_MARK}${sha256Hex(utf8(head))}"}`;
}

/** The hash a line should carry: that of its text before `,"hash":"`. The line must end with its
 *  hash as chainLine writes it (readLine checks that). */
export const hashOfLine = (line) => sha256Hex(utf8(line).subarray(0, -TAIL));

const isText = (v) => typeof v === 'string';
const isRec = (r) => Array.isArray(r) && isText(r[0]) && isText(r[1]);
const isChange = (c) => c !== null && typeof c === 'object' && isText(c.k) && isText(c.id);

/** The event a history line holds, or null when the line is not one as written: a JSON object
 *  ending with its hash, numbered from 1, naming the hash before it, with a user, an id, a time
 *  and the action in words, and its records and changes (when there) in their shapes. */
export function readLine(line) {
  if (typeof line !== 'string' || line.length < TAIL || line.slice(-TAIL, -TAIL + HASH_MARK.length) !== HASH_MARK) return null;
  let ev;
  try {
    ev = JSON.parse(line);
  } catch {
    return null;
  }
  if (ev === null || typeof ev !== 'object' || Array.isArray(ev)) return null;
  const ok = Number.isSafeInteger(ev.n) && ev.n >= 1 && isText(ev.prev) && (ev.prev === '' || HEX64.test(ev.prev)) &&
    isText(ev.user) && isText(ev.id) && isText(ev.at) && isText(ev.act) && isText(ev.hash) && HEX64.test(ev.hash) &&
    line.slice(-66, -2) === ev.hash &&
    (ev.recs === undefined || (Array.isArray(ev.recs) && ev.recs.every(isRec))) &&
    (ev.ch === undefined || (Array.isArray(ev.ch) && ev.ch.every(isChange)));
  return ok ? ev : null;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const WRITTEN = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d)(?::(\d\d))?/;

/** An event's time as it was written there, in words: "Dec 3, 2026 10:00 AM" (with the seconds:
 *  "Dec 3, 2026 10:00:20 AM"). The clock time is the one the event was written in, not turned to
 *  this computer's. Text that is no such time comes back as it is. */
export function atWords(at, seconds = false) {
  const m = WRITTEN.exec(at);
  if (!m || !MONTHS[m[2] - 1]) return String(at);
  const hour = Number(m[4]);
  const h12 = hour % 12 || 12;
  const sec = seconds && m[6] ? `:${m[6]}` : '';
  return `${MONTHS[m[2] - 1]} ${Number(m[3])}, ${m[1]} ${h12}:${m[5]}${sec} ${hour < 12 ? 'AM' : 'PM'}`;
}

const counts = new Intl.NumberFormat('en-US');
/** A count or an event's number as the owner reads it: 1,235. */
export const num = (n) => counts.format(n);

// The start of every line as written: its number and the hash of the line before it.
const HEAD = /^\{"n":(\d{1,15}),"prev":"([0-9a-f]{64}|)",/;

// The chain's own members of a line as written (n and prev from its start, hash from its end),
// read without parsing the rest, or null when it does not start and end as a line is written. A
// hash that is no hex is no SHA-256 either: it never matches the line's.
function chainOf(line) {
  const m = typeof line === 'string' && line.length > TAIL && HEAD.exec(line);
  if (!m || line.slice(-TAIL, -TAIL + HASH_MARK.length) !== HASH_MARK || !line.endsWith('"}')) return null;
  return { n: Number(m[1]), prev: m[2], hash: line.slice(-66, -2) };
}

/** Checks a history's lines (texts, in file order) in slices: call step(until) until it gives
 *  true. `checked` of `total` lines are done so far; at the end `problem` is null when every line
 *  checks out, else the first one found: { line (its index), n (the event's number), message }.
 *  isEvent(i) tells whether line i holds an event (readLine); a caller that has read the lines
 *  already passes what it found, and the check then reads only the members that chain them: the
 *  rest of each line is covered by its hash. */
export class ChainCheck {
  constructor(lines, isEvent = (i) => readLine(lines[i]) !== null) {
    this.lines = lines;
    this.isEvent = isEvent;
    this.total = lines.length;
    this.checked = 0;
    this.problem = null;
    this.lastN = 0;
    this.lastHash = '';
  }

  get done() { return this.problem !== null || this.checked === this.total; }

  /** Checks lines until all are done, a problem is found or the time `until` (performance.now())
   *  has passed; true once done. */
  step(until = Infinity) {
    while (!this.done) {
      this.problem = this.lineProblem(this.checked);
      if (this.problem) break;
      this.checked++;
      if ((this.checked & 63) === 0 && performance.now() > until) break;
    }
    return this.done;
  }

  // The problem of line i, which follows the lines checked so far, or null (then it is taken in).
  lineProblem(i) {
    const line = this.lines[i];
    const expected = this.lastN + 1;
    const c = this.isEvent(i) ? chainOf(line) : null;
    const found = (n, message) => ({ line: i, n, message });
    if (!c) return found(expected, `Event ${num(expected)} cannot be read.`);
    const hashed = hashOfLine(line) === c.hash;
    if (hashed && c.n === expected && c.prev === this.lastHash) {
      this.lastN = c.n;
      this.lastHash = c.hash;
      return null;
    }
    const ev = readLine(line);
    const about = ev ? `Event ${num(c.n)} (${atWords(ev.at)}, ${ev.act})` : `Event ${num(c.n)}`;
    if (!hashed) return found(c.n, `${about} was changed after it was written.`);
    if (c.n < expected) return found(c.n, `${about} comes after event ${num(this.lastN)}: its number is used twice.`);
    // Numbers skipped are missing events, unless the next line brings one of them: then the order changed.
    const next = Number(HEAD.exec(this.lines[i + 1] ?? '')?.[1] ?? NaN);
    if (c.n > expected && !(next >= expected && next < c.n)) {
      return found(c.n, c.n === expected + 1 ? `Event ${num(expected)} is missing.`
        : `Events ${num(expected)} to ${num(c.n - 1)} are missing.`);
    }
    return found(c.n, `${about} does not follow the event before it: an event was removed or the order changed.`);
  }
}
