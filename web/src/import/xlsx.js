// The first worksheet of an Excel workbook (.xlsx, Office Open XML) as a grid of text cells.
//
// The parts are found through the package's relationships, as Excel finds them: _rels/.rels
// names the workbook, the workbook's own relationships name its first tab's sheet and its shared
// strings. Targets are resolved against the folder of the part that names them. Each part is
// parsed by the browser's XML parser, and elements are looked up by their name as written, so a
// workbook whose parts prefix their element names (x:row) yields no rows.
//
// Styles and number formats are not read: a date arrives as its serial day number and a number as
// the digits the file stores. Blank rows are dropped, and rows the file leaves out leave no gap.
import { unzip } from './zip.js';
import { blankRow } from './delim.js';
import { pauser } from './pause.js';

export const NO_SHEET = 'No worksheet found in this Excel file.';
const REL_NS = [
  'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  'http://purl.oclc.org/ooxml/officeDocument/relationships',
];

/** The parsed XML of one part. A part that is not well-formed, or that declares a document type
 *  (which no workbook needs and which could expand entities without end), is refused. */
export function parseXml(text, part) {
  const bad = new Error(`This Excel file is damaged: its part ${part} is not well-formed XML.`);
  if (/<!DOCTYPE/i.test(text.slice(0, 4096))) throw bad;
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length) throw bad;
  return doc;
}

/** `target` resolved against the folder `base` ("" for the package root); "/x" is from the root. */
export function resolvePart(base, target) {
  const parts = target.startsWith('/') ? [] : base.split('/').filter(Boolean);
  for (const seg of target.split('/')) {
    if (seg === '..') parts.pop();
    else if (seg && seg !== '.') parts.push(seg);
  }
  return parts.join('/');
}

const folderOf = (path) => path.slice(0, path.lastIndexOf('/') + 1);
const relsOf = (path) => `${folderOf(path)}_rels/${path.slice(path.lastIndexOf('/') + 1)}.rels`;

// Relationship id → { type, target } of a .rels part, or an empty map when it is missing.
async function rels(zip, path) {
  const text = await zip.read(path);
  const out = new Map();
  if (text == null) return out;
  for (const r of parseXml(text, path).getElementsByTagName('Relationship')) {
    out.set(r.getAttribute('Id'), { type: r.getAttribute('Type') || '', target: r.getAttribute('Target') || '' });
  }
  return out;
}

const ofType = (map, kind) => [...map.values()].find((r) => r.type.endsWith('/' + kind));

// The text of every `t` element inside el, joined: plain and rich-text strings alike.
function tText(el) {
  const ts = el.getElementsByTagName('t');
  if (ts.length === 1) return ts[0].textContent;
  let s = '';
  for (const t of ts) s += t.textContent;
  return s;
}

// Column number of a reference such as C7 or AA10: A = 0, Z = 25, AA = 26.
function colOf(ref) {
  let n = 0;
  for (let i = 0; i < ref.length; i++) {
    const c = ref.charCodeAt(i) & ~32; // upper case
    if (c < 65 || c > 90) break;
    n = n * 26 + (c - 64);
  }
  return n - 1;
}

// The first child element named `name`, or null.
function child(el, name) {
  for (let k = el.firstElementChild; k; k = k.nextElementSibling) if (k.tagName === name) return k;
  return null;
}

function cellText(c, strings) {
  const t = c.getAttribute('t');
  if (t === 'inlineStr') return tText(c);
  const v = child(c, 'v');
  if (t === 's') return (v && strings[parseInt(v.textContent, 10)]) ?? '';
  return v ? v.textContent : '';
}

/** Finds the sheet of the first tab and the shared strings of the workbook in `zip`. */
async function locate(zip) {
  const book = ofType(await rels(zip, '_rels/.rels'), 'officeDocument');
  const wbPath = book ? resolvePart('', book.target) : 'xl/workbook.xml';
  const base = folderOf(wbPath);
  const wbRels = await rels(zip, relsOf(wbPath));
  const sst = ofType(wbRels, 'sharedStrings');
  const found = { sheet: `${base}worksheets/sheet1.xml`, strings: sst ? resolvePart(base, sst.target) : `${base}sharedStrings.xml` };
  const wbText = await zip.read(wbPath);
  if (wbText != null && wbRels.size) {
    const first = parseXml(wbText, wbPath).getElementsByTagName('sheet')[0];
    let id = first?.getAttribute('r:id');
    for (const ns of REL_NS) id = id || first?.getAttributeNS(ns, 'id');
    const rel = id && wbRels.get(id);
    if (rel) found.sheet = resolvePart(base, rel.target);
  }
  return found;
}

/** The grid of the first worksheet of the workbook in `buf`. onProgress, when given, hears the
 *  share of the work done; the reader pauses now and then so the page stays responsive. */
export async function readXLSX(buf, onProgress) {
  const zip = await unzip(buf);
  const { sheet, strings: sstPath } = await locate(zip);
  const strings = [];
  const sstText = await zip.read(sstPath);
  if (sstText != null) for (const si of parseXml(sstText, sstPath).getElementsByTagName('si')) strings.push(tText(si));

  let path = sheet;
  let text = await zip.read(path, (f) => onProgress?.(0.4 * f));
  if (text == null) {
    path = zip.names.find((n) => /^xl\/worksheets\/sheet\d+\.xml$/.test(n))
      || zip.names.find((n) => /(^|\/)worksheets\/sheet\d+\.xml$/.test(n));
    text = path ? await zip.read(path) : null;
  }
  if (text == null) throw new Error(NO_SHEET);
  onProgress?.(0.45);
  const rowEls = parseXml(text, path).getElementsByTagName('row');
  text = null;
  onProgress?.(0.6);

  const grid = [];
  const pause = pauser();
  for (let r = 0, n = rowEls.length; r < n; r++) {
    const cells = [];
    for (let c = rowEls[r].firstElementChild; c; c = c.nextElementSibling) {
      if (c.tagName !== 'c') continue;
      const ref = c.getAttribute('r');
      const col = ref ? colOf(ref) : cells.length;
      while (cells.length < col) cells.push('');
      cells[col < 0 ? cells.length : col] = cellText(c, strings);
    }
    if (cells.length && !blankRow(cells)) grid.push(cells);
    if ((r & 1023) === 1023 && pause.due()) {
      onProgress?.(0.6 + 0.4 * (r / n));
      await pause.now();
    }
  }
  onProgress?.(1);
  return grid;
}
