// At 200 % zoom in a 1360×880 window (a 680×440 page at twice the pixels) no view needs sideways
// scrolling, except the wide report tables, and nothing is cut off: no table or its buttons pass
// their box, even with the room a window's scroll bar takes. Screenshots of the dashboard, the
// invoices and a report go to build/screens/ for a person to look at.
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

// Tables, and the buttons in them, that reach past the right edge of the box they are drawn in (the
// box's content edge), or that make a box scroll sideways: "view table in box: right > edge".
// The import preview (.scrollbox) scrolls on purpose; any other table must fit.
const overflowing = (where) => page.evaluate((at) => {
  const name = (el) => el.id ? `#${el.id}` : el.tagName.toLowerCase() + [...el.classList].map((c) => `.${c}`).join('');
  const found = [];
  for (const t of document.querySelectorAll('#main table, #modal:not(.hidden) table')) {
    const box = t.parentElement;
    if (box.closest('.scrollbox')) continue;
    const r = box.getBoundingClientRect();
    const cs = getComputedStyle(box);
    const edge = r.right - parseFloat(cs.borderRightWidth) - (cs.overflowX === 'visible' ? parseFloat(cs.paddingRight) : 0);
    for (const el of [t, ...t.querySelectorAll('.btn')]) {
      const right = el.getBoundingClientRect().right;
      if (right > edge + 0.5) found.push(`${at} ${name(el)} in ${name(box)}: ${right.toFixed(1)} > ${edge.toFixed(1)}`);
    }
    if (box.scrollWidth > box.clientWidth) found.push(`${at} ${name(box)} scrolls: ${box.scrollWidth} > ${box.clientWidth}`);
  }
  return found;
}, where);

test('no table or button in one passes its box at 200 %, with room for the window scroll bar', async () => {
  // A window's own scroll bar (15 pixels, 7.5 at 200 %) narrows the page the test browser draws
  // without one: the tables must fit with that much less room.
  await page.setViewportSize({ width: 672, height: 440 });
  try {
    const found = [];
    for (const v of VIEWS) {
      await nav(v);
      found.push(...await overflowing(v));
    }
    // The invoice form with a line of each item, and the dialogs that hold tables.
    await nav('pos');
    for (const tile of await page.locator('#posTiles .tile').all()) await tile.click();
    found.push(...await overflowing('invoice form'));
    await page.click('[data-act=clearCart]');
    for (const [view, opener] of [['invoices', 'showInvoice'], ['bills', 'billForm'], ['journal', 'jeForm']]) {
      await nav(view);
      await page.locator(`#main [data-act=${opener}]`).first().click();
      found.push(...await overflowing(`${opener} dialog`));
      await page.keyboard.press('Escape');
    }
    assert.deepEqual(found, []);
  } finally {
    await page.setViewportSize({ width: 680, height: 440 });
  }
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
