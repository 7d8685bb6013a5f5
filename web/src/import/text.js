// Turning a file's bytes into text. Spreadsheet programs on Windows write CSV in Windows-1252 and
// "Unicode text" in UTF-16 with a byte-order mark, and interchange files are commonly Windows-1252,
// so the encoding is told from the bytes rather than assumed:
//   1. a UTF-16 byte-order mark (FF FE or FE FF) means UTF-16 in that byte order;
//   2. bytes that are valid UTF-8 are UTF-8, one byte-order mark at the start dropped;
//   3. anything else is Windows-1252, which gives every byte a character.

// Windows-1252 gives 0x80-0x9F printable characters where Latin-1 has control codes; the five
// bytes it leaves undefined stay as those codes. Spelt out here because not every engine's
// decoder of that name follows it (some read it as Latin-1).
const HIGH = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜\u2122š›œ\u009džŸ';

function windows1252(b) {
  const units = new Uint16Array(b.length);
  for (let i = 0; i < b.length; i++) {
    const c = b[i];
    units[i] = c >= 0x80 && c < 0xa0 ? HIGH.charCodeAt(c - 0x80) : c;
  }
  return new TextDecoder('utf-16le').decode(units);
}

/** The text of a file's bytes (Uint8Array or ArrayBuffer), with no byte-order mark in front. */
export function decodeText(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (b[0] === 0xff && b[1] === 0xfe) return new TextDecoder('utf-16le').decode(b);
  if (b[0] === 0xfe && b[1] === 0xff) return new TextDecoder('utf-16be').decode(b);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(b);
  } catch {
    return windows1252(b);
  }
}
