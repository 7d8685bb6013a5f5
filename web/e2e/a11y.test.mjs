// The accessibility audit: axe-core under the WCAG 2.1 A and AA rules over every view of the worked
// book (lists, forms, every dialog, every report, the printed invoice), and over first-run setup.
// Nothing of impact "serious" or "critical" may be found.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openApp } from './harness.mjs';
import { EVENTS, historyText } from './history-file.mjs';
import { openWorkedBook } from './worked-page.mjs';
import { seriousViolations } from './axe.mjs';

// Rules left out of the audit, each with its reason. (None: every rule of the four sets runs.)
const DISABLED = [];

let app, page;

before(async () => {
  app = await openWorkedBook();
  page = app.page;
  page.on('dialog', (d) => d.accept());
  // The Audit Trail reads a history with a line that cannot be read among its events.
  writeFileSync(join(app.host.dataDir, 'history.jsonl'), `${historyText(EVENTS)}not an event\n`);
});

after(() => app?.close());

const nav = (v) => page.click(`a.nav[data-v=${v}]`);
const click = (sel) => page.locator(sel).first().click();
// A toast from the step before may be fading out while the page is checked: half-transparent, its
// text would be measured against the page behind it. The check waits until it has gone.
const audit = async () => {
  await page.waitForFunction(() => getComputedStyle(document.getElementById('toast')).opacity === '0');
  assert.deepEqual(await seriousViolations(page, DISABLED), []);
};

// The worked book has no estimates: the editor writes one, with an item line and a custom line.
async function writeEstimate(saveIt) {
  await nav('estimates');
  await click('[data-act=estNew]');
  await page.selectOption('#estClient', { index: 1 });
  await page.selectOption('#estItem', { index: 1 });
  await click('[data-act=estAddLine]');
  await page.fill('#estForm tr[data-li="1"] [data-l=desc]', 'Site visit');
  await page.fill('#estForm tr[data-li="1"] [data-l=price]', '80');
  if (!saveIt) return;
  await click('[data-act=estSave]');
  await page.keyboard.press('Escape');
  await nav('estimates');
}
const oneEstimate = async () => {
  await nav('estimates');
  if (!(await page.locator('#main [data-act=showEstimate]').count())) await writeEstimate(true);
};
// The worked book holds no credit memos: one is written through the form, for a customer who
// still owes on an invoice (so it can be applied), and the Credits & Refunds list is left open.
async function ensureMemo() {
  await nav('credits');
  if (await page.locator('#main [data-act=showCredit]').count()) return;
  await nav('invoices');
  await click('[data-act=invFilter][data-k=Unpaid]');
  const customer = (await page.locator('#main tbody tr td:nth-child(3)').first().textContent()).trim();
  await nav('credits');
  await click('[data-act=creditForm]');
  await page.selectOption('#crClient', { label: customer });
  await page.fill('#crLines [data-f=desc]', 'Goodwill');
  await page.fill('#crLines [data-f=price]', '10');
  await click('#crF button[type=submit]');
  await page.keyboard.press('Escape');
  await page.locator('#modal').waitFor({ state: 'hidden' });
}

// Each case brings the page to one state: a view with data in it, or a dialog open over one.
const VIEWS = [
  ['dashboard', () => nav('dash')],
  ['point of sale with lines in the cart', async () => { await nav('pos'); await click('.tile'); await click('.tile'); }],
  ['invoices', () => nav('invoices')],
  ['estimate editor with lines', () => writeEstimate(false)],
  ['estimates', () => writeEstimate(true)],
  ['recurring billing', () => nav('recurring')],
  ['statements of all customers with a balance', () => nav('statements')],
  ["one customer's statement in the transaction form", async () => {
    await nav('clients');
    await click('#main a[data-v=client]');
    await click('[data-act=stmFor]');
    await click('label.chip:has(input[value=activity])');
  }],
  ['credits & refunds', ensureMemo],
  ['customers', () => nav('clients')],
  ['one customer', async () => { await nav('clients'); await click('#main a[data-v=client]'); }],
  ['items', () => nav('items')],
  ['expenses', () => nav('expenses')],
  ['bills', () => nav('bills')],
  ['projects', () => nav('projects')],
  ['one project', async () => { await nav('projects'); await click('#main a[data-v=project]'); }],
  ['task board', () => nav('tasks')],
  ['time tracking', () => nav('time')],
  ['chart of accounts', () => nav('accounts')],
  ['journal entries', () => nav('journal')],
  ['general ledger', () => nav('ledger')],
  ['audit trail with changes shown and its check run', async () => {
    await nav('history');
    for (const n of ['5', '3']) await click(`#main table.history tr:has(td:first-child:text-is("${n}")) summary`);
    await click('[data-act=hvVerify]');
    await page.waitForSelector('.hvcheck[role=alert]');
  }],
  ['import', () => nav('import')],
  ['settings', () => nav('settings')],
  ['user guide', () => nav('help')],
];

// [name, view, opener]: the dialog opened by the first element matching the opener on the view.
const DIALOGS = [
  ['an invoice', 'invoices', '[data-act=showInvoice]'],
  ['receive payment', 'invoices', '[data-act=payForm]'],
  ['an estimate', 'estimates', null, async () => { await oneEstimate(); await click('[data-act=showEstimate]'); }],
  ['make an invoice from an estimate', 'estimates', null, async () => {
    await oneEstimate();
    await click('[data-act=showEstimate]');
    await click('#modal [data-act=estInvoiceForm]');
    // Past 100 %: the box confirming it shows.
    await page.check('#estInvF input[name=how][value=pct]');
    await page.fill('#estPct', '120');
    await page.locator('#estOver').waitFor();
  }],
  ['edit recurring schedule', 'pos', null, async () => {
    // The worked book bills nothing on a schedule: a monthly invoice is made first.
    await click('.tile');
    await page.selectOption('#posRepeat', 'monthly');
    await click('[data-act=saveCart]:not([data-paid])');
    await page.keyboard.press('Escape');
    await nav('recurring');
    await click('[data-act=recEdit]');
  }],
  ['new credit memo for an invoice', 'credits', null, async () => {
    await click('[data-act=creditForm]');
    await page.selectOption('#crClient', { index: 1 });
    await page.selectOption('#crSale', { index: 1 });
  }],
  ['a credit memo', 'credits', null, async () => { await ensureMemo(); await click('#main [data-act=showCredit]'); }],
  ['apply credit', 'credits', null, async () => {
    await ensureMemo();
    await click('#main [data-act=showCredit]');
    await click('#modal [data-act=creditApply]');
  }],
  ['refund credit', 'credits', null, async () => {
    await ensureMemo();
    await click('#main [data-act=showCredit]');
    await click('#modal [data-act=creditRefund]');
  }],
  ['find a sale to return', 'pos', '[data-act=findReturn]'],
  ['return from a sale', 'pos', null, async () => {
    await click('[data-act=findReturn]');
    await click('#retFound [data-act=returnForm]');
    await page.fill('#retF [data-q]', '1');
  }],
  ['new customer', 'clients', '[data-act=clientForm]'],
  ['customer record', 'clients', null, async () => { await click('#main a[data-v=client]'); await click('[data-act=siteForm]'); }],
  ['new item', 'items', '[data-act=itemForm]'],
  ['receive stock', 'items', '[data-act=stockIn]'],
  ['adjust stock', 'items', '[data-act=stockAdj]'],
  ['expense', 'expenses', '[data-act=expenseForm]'],
  ['new bill', 'bills', '[data-act=billForm]'],
  ['pay bill', 'bills', '[data-act=billPay]'],
  ['project', 'projects', '[data-act=projForm]'],
  ['task', 'tasks', '#board [data-act=taskForm]'],
  ['time', 'time', '[data-act=timeForm]'],
  ['invoice time', 'projects', null, async () => { await click('#main a[data-v=project]'); await click('[data-act=invTime]:not([disabled])'); }],
  ['manual journal entry', 'journal', '[data-act=jeForm]'],
  ['owner contribution', 'journal', '[data-act=quickJE][data-k=contrib]'],
  ['transfer', 'journal', '[data-act=quickJE][data-k=transfer]'],
  ['account', 'accounts', '[data-act=acctForm]'],
  ['check my numbers', 'import', '[data-act=impCheck]'],
  ['closing password', 'settings', null, async () => {
    // Closed through a date long before the book's records, with a password; moving it earlier asks for it.
    await page.fill('#closeDate', '2000-01-31');
    await page.fill('#closePw', 'audit');
    await page.fill('#closePw2', 'audit');
    await click('#closingForm button[type=submit]');
    await page.locator('#closingState', { hasText: 'with a password' }).waitFor();
    await page.fill('#closeDate', '2000-01-30');
    await click('#closingForm button[type=submit]');
  }],
];

const REPORT_KEYS = ['pl', 'bs', 'cf', 'tb', 'sales', 'exp', 'ar', 'ap', 'grt', 'inv'];

describe('no serious or critical finding', () => {
  for (const [name, open] of VIEWS) {
    test(`view: ${name}`, async () => {
      await open();
      await audit();
    });
  }

  for (const [name, view, opener, open] of DIALOGS) {
    test(`dialog: ${name}`, async () => {
      await nav(view);
      await (open ? open() : click(opener));
      try {
        await page.waitForSelector('#modal:not(.hidden) [role=dialog]');
        await audit();
      } finally {
        await page.keyboard.press('Escape');
      }
    });
  }

  for (const k of REPORT_KEYS) {
    test(`report: ${k}`, async () => {
      await nav('reports');
      await click(`[data-act=repPick][data-k=${k}]`);
      await audit();
    });
  }

  test('the printed invoice', async () => {
    await nav('invoices');
    // The print dialog is not opened in a test; the page is held in its printing state instead.
    await page.evaluate(() => { window.print = () => {}; });
    await click('[data-act=showInvoice]');
    await click('#modal [data-act=printInvoice]');
    await page.keyboard.press('Escape');
    await page.evaluate(() => document.body.classList.add('printing'));
    await page.emulateMedia({ media: 'print' });
    try {
      assert.ok(await page.locator('#printarea .doc').isVisible());
      await audit();
    } finally {
      await page.emulateMedia({ media: 'screen' });
      await page.evaluate(() => document.body.classList.remove('printing'));
    }
  });
});

test('first-run setup has no serious or critical finding', async () => {
  const app = await openApp();
  try {
    await app.page.waitForSelector('body.setup #main form');
    assert.deepEqual(await seriousViolations(app.page, DISABLED), []);
  } finally {
    await app.close();
  }
});
