#!/usr/bin/env node
// Import reader benchmark: reads a 10,000-row .xlsx and a 50,000-row CSV in Chromium with the
// page's own reader (readImportFile) and with SheetJS (npm "xlsx", a benchmark-only development
// package) on the same bytes in the same page, and prints the median of several runs of each.
// Both produce the whole grid of text cells. The files are written by SheetJS's own writer into
// build/bench/, so our reader meets a workbook it did not shape.
//   node tools/bench-import.mjs [runs]
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import XLSX from 'xlsx';
import { openModules } from '../web/e2e/modules.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'build', 'bench');
const runs = Number(process.argv[2]) || 7;
mkdirSync(out, { recursive: true });

// Rows like a customer or aging export: names, text, money, dates, counts.
function table(n) {
  const rows = [['Customer', 'Email', 'Phone', 'City', 'State', 'Invoice', 'Date', 'Due Date', 'Open Balance', 'Terms']];
  for (let i = 1; i <= n; i++) {
    rows.push([`Customer ${i % 3000} & Sons, Inc.`, `c${i}@example.com`, `555-${String(i % 10000).padStart(4, '0')}`,
      ['Sacramento', 'Fresno', 'Reno', 'Eugene'][i % 4], ['CA', 'NV', 'OR'][i % 3], `INV-${10000 + i}`,
      `${1 + (i % 12)}/${1 + (i % 28)}/2024`, 45292 + (i % 365), Math.round(i * 137.31) / 100, 'Net 30']);
  }
  return rows;
}

const xlsxPath = join(out, 'import-10000.xlsx');
const csvPath = join(out, 'import-50000.csv');
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(table(10000)), 'Aging');
XLSX.writeFile(wb, xlsxPath);
writeFileSync(csvPath, XLSX.utils.sheet_to_csv(XLSX.utils.aoa_to_sheet(table(50000))));

const m = await openModules();
await m.page.addScriptTag({ url: '/node_modules/xlsx/dist/xlsx.full.min.js' });

async function measure(path) {
  const name = path.split('/').pop();
  return m.page.evaluate(async ([bytes, name, runs]) => {
    const { readImportFile } = await import('/web/src/import/read.js');
    const data = new Uint8Array(bytes);
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    const time = async (fn) => {
      const ms = [];
      let rows = 0;
      for (let i = 0; i < runs; i++) {
        const t = performance.now();
        rows = await fn();
        ms.push(performance.now() - t);
      }
      return { ms: median(ms), rows };
    };
    const ours = await time(async () => (await readImportFile(new File([data], name))).rows.length);
    const sheetjs = await time(async () => {
      const book = XLSX.read(data, { type: 'array' });
      return XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1, raw: false }).length;
    });
    return { ours, sheetjs };
  }, [[...readFileSync(path)], name, runs]);
}

console.log(`median of ${runs} runs, Chromium, same bytes in the same page`);
for (const [label, path, goal, within] of [
  ['10,000-row .xlsx', xlsxPath, 'goal ≤ 1.5× SheetJS', 1.5],
  ['50,000-row CSV  ', csvPath, 'goal: faster than SheetJS', 1],
]) {
  const { ours, sheetjs } = await measure(path);
  const ratio = ours.ms / sheetjs.ms;
  console.log(`${label}  ours ${ours.ms.toFixed(0)} ms (${ours.rows} rows)  SheetJS ${sheetjs.ms.toFixed(0)} ms ` +
    `(${sheetjs.rows} rows)  ratio ${ratio.toFixed(2)}×  ${goal}: ${ratio <= within ? 'met' : 'NOT met'}`);
}
await m.close();
