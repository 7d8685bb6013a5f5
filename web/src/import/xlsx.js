// The first worksheet of an Excel workbook (.xlsx, Office Open XML) as a grid of text cells.
//
// The parts are found through the package's relationships, as Excel finds them: _rels/.rels
// names the workbook, the workbook's own relationships name its first tab's sheet and its shared
// strings. Targets are resolved against the folder of the part that names them. Elements are
// matched by their name as written, so a workbook whose parts prefix their element names (x:row)
// yields no rows.
//
// Styles and number formats are not read: a date arrives as its serial day number and a number as
// the digits the file stores; the workbook's date system (1900 or 1904) is told alongside the
// grid. Blank rows are dropped, and rows the file leaves out leave no gap.
import { unzip } from './zip.js';
import { blankRow } from './delim.js';
import { capCounter } from './limits.js';
import { pauser } from './pause.js';
import { attrsOf, readXml, xmlReader } from './xml.js';

export const NO_SHEET = 'No worksheet found in this Excel file.';
const REL_NS = [
  'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  'http://purl.oclc.org/ooxml/officeDocument/relationships',
];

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
const ignore = () => {};

// Relationship id → { type, target } of a .rels part, or an empty map when it is missing.
async function rels(zip, path) {
  const text = await zip.read(path);
  const out = new Map();
  if (text == null) return out;
  readXml(text, path, {
    open(name, attrs) {
      if (name !== 'Relationship') return;
      const a = attrsOf(attrs);
      out.set(a.Id, { type: a.Type || '', target: a.Target || '' });
    },
    close: ignore,
    text: ignore,
  });
  return out;
}

const ofType = (map, kind) => [...map.values()].find((r) => r.type.endsWith('/' + kind));

// What the workbook part says: its first `sheet` (the first tab) as its relationship id and name,
// or null without one, and whether it counts dates in the 1904 system. The id is the tab's
// attribute r:id, or its id attribute under whatever prefix the part binds to the relationships
// namespace.
function workbookInfo(text, path) {
  const prefixes = new Set(['r']);
  let first = null;
  let date1904 = false;
  readXml(text, path, {
    open(name, attrs) {
      if (attrs.includes('xmlns:')) {
        for (const [k, v] of Object.entries(attrsOf(attrs))) if (k.startsWith('xmlns:') && REL_NS.includes(v)) prefixes.add(k.slice(6));
      }
      if (name === 'sheet' && !first) first = attrsOf(attrs);
      else if (name === 'workbookPr') date1904 = ['1', 'true'].includes(attrsOf(attrs).date1904);
    },
    close: ignore,
    text: ignore,
  });
  if (!first) return { tab: null, date1904 };
  const prefix = [...prefixes].find((p) => first[`${p}:id`]);
  return { tab: { id: prefix ? first[`${prefix}:id`] : '', name: first.name || '' }, date1904 };
}

// The entry a relationship's target names: resolved against the folder of the part that holds the
// relationship, as the packaging rules say; failing that, from the package root, as some writers
// write it ("xl/worksheets/sheet1.xml"); with backslashes read as slashes, %-escapes decoded, and
// letter case ignored as the packaging rules ignore it. Null when the file holds no such entry.
function entryOf(names, base, target) {
  const written = target.replaceAll('\\', '/');
  let decoded = written;
  try { decoded = decodeURIComponent(written); } catch { /* a stray % is part of the name */ }
  const tries = [...new Set([written, decoded])].flatMap((t) => [resolvePart(base, t), resolvePart('', t)]);
  const exact = tries.find((p) => names.includes(p));
  if (exact) return exact;
  const lower = new Map(names.map((n) => [n.toLowerCase(), n]));
  return tries.map((p) => lower.get(p.toLowerCase())).find(Boolean) ?? null;
}

/** The message for a workbook whose first tab's sheet cannot be found. */
export const noSheetFor = (tab) => `No worksheet found for the first tab${tab ? `, “${tab}”,` : ''} of this Excel file: ` +
  'the sheet that tab points to is not in the file. Open the file in your spreadsheet program, save it again ' +
  'as an Excel workbook (.xlsx), then try again.';

/** Finds the sheet part of the first tab, the shared strings and the date system of the workbook
 *  in `zip`. Only the first tab's own sheet is ever taken; a package without a workbook naming its
 *  tabs gives sheet1 beside it, or its first worksheet part, or null. */
async function locate(zip) {
  const book = ofType(await rels(zip, '_rels/.rels'), 'officeDocument');
  const wbPath = book ? resolvePart('', book.target) : 'xl/workbook.xml';
  const base = folderOf(wbPath);
  const wbRels = await rels(zip, relsOf(wbPath));
  const sst = ofType(wbRels, 'sharedStrings');
  const strings = sst ? resolvePart(base, sst.target) : `${base}sharedStrings.xml`;
  const wbText = await zip.read(wbPath);
  const { tab, date1904 } = wbText == null ? { tab: null, date1904: false } : workbookInfo(wbText, wbPath);
  if (!tab) {
    const sheet1 = `${base}worksheets/sheet1.xml`;
    const sheet = zip.names.includes(sheet1) ? sheet1 : zip.names.find((n) => /(^|\/)worksheets\/sheet\d+\.xml$/.test(n));
    return { sheet: sheet ?? null, strings, date1904 };
  }
  const rel = wbRels.get(tab.id);
  const sheet = rel ? entryOf(zip.names, base, rel.target) : null;
  if (!sheet) throw new Error(noSheetFor(tab.name));
  return { sheet, strings, date1904 };
}

// The shared strings: each `si` gives the text of all `t` elements inside it, joined (plain and
// rich-text strings alike).
function sharedStrings(text, path) {
  const out = [];
  const count = capCounter();
  let cur = null;
  let inT = 0;
  readXml(text, path, {
    open(name, attrs, empty) {
      if (name === 'si') { count.cell(); cur = ''; }
      else if (name === 't' && cur !== null && !empty) inT++;
    },
    close(name) {
      if (name === 'si') { out.push(cur ?? ''); cur = null; } else if (name === 't' && inT) inT--;
    },
    text(s) { if (inT) cur += s; },
  });
  return out;
}

// One attribute of a tag's attribute text, without building them all (a sheet has one tag per cell).
const attrRe = (name) => new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`);
const R_ATTR = attrRe('r');
const T_ATTR = attrRe('t');
const attr = (re, attrs) => { const m = re.exec(attrs); return m ? (m[1] ?? m[2]) : null; };

// The last column a workbook can have, XFD, counted from 0.
const LAST_COL = 16383;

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

/** The message for a cell reference past the last column. */
export const pastLastCol = (part, ref) =>
  `This Excel file is damaged: its part ${part} names a cell, ${ref.slice(0, 20)}, past the last column a workbook can have (XFD).`;

// Reads the rows of a sheet part `part` into `grid` as the XML reader walks it. Every `row` makes
// a row; each `c` in it gives a cell at the column of its reference, or right after the last cell.
// Throws the refusals of limits.js as soon as the sheet holds more than a file may.
function sheetRows(grid, strings, part) {
  const count = capCounter();
  let cells = null;
  let cell = null; // { col, type, v (first v's text, or null), inV, inline, inT }
  return {
    open(name, attrs, empty) {
      if (name === 'row') { count.row(); cells = []; } else if (name === 'c' && cells) {
        count.cell();
        const ref = attr(R_ATTR, attrs);
        const col = ref ? colOf(ref) : cells.length;
        if (col > LAST_COL) throw new Error(pastLastCol(part, ref));
        cell = { col: col < 0 ? cells.length : col, type: attr(T_ATTR, attrs), v: null, inV: false, inline: '', inT: 0 };
      } else if (cell && !empty) {
        if (name === 'v' && cell.v === null) { cell.v = ''; cell.inV = true; } else if (name === 't') cell.inT++;
      } else if (cell && name === 'v' && cell.v === null) cell.v = '';
    },
    close(name) {
      if (!cell) {
        if (name === 'row' && cells) { if (cells.length && !blankRow(cells)) grid.push(cells); cells = null; }
        return;
      }
      if (name === 'v') cell.inV = false;
      else if (name === 't' && cell.inT) cell.inT--;
      else if (name === 'c') {
        const c = cell;
        const v = c.type === 'inlineStr' ? c.inline
          : c.type === 's' ? (c.v === null ? '' : strings[parseInt(c.v, 10)] ?? '') : (c.v ?? '');
        cell = null;
        if (!count.keeps(c.col, v)) return;
        while (cells.length < c.col) cells.push('');
        cells[c.col] = v;
      }
    },
    text(s) {
      if (!cell) return;
      if (cell.inV) cell.v += s;
      if (cell.inT) cell.inline += s;
    },
  };
}

/** The first worksheet of the workbook in `buf`: { rows, the grid; date1904, true when the
 *  workbook counts its serial dates from 1904 }. onProgress, when given, hears the share of the
 *  work done; the reader pauses now and then so the page stays responsive. */
export async function readXLSX(buf, onProgress) {
  const zip = await unzip(buf);
  const { sheet, strings: sstPath, date1904 } = await locate(zip);
  if (!sheet) throw new Error(NO_SHEET);
  const sstText = await zip.read(sstPath);
  const strings = sstText == null ? [] : sharedStrings(sstText, sstPath);
  const text = await zip.read(sheet, (f) => onProgress?.(0.3 * f));

  const rows = [];
  const reader = xmlReader(text, sheet, sheetRows(rows, strings, sheet));
  const pause = pauser();
  while (reader.run(20000)) {
    if (pause.due()) {
      onProgress?.(0.3 + 0.7 * (reader.at() / text.length));
      await pause.now();
    }
  }
  onProgress?.(1);
  return { rows, date1904 };
}
