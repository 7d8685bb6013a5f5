// Turning a file's bytes into text. Spreadsheet programs on Windows write CSV in Windows-1252 and
// "Unicode text" in UTF-16 with a byte-order mark, and interchange files are commonly Windows-1252,
// so the encoding is told from the bytes rather than assumed:
//   1. a UTF-16 byte-order mark (FF FE or FE FF) means UTF-16 in that byte order;
//   2. otherwise a UTF-8 byte-order mark (EF BB BF) at the start is dropped, every valid UTF-8
//      sequence is UTF-8, and each byte that belongs to none is Windows-1252, which gives every
//      byte a character. A file in Windows-1252 throughout reads as that, and so does one stray
//      byte pasted into a UTF-8 file, without turning every "é" in the rest of the file into two characters.

// Windows-1252 gives 0x80-0x9F printable characters where Latin-1 has control codes; the five
// bytes it leaves undefined stay as those codes. Spelt out here because not every engine's
// decoder of that name follows it (some read it as Latin-1).
const HIGH = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜\u2122š›œ\u009džŸ';

const cp1252 = (c) => (c >= 0x80 && c < 0xa0 ? HIGH[c - 0x80] : String.fromCharCode(c));

// The length of the valid UTF-8 sequence that starts at b[i] with a byte of 0x80 or more, or 0
// when none does (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut).
function utf8Length(b, i) {
  const c = b[i];
  const cont = (k) => b[i + k] >= 0x80 && b[i + k] < 0xc0;
  if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    const lo = c === 0xe0 ? 0xa0 : 0x80;
    const hi = c === 0xed ? 0x9f : 0xbf;
    return b[i + 1] >= lo && b[i + 1] <= hi && cont(2) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    const lo = c === 0xf0 ? 0x90 : 0x80;
    const hi = c === 0xf4 ? 0x8f : 0xbf;
    return b[i + 1] >= lo && b[i + 1] <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// UTF-8 where the bytes are valid UTF-8, Windows-1252 for each byte that is not.
function utf8OrWindows1252(b) {
  const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
  const parts = [];
  let from = 0;
  for (let i = 0; i < b.length;) {
    if (b[i] < 0x80) { i++; continue; }
    const n = utf8Length(b, i);
    if (n) { i += n; continue; }
    if (i > from) parts.push(utf8.decode(b.subarray(from, i)));
    parts.push(cp1252(b[i]));
    from = ++i;
  }
  if (from < b.length) parts.push(utf8.decode(b.subarray(from)));
  return parts.join('');
}

const UTF8_BOM = [0xef, 0xbb, 0xbf];

/** The text of a file's bytes (Uint8Array or ArrayBuffer), with no byte-order mark in front. */
export function decodeText(bytes) {
  let b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (b[0] === 0xff && b[1] === 0xfe) return new TextDecoder('utf-16le').decode(b);
  if (b[0] === 0xfe && b[1] === 0xff) return new TextDecoder('utf-16be').decode(b);
  if (UTF8_BOM.every((x, i) => b[i] === x)) b = b.subarray(3);
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(b);
  } catch {
    return utf8OrWindows1252(b);
  }
}
