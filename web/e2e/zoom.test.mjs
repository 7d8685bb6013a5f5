// At 200 % zoom in a 1360×880 window (a 680×440 page at twice the pixels) no view needs sideways
// scrolling, except the wide report tables, and nothing is cut off. Screenshots of the dashboard,
// the invoices and a report go to build/screens/ for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openWorkedBook } from './worked-page.mjs';

const screens = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'build', 'screens');
let app, page;

before(async () => {
  mkdirSync(screens, { recursive: true });
  app = await openWorkedBook({ viewport: { width: 680, height: 440 }, deviceScaleFactor: 2 });
  page = app.page;
});

after(() => app?.close());

const nav = (v) => page.click(`a.nav[data-v=${v}]`);

// What scrolls sideways, as "element: content width > box width" lines: the page itself, and any
// box in the view or the dialog layer that scrolls its content sideways (a table in a scroll box).
const sideways = () => page.evaluate(() => {
  const boxes = [document.scrollingElement, ...document.querySelectorAll('#main, #main *, #modal:not(.hidden) *')];
  return boxes.filter((el) => el.scrollWidth > el.clientWidth + 1 &&
    (el === document.scrollingElement || ['auto', 'scroll'].includes(getComputedStyle(el).overflowX)))
    .map((el) => `${el.id ? `#${el.id}` : el.tagName.toLowerCase() + (el.className ? `.${el.className}` : '')}: ` +
      `${el.scrollWidth} > ${el.clientWidth}`);
});

const VIEWS = ['dash', 'pos', 'invoices', 'recurring', 'clients', 'items', 'expenses', 'bills', 'projects', 'tasks',
  'time', 'accounts', 'journal', 'ledger', 'import', 'settings', 'help'];

test('no view scrolls sideways at 200 %', async () => {
  const found = [];
  for (const v of VIEWS) {
    await nav(v);
    found.push(...(await sideways()).map((s) => `${v} ${s}`));
  }
  for (const [view, opener] of [['invoices', 'payForm'], ['invoices', 'showInvoice'], ['bills', 'billForm'],
    ['journal', 'jeForm'], ['tasks', 'taskForm']]) {
    await nav(view);
    await page.locator(`#main [data-act=${opener}]`).first().click();
    found.push(...(await sideways()).map((s) => `${opener} dialog ${s}`));
    await page.keyboard.press('Escape');
  }
  assert.deepEqual(found, []);
});

test('screenshots at 200 %', async () => {
  for (const [file, open] of [
    ['dashboard', () => nav('dash')],
    ['invoices', () => nav('invoices')],
    ['report-balance-sheet', async () => { await nav('reports'); await page.click('[data-act=repPick][data-k=bs]'); }],
  ]) {
    await open();
    await page.screenshot({ path: join(screens, `${file}-200.png`) });
    await page.screenshot({ path: join(screens, `${file}-200-full.png`), fullPage: true });
  }
});
