// The workbook reader in Chromium, with the browser's own XML parser and decompressor: every real
// workbook of the corpus, workbooks LibreOffice wrote from CSV, and small made workbooks that each
// show one rule or one kind of damage.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';
import { openModules, readInPage } from './modules.mjs';
import { makeWorkbook, makeZip } from '../test/fixtures/zip-maker.mjs';
import { MAX_ROWS, TOO_LONG } from '../src/import/limits.js';
import { pastLastCol } from '../src/import/xlsx.js';

const corpus = new URL('../../../shared/corpus/xlsx/', import.meta.url).pathname;
const fixtures = new URL('../test/fixtures/import/', import.meta.url).pathname;
let m;
before(async () => { m = await openModules(); });
after(() => m.close());

// Reads made bytes as a workbook file.
function readMade(bytes, name = 'made.xlsx') {
  const p = join(tmpdir(), `tw-${process.pid}-${name}`);
  writeFileSync(p, bytes);
  return readInPage(m.page, p, name);
}

// The first rows of each corpus workbook, as the file stores them (serial dates, raw numbers).
const CORPUS = {
  'DataTypesFormats.xlsx': [6, [['Date', '44035.0'], ['Date Time', '44035.375'], ['Currency', '123.0']]],
  'date_1904.xlsx': [3, [['42735', '15'], ['42736', '16'], ['10.6320601851852', '17']]],
  'date_iso.xlsx': [6, [['2021-01-01'], ['2021-01-01T10:10:10'], ['10:10:10']]],
  'formatted_inline_string.xlsx': [1, [['Regular Bold']]],
  'issue_261.xlsx': [55, [['String Value 32', '', '', '', '', '', '', ''],
    ['String Value 29', '45000', '', '', '', 'String Value 43', '901', '']]],
  'minimal_112.xlsx': [3, [['Sheet', 'JS'], ['123', '1.23'], ['1', '0.123']]],
  'no_cell_ids.xlsx': [2, [['Date', 'Agency', 'Customer', 'Campaign', 'Publisher', 'Format', 'Inventory', 'Impressions',
    'Clicks', 'CTR (%)', 'Price', 'Price model', 'Revenue'], ['At the moment no data for report']]],
  'rich_text_stress.xlsx': [14, [['normal', 'this text is normal, sure enough'], ['bold', 'this text is bold, sure enough']]],
  'sheets_order.xlsx': [26, [['x', 'y'], ['-10', '-1000'], ['-9', '-729']]],
  'wtf_path.xlsx': [6, [['1', '2', '3', '', ''], ['1', '0', '', 'sheetjs'], ['foo    bar', 'baz', '41689.4375', '0.3']]],
  'xlsx-stream-d-date-cell.xlsx': [13, [['String', 'てすと', '&\'";<>', '&amp;'], ['Integer', '1', '2', '-3'],
    ['Float', '1.5', '0.3', '1.23456789e+22'], ['Boolean', '1', '0']]],
};

test('every corpus workbook gives the first rows it holds', async () => {
  for (const [f, [count, first]] of Object.entries(CORPUS)) {
    const { rows, error } = await readInPage(m.page, corpus + f);
    assert.equal(error, undefined, f);
    assert.equal(rows.length, count, f);
    assert.deepEqual(rows.slice(0, first.length), first, f);
  }
  const fixed = await readInPage(m.page, corpus + 'issue_261_fixed_by_excel.xlsx');
  assert.deepEqual(fixed.rows, (await readInPage(m.page, corpus + 'issue_261.xlsx')).rows, 'the same data re-saved by Excel');
});

test('workbooks LibreOffice wrote: titles, dates as serial days, numbers as stored', async () => {
  const aging = (await readInPage(m.page, fixtures + 'ar-aging.xlsx')).rows;
  assert.deepEqual(aging.slice(2, 5), [['As of December 31, 2024'],
    ['', 'Type', 'Date', 'Num', 'Due Date', 'Open Balance'], ['Acme Landscaping', 'Invoice', '45611', '1001', '45641', '500']]);
  const tb = (await readInPage(m.page, fixtures + 'trial-balance.xlsx')).rows;
  assert.deepEqual(tb[3], ['1000 · Checking', '5000']);
  assert.deepEqual((await readInPage(m.page, fixtures + 'customers.xlsx')).rows[3], ['', 'Cy', 'Diaz', 'cy@diaz.test']);
});

test('cells: gaps filled, cells without a reference follow on, inline and shared strings alike, prefixed names ignored', async () => {
  const cases = [
    [{ sheetData: '<row r="2"><c r="A2" t="s"><v>0</v></c><c r="C2"><v>3</v></c></row>', strings: ['a'] }, [['a', '', '3']]],
    [{ sheetData: '<row><c r="B1"><v>1</v></c><c><v>2</v></c><c t="s"><v>9</v></c></row>', strings: [] }, [['', '1', '2', '']]],
    [{ sheetData: '<row><c t="inlineStr"><is><r><t>Reg</t></r><r><rPr/><t>ular</t></r></is></c></row>' }, [['Regular']]],
    [{ sheetData: '<row><c t="s"><v>0</v></c></row>', strings: ['Regular'] }, [['Regular']]],
    [{ sheetData: '<row><c r="A1"><v> </v></c></row><row/><row><c r="AA3" t="b"><v>1</v></c></row>' },
      [[...Array(26).fill(''), '1']]],
    [{ sheet: '<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>' +
      '<x:row><x:c><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>' }, []],
  ];
  for (const [wb, want] of cases) assert.deepEqual((await readMade(makeWorkbook(wb))).rows, want, JSON.stringify(wb));
});

test('the first tab is found through the relationships, even when stored in another part', async () => {
  const rel = (id, target, type) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${type}" Target="${target}"/>`;
  const rels = (...r) => `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${r.join('')}</Relationships>`;
  const sheet = (v) => `<worksheet><sheetData><row><c t="inlineStr"><is><t>${v}</t></is></c></row></sheetData></worksheet>`;
  const bytes = makeZip([
    ['_rels/.rels', rels(rel('rId1', 'book/wb.xml', 'officeDocument'))],
    ['book/wb.xml', '<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>' +
      '<sheet name="b" r:id="rId7"/><sheet name="a" r:id="rId1"/></sheets></workbook>'],
    ['book/_rels/wb.xml.rels', rels(rel('rId1', 'sheets/one.xml', 'worksheet'), rel('rId7', '../other/two.xml', 'worksheet'))],
    ['book/sheets/one.xml', sheet('one')],
    ['other/two.xml', sheet('two')],
  ]);
  assert.deepEqual((await readMade(bytes)).rows, [['two']]);
});

test('a damaged or hostile workbook is refused with a clear message', async () => {
  const part = 'xl/worksheets/sheet1.xml';
  const cases = [
    [makeWorkbook({ sheet: '<worksheet><sheetData><row><c><v>1</v></row></sheetData></worksheet>' }),
      `This Excel file is damaged: its part ${part} is not well-formed XML.`],
    [makeWorkbook({ sheet: '<!DOCTYPE x [<!ENTITY a "aaaa">]><worksheet><sheetData/></worksheet>' }),
      `This Excel file is damaged: its part ${part} is not well-formed XML.`],
    [makeZip([[part, new Uint8Array(30 * 1024 * 1024)]]),
      `This Excel file cannot be read: its part ${part} unpacks to far more data than a workbook holds ` +
      '(over 200 MB, or over 200 times its packed size). The file may be damaged or made to harm.'],
    [makeZip([['xl/styles.xml', '<styleSheet/>']]), 'No worksheet found in this Excel file.'],
    [makeWorkbook({ sheetData: '<row><c r="ZZZZZZ1"><v>1</v></c></row>' }), pastLastCol(part, 'ZZZZZZ1')],
    [makeWorkbook({ sheetData: Array.from({ length: MAX_ROWS + 1 }, (_, i) => `<row><c><v>${i % 97}</v></c></row>`).join('') }), TOO_LONG],
    [new TextEncoder().encode('name,price\nA,1\n'), 'This does not look like an Excel file.'],
  ];
  for (const [bytes, msg] of cases) assert.deepEqual(await readMade(bytes), { error: msg });
});
