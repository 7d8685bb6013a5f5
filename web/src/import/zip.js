// A minimal ZIP reader for workbooks. Only the central directory is read (never a scan of the
// local headers), entries keep views into the file's bytes, and an entry is inflated only when it
// is read, by the browser's streaming raw-deflate decompressor.
//
// A workbook is untrusted input: an entry that would inflate past MAX_OUT, or past MAX_RATIO times
// its compressed size, is refused while it inflates, so a "zip bomb" cannot exhaust the page.
// ZIP64 archives, encrypted entries and methods other than stored (0) and deflate (8) are refused
// with a message. Checksums are not verified.

export const NOT_EXCEL = 'This does not look like an Excel file.';
export const MAX_OUT = 200 * 1024 * 1024;
export const MAX_RATIO = 200;

const EOCD = 0x06054b50;
// The end record is 22 bytes and may be followed by a comment of up to 65,535 bytes.
const EOCD_SEARCH = 66000;

const damaged = (what) => new Error(`This Excel file is damaged: ${what}`);

/** The message for an entry that inflates past the limits. */
export const tooBig = (name) =>
  `This Excel file cannot be read: its part ${name} unpacks to far more data than a workbook holds ` +
  '(over 200 MB, or over 200 times its packed size). The file may be damaged or made to harm.';

/** Reads the directory of the ZIP archive in `buf` (ArrayBuffer or Uint8Array). Gives `names` in
 *  directory order and `read(name, onProgress)`, which yields the entry's content as UTF-8 text, or
 *  null when no entry has that name; onProgress, when given, hears the share inflated so far. */
export async function unzip(buf) {
  const bytes = buf instanceof Uint8Array ? buf : new Uint8Array(buf);
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const len = bytes.byteLength;
  const u16 = (o) => { if (o + 2 > len) throw damaged('it ends too early.'); return dv.getUint16(o, true); };
  const u32 = (o) => { if (o + 4 > len) throw damaged('it ends too early.'); return dv.getUint32(o, true); };

  let end = -1;
  for (let p = len - 22; p >= Math.max(0, len - EOCD_SEARCH); p--) {
    if (dv.getUint32(p, true) === EOCD) { end = p; break; }
  }
  if (end < 0) throw new Error(NOT_EXCEL);
  const count = u16(end + 10);
  let p = u32(end + 16);
  if (count === 0xffff || p === 0xffffffff) throw new Error('This Excel file is too large to read here (ZIP64).');

  const utf8 = new TextDecoder();
  const dir = new Map();
  for (let k = 0; k < count; k++) {
    const flags = u16(p + 8);
    const meth = u16(p + 10);
    const size = u32(p + 20);
    const nameLen = u16(p + 28);
    const next = p + 46 + nameLen + u16(p + 30) + u16(p + 32);
    const local = u32(p + 42);
    if (next > len) throw damaged('its table of contents runs past the end of the file.');
    const name = utf8.decode(bytes.subarray(p + 46, p + 46 + nameLen));
    const start = local + 30 + u16(local + 26) + u16(local + 28);
    if (start + size > len) throw damaged(`its part ${name} runs past the end of the file.`);
    dir.delete(name); // the later of two entries with one name wins, in its own place
    dir.set(name, { meth, flags, data: bytes.subarray(start, start + size) });
    p = next;
  }

  async function read(name, onProgress) {
    const e = dir.get(name);
    if (!e) return null;
    if (e.flags & 1) throw new Error('This Excel file is protected with a password. Save a copy without the password, then try again.');
    if (e.meth === 0) {
      if (e.data.length > MAX_OUT) throw new Error(tooBig(name));
      return utf8.decode(e.data);
    }
    if (e.meth !== 8) throw damaged(`its part ${name} is packed in a way this reader does not know (method ${e.meth}).`);
    const limit = Math.min(MAX_OUT, MAX_RATIO * Math.max(e.data.length, 1));
    return utf8.decode(await inflate(e.data, limit, name, onProgress));
  }
  return { names: [...dir.keys()], read };
}

// Feeding the decompressor in slices lets the reader stop it as soon as the output is too large
// and tells the caller how far it has got.
const SLICE = 256 * 1024;

async function inflate(data, limit, name, onProgress) {
  const ds = new DecompressionStream('deflate-raw');
  const writer = ds.writable.getWriter();
  const reader = ds.readable.getReader();
  const feeding = (async () => {
    for (let o = 0; o < data.length; o += SLICE) {
      await writer.write(data.subarray(o, o + SLICE));
      onProgress?.(Math.min(1, (o + SLICE) / data.length));
    }
    await writer.close();
  })().then(() => null, (e) => e);
  const parts = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) throw new Error(tooBig(name));
      parts.push(value);
    }
  } catch (e) {
    reader.cancel().catch(() => {});
    await feeding;
    if (e.message === tooBig(name)) throw e;
    throw damaged(`its part ${name} could not be unpacked (${e.message}).`);
  }
  const fed = await feeding;
  if (fed) throw damaged(`its part ${name} could not be unpacked (${fed.message}).`);
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(total);
  let o = 0;
  for (const part of parts) { out.set(part, o); o += part.length; }
  return out;
}
