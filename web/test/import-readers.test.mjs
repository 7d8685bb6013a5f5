import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { parseDelim, sniffDelim } from '../src/import/delim.js';
import { decodeText } from '../src/import/text.js';
import { iifTables } from '../src/import/iif.js';
import { OLD_XLS, readImportFile } from '../src/import/read.js';
import { NOT_EXCEL, tooBig, unzip } from '../src/import/zip.js';
import { MAX_COLS, MAX_ROWS, TOO_LONG, TOO_MANY_CELLS, TOO_WIDE } from '../src/import/limits.js';
import { NO_SHEET, noSheetFor, pastLastCol } from '../src/import/xlsx.js';
import { parseDate } from '../src/import/values.js';
import { makeWorkbook, makeZip } from './fixtures/zip-maker.mjs';

const corpus = new URL('../../../shared/corpus/', import.meta.url).pathname;
const fileOf = (bytes, name) => new File([bytes], name);
const read = (text, name = 'x.csv') => readImportFile(fileOf(new TextEncoder().encode(text), name));

test('delimited text: quotes, line ends and blank rows', () => {
  const cases = [
    ['a,"b,c",d', [['a', 'b,c', 'd']]],
    ['"say ""hi""",x', [['say "hi"', 'x']]],
    ['"two\nlines",next\nrow2,y', [['two\nlines', 'next'], ['row2', 'y']]],
    ['ab"c"d,e', [['ab"c"d', 'e']]],
    ['"quoted"tail,z', [['quotedtail', 'z']]],
    ['a,b\r\nc,d\r\n', [['a', 'b'], ['c', 'd']]],
    ['a,b\rc,d\r', [['a', 'b'], ['c', 'd']]],
    ['\n\r\n  \n,,,\n \t ,\n', []],
    ['x,\n,\ny,', [['x', ''], ['y', '']]],
    ['"never closed,\nstill', [['never closed,\nstill']]],
    [' a , b ', [[' a ', ' b ']]],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseDelim(text, ','), want, JSON.stringify(text));
  assert.deepEqual(parseDelim('a\t"b\tc"\td', '\t'), [['a', 'b\tc', 'd']]);
});

test('the delimiter is tab only when the first line has more tabs than commas', () => {
  for (const [text, d] of [['a\tb\tc\n1,2,3,4,5', '\t'], ['a\tb,c\nx', ','], ['plain\n\t\t\t', ','], ['a,b', ',']]) {
    assert.equal(sniffDelim(text), d, JSON.stringify(text));
  }
});

test('every csv-spectrum file reads as its expected records', async () => {
  const dir = join(corpus, 'csv-spectrum');
  for (const f of readdirSync(join(dir, 'csvs'))) {
    const { rows } = await readImportFile(fileOf(readFileSync(join(dir, 'csvs', f)), f));
    const [head, ...body] = rows;
    const got = body.map((r) => Object.fromEntries(head.map((h, i) => [h, r[i]])));
    assert.deepEqual(got, JSON.parse(readFileSync(join(dir, 'json', f.replace('.csv', '.json')), 'utf8')), f);
  }
});

test('text in UTF-8, UTF-16 with a byte-order mark and Windows-1252 reads as typed', () => {
  const typed = 'Name,City\nCafé Olé,Zürich – “quoted”\n';
  const utf16le = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(typed, 'utf16le')]);
  const utf16be = Buffer.from(utf16le);
  utf16be.swap16();
  const cp1252 = Buffer.from(typed.replace('–', '\x96').replace('“', '\x93').replace('”', '\x94'), 'latin1');
  const cases = [
    ['UTF-8', Buffer.from(typed)],
    ['UTF-8 with BOM', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(typed)])],
    ['UTF-16 LE', utf16le],
    ['UTF-16 BE', utf16be],
    ['Windows-1252', cp1252],
  ];
  for (const [what, bytes] of cases) assert.equal(decodeText(new Uint8Array(bytes)), typed, what);
});

test('a byte-order mark is always dropped, and a stray Windows-1252 byte in UTF-8 text spoils nothing else', async () => {
  const bom = Buffer.from([0xef, 0xbb, 0xbf]);
  const stray = (before, byte, after) => Buffer.concat([bom, Buffer.from(before), Buffer.from([byte]), Buffer.from(after)]);
  const cases = [
    [stray('Name,City\nCafé Olé,Zürich ', 0x96, ' Nord\n'), 'Name,City\nCafé Olé,Zürich – Nord\n'],
    [stray('“quoted” ', 0xe9, 't\u00e9 😀\n'), '“quoted” été 😀\n'],
    // A lead byte without its continuation, and one cut off at the very end.
    [stray('a', 0xc3, 'b'), 'aÃb'], [stray('ü', 0xe2, ''), 'üâ'],
    [Buffer.concat([bom, Buffer.from('caf\xe9', 'latin1')]), 'café'],
  ];
  for (const [bytes, want] of cases) assert.equal(decodeText(new Uint8Array(bytes)), want, JSON.stringify(want));

  const iif = stray('!CUST\tNAME\tCOMPANYNAME\nCUST\tJosé\tJosé', 0x92, 's Café\n');
  assert.deepEqual((await readImportFile(fileOf(iif, 'customers.iif'))).iif.CUST, {
    head: ['NAME', 'COMPANYNAME'], rows: [['José', 'José’s Café']],
  });
});

test('a tab-separated file with a byte-order mark: the first header carries nothing invisible', async () => {
  const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('Name\tEmail\nAnn\ta@x.com\n')]);
  assert.deepEqual((await readImportFile(fileOf(bytes, 'list.TXT'))).rows, [['Name', 'Email'], ['Ann', 'a@x.com']]);
});

test('an .xls file is refused with advice; a damaged or foreign .xlsx with a clear message', async () => {
  await assert.rejects(read('x', 'Old Book.XLS'), { message: OLD_XLS });
  await assert.rejects(read('name,price\n', 'list.xlsx'), { message: NOT_EXCEL });
});

test('interchange files: tables by their declarations, rows in any letter case, quotes around a cell dropped, a second declaration starts over', () => {
  const t = iifTables('!CUST\tNAME\t EMAIL \r\nCUST\tAnn\ta@x\ncust\t"Lee, ""Bo"""\t"\nTRNS\tignored\n\n!TERMS\tNAME\nTERMS\tNet 30\n');
  assert.deepEqual(t, {
    CUST: { head: ['NAME', 'EMAIL'], rows: [['Ann', 'a@x'], ['Lee, "Bo"', '"']] },
    TERMS: { head: ['NAME'], rows: [['Net 30']] },
  });
  assert.deepEqual(iifTables('!CUST\tNAME\nCUST\tAnn\n!CUST\tNAME\tPHONE\nCUST\tBob\t555\n').CUST,
    { head: ['NAME', 'PHONE'], rows: [['Bob', '555']] });
});

test('every corpus .iif file gives its tables', async () => {
  const want = {
    'qbd-all-lists-sample.IIF': { ACCNT: 106, CUST: 65, VEND: 38, TERMS: 7, SALESTAXCODE: 4, 'QB ONLINE': 7, INVITEM: 16 },
    'sample-qbd-accounts.IIF': { HDR: 1, ACCNT: 105, 'QB ONLINE': 7 },
    'sample-qbd-customers.IIF': { HDR: 1, CUSTNAMEDICT: 30, ENDCUSTNAMEDICT: 1, CUST: 65 },
    // The second !INVITEM declaration (group items) replaces the first block of 43 items.
    'sample-qbd-items.IIF': { HDR: 1, CUSTITEMDICT: 15, ENDCUSTITEMDICT: 1, INVITEM: 16, ENDGRP: 4 },
    'sample-qbd-payment-terms.IIF': { HDR: 1, TERMS: 7 },
    'sample-qbd-sales-tax-codes.IIF': { HDR: 1, SALESTAXCODE: 3 },
    'stripe-export-basic.iif': { TRNS: 8, SPL: 11, ENDTRNS: 8 },
  };
  const dir = join(corpus, 'iif');
  const tables = {};
  for (const f of readdirSync(dir)) {
    const { iif } = await readImportFile(fileOf(readFileSync(join(dir, f)), f));
    tables[f] = iif;
    for (const [name, n] of Object.entries(want[f])) assert.equal(iif[name]?.rows.length, n, `${f} ${name}`);
  }
  const accts = tables['sample-qbd-accounts.IIF'].ACCNT;
  const row = (name) => Object.fromEntries(accts.head.map((h, i) => [h, accts.rows.find((r) => r[0] === name)[i]]));
  assert.deepEqual([row('Checking').OBAMOUNT, row('Cash Expenditures').OBAMOUNT], ['99,250.02', '225.23']);
  assert.deepEqual(accts.head.slice(0, 3), ['NAME', 'REFNUM', 'TIMESTAMP']);
  assert.ok(accts.head.includes('OBAMOUNT'));
  const cust = tables['sample-qbd-customers.IIF'].CUST;
  assert.ok(cust.rows.some((r) => r[0] === 'Balak, Mike:330 Main St'), 'the quotes QuickBooks adds are not part of the name');
  const stripe = tables['stripe-export-basic.iif'];
  assert.deepEqual(stripe.TRNS.head.slice(0, 4), ['TRNSID', 'TRNSTYPE', 'DATE', 'ACCNT']);
});

test('a ZIP archive: stored and deflated entries by name, the later of two with one name, none for a missing name', async () => {
  const zip = await unzip(makeZip([
    ['a.txt', 'stored text', { stored: true }], ['b.xml', '<x>é</x>'.repeat(50)], ['a.txt', 'second'],
  ]));
  assert.deepEqual(zip.names, ['b.xml', 'a.txt']);
  assert.equal(await zip.read('a.txt'), 'second');
  assert.equal(await zip.read('b.xml'), '<x>é</x>'.repeat(50));
  assert.equal(await zip.read('nope'), null);
});

test('a ZIP entry that inflates too far is refused while it inflates; damage gives a clear message', async () => {
  const bomb = await unzip(makeZip([['xl/worksheets/sheet1.xml', new Uint8Array(20 * 1024 * 1024)]]));
  await assert.rejects(bomb.read('xl/worksheets/sheet1.xml'), { message: tooBig('xl/worksheets/sheet1.xml') });

  const good = makeZip([['p.xml', 'hello '.repeat(1000)]]);
  const cut = new Uint8Array(good);
  cut.fill(0xff, 30 + 5, 30 + 12); // scribble over the compressed bytes
  await assert.rejects((await unzip(cut)).read('p.xml'), /damaged: its part p.xml could not be unpacked/);
  await assert.rejects(unzip(good.slice(0, good.length - 30)), { message: NOT_EXCEL });
});

test('workbook XML: elements, text and entities in order; anything not well-formed refused', async () => {
  const { readXml } = await import('../src/import/xml.js');
  const walk = (text) => {
    const seen = [];
    readXml(text, 'p.xml', {
      open: (n, a, empty) => seen.push(`<${n}${empty ? '/' : ''}`), close: (n) => seen.push(`</${n}`), text: (s) => seen.push(s),
    });
    return seen;
  };
  assert.deepEqual(walk('\ufeff<?xml version="1.0"?><!-- c --><a x=\'1\' y="&amp;"><b/>A&lt;&#66;&#x43;<![CDATA[<d>]]></a>\n'),
    ['<a', '<b/', '</b', 'A<BC', '<d>', '</a']);
  for (const bad of ['<a><b></a></b>', '<a>', '<a></a><b/>', 'x<a/>', '<a>&nbsp;</a>', '<a>& b</a>', '<a b=1/>',
    '<a b="1"', '<!DOCTYPE a><a/>', '<a>&#0;</a>', '']) {
    assert.throws(() => walk(bad), { message: 'This Excel file is damaged: its part p.xml is not well-formed XML.' }, bad);
  }
});

// A workbook whose first tab, "Sales", is bound to `target` by the workbook's relationships; a
// sheet1.xml of another tab sits beside it, so reading the wrong sheet shows.
function bookWith(target, parts = [], { date1904 } = {}) {
  const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const rel = (id, to, type) => `<Relationship Id="${id}" Type="${REL}/${type}" Target="${to}"/>`;
  const rels = (...r) => `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${r.join('')}</Relationships>`;
  const sheet = (v) => `<worksheet><sheetData><row><c t="inlineStr"><is><t>${v}</t></is></c></row></sheetData></worksheet>`;
  return makeZip([
    ['_rels/.rels', rels(rel('rId1', 'xl/workbook.xml', 'officeDocument'))],
    ['xl/workbook.xml', `<workbook xmlns:r="${REL}">${date1904 ? `<workbookPr date1904="${date1904}"/>` : ''}` +
      '<sheets><sheet name="Sales" r:id="rId9"/><sheet name="Other" r:id="rId1"/></sheets></workbook>'],
    ['xl/_rels/workbook.xml.rels', rels(rel('rId9', target, 'worksheet'), rel('rId1', 'worksheets/sheet1.xml', 'worksheet'))],
    ['xl/worksheets/sheet1.xml', sheet('other tab')],
    ...parts.map(([name, v]) => [name, sheet(v)]),
  ]);
}
const readBook = (bytes) => readImportFile(fileOf(bytes, 'book.xlsx'));

test('the sheet of the first tab is found however its target is written, and no other sheet is ever read', async () => {
  const sheet3 = [['xl/worksheets/sheet3.xml', 'sales']];
  const cases = [
    ['worksheets/sheet3.xml', sheet3], ['/xl/worksheets/sheet3.xml', sheet3], ['xl/worksheets/sheet3.xml', sheet3],
    ['worksheets\\sheet3.xml', sheet3], ['./worksheets/../worksheets/sheet3.xml', sheet3], ['Worksheets/Sheet3.XML', sheet3],
    ['worksheets/sales%20tab.xml', [['xl/worksheets/sales tab.xml', 'sales']]],
  ];
  for (const [target, parts] of cases) assert.deepEqual((await readBook(bookWith(target, parts))).rows, [['sales']], target);
  await assert.rejects(readBook(bookWith('worksheets/sheet3.xml')), { message: noSheetFor('Sales') });
  assert.equal(noSheetFor('Sales'), 'No worksheet found for the first tab, “Sales”, of this Excel file: the sheet that tab ' +
    'points to is not in the file. Open the file in your spreadsheet program, save it again as an Excel workbook (.xlsx), then try again.');
  // Without a workbook naming its tabs, the sheet beside it is all there is to read.
  assert.deepEqual((await readBook(makeZip([['xl/worksheets/sheet2.xml', '<worksheet><sheetData><row><c><v>2</v></c></row></sheetData></worksheet>']]))).rows, [['2']]);
  await assert.rejects(readBook(makeZip([['xl/styles.xml', '<styleSheet/>']])), { message: NO_SHEET });
});

test('a workbook in the 1904 date system says so, and its serial dates read as the days they are', async () => {
  const b1904 = await readImportFile(fileOf(readFileSync(join(corpus, 'xlsx', 'date_1904.xlsx')), 'date_1904.xlsx'));
  assert.equal(b1904.date1904, true);
  assert.deepEqual(b1904.rows.slice(0, 2).map((r) => parseDate(r[0], { date1904: b1904.date1904 })), ['2021-01-01', '2021-01-02']);
  const b1900 = await readImportFile(fileOf(readFileSync(join(corpus, 'xlsx', 'DataTypesFormats.xlsx')), 'd.xlsx'));
  assert.equal(b1900.date1904, false);
  assert.equal(parseDate(b1900.rows[0][1], { date1904: b1900.date1904 }), '2020-07-23');
  for (const [written, want] of [['1', true], ['true', true], ['0', false], ['false', false]]) {
    assert.equal((await readBook(bookWith('worksheets/sheet3.xml', [['xl/worksheets/sheet3.xml', 'x']], { date1904: written }))).date1904,
      want, written);
  }
});

// A workbook of `n` rows of one number each, packed small (yet not so small that the ZIP reader's
// own limit on unpacking would refuse it first).
const rowsSheet = (n) => makeWorkbook({ sheetData: Array.from({ length: n }, (_, i) => `<row><c><v>${i % 97}</v></c></row>`).join('') });
const text = (s) => new TextEncoder().encode(s);

test('a file far larger or wider than any export is refused at once with the reason, before a grid is built', async () => {
  const cases = [
    ['a workbook naming cell ZZZZZZ1', 'tiny.xlsx', makeWorkbook({ sheetData: '<row><c r="ZZZZZZ1"><v>1</v></c></row>' }),
      pastLastCol('xl/worksheets/sheet1.xml', 'ZZZZZZ1')],
    ['a CSV of 100,000 columns', 'wide.csv', text(Array.from({ length: 100000 }, (_, i) => `c${i}`).join(',') + '\n1,2\n'), TOO_WIDE],
    ['a workbook with a value in column 1,001', 'wide.xlsx', makeWorkbook({ sheetData: '<row><c r="A1"><v>1</v></c><c r="ALM1"><v>2</v></c></row>' }), TOO_WIDE],
    ['a workbook unfolding past the row cap', 'long.xlsx', rowsSheet(MAX_ROWS + 1), TOO_LONG],
    ['a CSV past the cell cap', 'cells.csv', text(`${','.repeat(MAX_COLS - 1)}x\n`.repeat(5001)), TOO_MANY_CELLS],
    ['an interchange file of 1,002 columns', 'wide.iif', text(`!CUST\tNAME${'\tX'.repeat(1000)}\nCUST\tAnn\n`), TOO_WIDE],
  ];
  for (const [what, name, bytes, message] of cases) {
    const t = performance.now();
    await assert.rejects(readImportFile(fileOf(bytes, name)), { message }, what);
    assert.ok(performance.now() - t < 5000, `${what}: refused in ${Math.round(performance.now() - t)} ms`);
  }
  assert.ok(rowsSheet(MAX_ROWS + 1).length < 64 * 1024, 'the long workbook is a small file');
  assert.equal(TOO_WIDE, 'This file cannot be imported: it holds more than 1,000 columns, far more than a list or report ' +
    'from another program holds. Check that it is the right file, or split it into smaller files, then try again.');
});

test('empty cells past the last column a file may use are dropped, not refused', async () => {
  const csv = await read(`Name,Email${','.repeat(5000)}\nAnn,a@x\n`);
  assert.equal(csv.rows[0].length, MAX_COLS);
  assert.deepEqual(csv.rows[1], ['Ann', 'a@x']);
  // Excel keeps a cell that holds only formatting, as far right as the last column.
  const book = makeWorkbook({ sheetData: '<row><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="XFD1" s="3"/></row>' });
  assert.deepEqual((await readBook(book)).rows, [['Name']]);
});
