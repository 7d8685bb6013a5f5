// Finds the structure of a books document in its bytes without building it: the top-level keys,
// and where each element of a top-level list starts and ends. It reads bytes as they arrive, so
// the books can be handed to the page list by list while the rest is still on its way, and the
// uploader can later find any run of records in the bytes it keeps.

/** A scanner over the bytes of one JSON object that arrive in order. Self-contained: it also runs
 *  inside the upload worker, from its source text.
 *  `feed(b, end)` reads the bytes b[0, end) past where it stopped (b may be a larger copy of the
 *  bytes fed before) and gives the events found, each an array:
 *    ['list', key, start]          a list begins (its elements follow as 'recs');
 *    ['recs', key, start, end, n]  n more elements of that list stand in [start, end);
 *    ['value', key, start, end]    any other value stands in [start, end).
 *  The elements read by the end of a feed are reported together, so each event stands for a
 *  whole stretch of bytes.
 *  `lists` maps each key to [start, end, start, end, ...] of all its elements (a later key of the
 *  same name wins, as it does for JSON.parse); `done` is true once the object has closed, and
 *  `bad` once the bytes cannot be one JSON object. */
export function makeScanner() {
  // Where the scan stands (numbers, for speed): before "{", after "{" or "," (a key next), inside
  // a key, before ":", before a value, inside one, before a list's element, inside one, after a
  // value, after "}", and lost (not one JSON object).
  const OPEN = 0, KEY = 1, KEY_TEXT = 2, COLON = 3, VALUE = 4, IN_VALUE = 5, ELEM = 6, IN_ELEM = 7,
    AFTER = 8, DONE = 9, BAD = 10;
  let st = OPEN;
  let i = 0;
  let depth = 0;
  let inStr = false;
  let esc = false;
  let first = true; // no key or element yet since "{" or "["
  let start = 0; // of the key, value or element being read
  let last = 0; // one past the last byte that was not white space
  let key = '';
  let offs = null; // the list being read: its offsets
  let told = 0; // how many of its elements are reported
  const lists = new Map();
  const decoder = new TextDecoder();
  const scanner = { lists, done: false, bad: false, feed };

  function feed(b, end) {
    const out = [];
    const report = () => {
      const n = offs.length / 2 - told;
      if (n) {
        out.push(['recs', key, offs[2 * told], offs[offs.length - 1], n]);
        told += n;
      }
    };
    for (; i < end && st !== BAD; i++) {
      if (inStr) {
        // Texts are most of the bytes: run to the closing quote in one tight loop.
        for (; i < end; i++) {
          const d = b[i];
          if (esc) esc = false;
          else if (d === 92) esc = true;
          else if (d === 34) break;
        }
        if (i === end) break;
        inStr = false;
        last = i + 1;
        if (st === KEY_TEXT) {
          try {
            key = JSON.parse(decoder.decode(b.subarray(start, i + 1)));
            st = COLON;
          } catch {
            st = BAD;
          }
        }
        continue;
      }
      const c = b[i];
      if (c === 32 || c === 10 || c === 13 || c === 9) continue;
      if (st === IN_ELEM || st === IN_VALUE) {
        const elem = st === IN_ELEM;
        if (c === 34) { inStr = true; continue; }
        if (depth === 0 && (c === 44 || c === (elem ? 93 : 125))) {
          if (elem) {
            offs.push(start, last);
            if (c === 93) {
              report();
              st = AFTER;
            } else st = ELEM;
          } else {
            out.push(['value', key, start, last]);
            st = c === 125 ? DONE : KEY;
          }
          first = false;
          continue;
        }
        if (c === 123 || c === 91) depth++;
        else if ((c === 125 || c === 93) && --depth < 0) st = BAD;
        last = i + 1;
        continue;
      }
      switch (st) {
        case OPEN:
          if (c === 123) { st = KEY; first = true; } else st = BAD;
          break;
        case KEY:
          if (c === 34) { st = KEY_TEXT; inStr = true; start = i; } else st = c === 125 && first ? DONE : BAD;
          break;
        case COLON:
          st = c === 58 ? VALUE : BAD;
          break;
        case VALUE:
          depth = 0;
          if (c === 91) {
            offs = [];
            told = 0;
            lists.set(key, offs);
            out.push(['list', key, i]);
            st = ELEM;
            first = true;
          } else {
            lists.delete(key);
            st = IN_VALUE;
            start = i;
            i--; // read this byte again as the value's first
          }
          break;
        case ELEM:
          if (c === 93 && first) st = AFTER;
          else if (c === 93 || c === 44) st = BAD;
          else { st = IN_ELEM; start = i; depth = 0; i--; }
          break;
        case AFTER:
          if (c === 44) { st = KEY; first = false; } else st = c === 125 ? DONE : BAD;
          break;
        default: // after "}" nothing but white space may follow
          st = BAD;
      }
    }
    if (st === ELEM || st === IN_ELEM) report();
    scanner.done = st === DONE;
    scanner.bad = st === BAD;
    return out;
  }

  return scanner;
}
