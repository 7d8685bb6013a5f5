// The first worksheet of an Excel workbook (.xlsx, Office Open XML) as a grid of text cells.
//
// The parts are found through the package's relationships, as Excel finds them: _rels/.rels
// names the workbook, the workbook's own relationships name its first tab's sheet and its shared
// strings. Targets are resolved against the folder of the part that names them. Elements are
// matched by their name as written, so a workbook whose parts prefix their element names (x:row)
// yields no rows.
//
// Styles and number formats are not read: a date arrives as its serial day number and a number as
// the digits the file stores. Blank rows are dropped, and rows the file leaves out leave no gap.
import { unzip } from './zip.js';
import { blankRow } from './delim.js';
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

// The relationship id of the workbook's first `sheet`: its attribute r:id, or its id attribute
// under whatever prefix the part binds to the relationships namespace.
function firstSheetId(text, path) {
  const prefixes = new Set(['r']);
  let first = null;
  readXml(text, path, {
    open(name, attrs) {
      if (attrs.includes('xmlns:')) {
        for (const [k, v] of Object.entries(attrsOf(attrs))) if (k.startsWith('xmlns:') && REL_NS.includes(v)) prefixes.add(k.slice(6));
      }
      if (name === 'sheet' && !first) first = attrsOf(attrs);
    },
    close: ignore,
    text: ignore,
  });
  if (!first) return '';
  for (const p of prefixes) if (first[`${p}:id`]) return first[`${p}:id`];
  return '';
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
    const rel = wbRels.get(firstSheetId(wbText, wbPath));
    if (rel) found.sheet = resolvePart(base, rel.target);
  }
  return found;
}

// The shared strings: each `si` gives the text of all `t` elements inside it, joined (plain and
// rich-text strings alike).
function sharedStrings(text, path) {
  const out = [];
  let cur = null;
  let inT = 0;
  readXml(text, path, {
    open(name, attrs, empty) {
      if (name === 'si') cur = '';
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

// Reads the rows of a sheet part into `grid` as the XML reader walks it. Every `row` makes a
// row; each `c` in it gives a cell at the column of its reference, or right after the last cell.
function sheetRows(grid, strings) {
  let cells = null;
  let cell = null; // { col, type, v (first v's text, or null), inV, inline, inT }
  return {
    open(name, attrs, empty) {
      if (name === 'row') cells = [];
      else if (name === 'c' && cells) {
        const ref = attr(R_ATTR, attrs);
        const col = ref ? colOf(ref) : cells.length;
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
        while (cells.length < c.col) cells.push('');
        cells[c.col] = v;
        cell = null;
      }
    },
    text(s) {
      if (!cell) return;
      if (cell.inV) cell.v += s;
      if (cell.inT) cell.inline += s;
    },
  };
}

/** The grid of the first worksheet of the workbook in `buf`. onProgress, when given, hears the
 *  share of the work done; the reader pauses now and then so the page stays responsive. */
export async function readXLSX(buf, onProgress) {
  const zip = await unzip(buf);
  const { sheet, strings: sstPath } = await locate(zip);
  const sstText = await zip.read(sstPath);
  const strings = sstText == null ? [] : sharedStrings(sstText, sstPath);

  let path = sheet;
  let text = await zip.read(path, (f) => onProgress?.(0.3 * f));
  if (text == null) {
    path = zip.names.find((n) => /^xl\/worksheets\/sheet\d+\.xml$/.test(n))
      || zip.names.find((n) => /(^|\/)worksheets\/sheet\d+\.xml$/.test(n));
    text = path ? await zip.read(path) : null;
  }
  if (text == null) throw new Error(NO_SHEET);

  const grid = [];
  const reader = xmlReader(text, path, sheetRows(grid, strings));
  const pause = pauser();
  while (reader.run(20000)) {
    if (pause.due()) {
      onProgress?.(0.3 + 0.7 * (reader.at() / text.length));
      await pause.now();
    }
  }
  onProgress?.(1);
  return grid;
}
