// Books from a file are text, never markup: a books.json with markup in every text field and in the
// ids is opened in the real page against the real host, and every view, record dialog and printed
// document is drawn; then the same books arrive through a restore. The page runs without its
// Content-Security-Policy here (which would otherwise block the payload's handler), so markup that
// slipped through would run: the payload reports itself, and so does any element it brings along.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addDays, today } from '../src/core/books.js';
import { launchBrowser, readyBooks, startHost } from './harness.mjs';

// Markup that leaves a text area, a quoted attribute or plain text, tagged with where it was put.
const P = (tag) => `</textarea>"'><img src=x alt=${tag} onerror=__pwn(this.alt)><i data-pwn=${tag}></i>`;

// A set-up book whose every text, and every id that ties records together, carries the payload.
async function hostileBooks() {
  const b = await readyBooks();
  const on = today();
  Object.assign(b.company, {
    name: P('company.name'), tagline: P('company.tagline'), address: P('company.address'), city: P('company.city'),
    phone: P('company.phone'), email: P('company.email'), website: P('company.website'), logo: P('company.logo'),
    taxName: P('company.taxName'), invPrefix: P('company.invPrefix'), footer: P('company.footer'), accent: P('company.accent'),
  });
  b.importStart = '2020-01-01';
  const acct = P('account.id');
  b.accounts.push({ id: acct, num: '6990', name: P('account.name'), type: 'expense', sys: false, cash: true });
  const [cl, it, inv, pay, pr, tk, te] = ['client', 'item', 'invoice', 'payment', 'project', 'task', 'time'].map((k) => P(`${k}.id`));
  b.items = [{ id: it, name: P('item.name'), type: 'product', sku: P('item.sku'), desc: P('item.desc'), price: 10, cost: 2,
    qty: 1, track: true, reorder: 5, incomeAcct: '4200', taxable: true }];
  b.clients = [{ id: cl, name: P('client.name'), contact: P('client.contact'), phone: P('client.phone'),
    email: P('client.email'), address: P('client.address'), notes: P('client.notes'),
    sites: [{ domain: P('site.domain'), status: P('site.status'), platform: P('site.platform'), host: P('site.host'),
      launch: '2024-05-01', domainRenew: addDays(on, 10), notes: P('site.notes') }] }];
  const line = (tag) => ({ itemId: it, desc: P(tag), qty: 2, price: 10, tax: true });
  b.invoices = [{ id: inv, num: P('invoice.num'), clientId: cl, date: on, terms: 15, due: addDays(on, 15),
    lines: [line('invoice.line')], taxRate: 7.25, notes: P('invoice.notes'), kind: 'invoice', void: false, projectId: pr,
    payments: [{ id: pay, date: on, amount: 5, method: P('payment.method'), acct: acct, ref: P('payment.ref') }] }];
  b.recurring = [{ id: P('schedule.id'), clientId: cl, lines: [line('schedule.line')], taxRate: 0, notes: P('schedule.notes'),
    terms: 15, freq: P('schedule.freq'), next: addDays(on, 20), active: true }];
  b.journal = [{ id: P('entry.id'), date: on, memo: P('entry.memo'), ref: P('entry.ref'), src: { t: P('entry.src'), id: inv },
    lines: [{ a: acct, d: 21.45, c: 0 }, { a: '4200', d: 0, c: 21.45 }] }];
  b.expenses = [{ id: P('expense.id'), date: on, amount: 12.5, payee: P('expense.payee'), acct, paidFrom: '1000',
    memo: P('expense.memo') }];
  b.stock = [{ id: P('stock.id'), date: on, itemId: it, kind: P('stock.kind'), qty: 1, unitCost: 2, memo: P('stock.memo') }];
  const bill = (k) => ({ id: P(`${k}.id`), vendor: P(`${k}.vendor`), ref: P(`${k}.ref`), date: on, due: addDays(on, 30),
    memo: P(`${k}.memo`), void: false, lines: [{ acct, desc: P(`${k}.line`), amount: 40 }], payments: [] });
  b.bills = [bill('bill'), { ...bill('paidBill'), payments: [{ id: P('billPay.id'), date: on, amount: 10, acct: '1000', ref: P('billPay.ref') }] }];
  b.projects = [{ id: pr, created: 1, name: P('project.name'), clientId: cl, status: 'Active', start: '2024-05-01', due: addDays(on, 30),
    rate: 60, budget: 1000, notes: P('project.notes') }];
  b.tasks = [{ id: tk, created: 2, title: P('task.title'), projectId: pr, status: 'todo', due: addDays(on, 3), who: P('task.who'),
    notes: P('task.notes'), checklist: [{ t: P('task.step'), done: false }], done: '' }];
  b.time = [{ id: te, created: 3, invoiceId: '', projectId: pr, taskId: tk, date: on, hours: 1.5, desc: P('time.desc'),
    billable: true, rate: 60 }];
  b.timer = { projectId: pr, taskId: tk, desc: P('timer.desc'), start: Date.now() - 60000 };
  b.imports = [{ id: P('batch.id'), kind: 'customers', file: P('batch.file'), date: on, count: 1, ids: [], accts: [], note: P('batch.note') }];
  return b;
}

// Every way markup could run or appear reports to window.__pwned.
function watchForPayload() {
  window.__pwned = [];
  window.__pwn = (where) => window.__pwned.push(`ran: ${where}`);
  window.print = () => {};
  new MutationObserver((muts) => {
    for (const m of muts) {
      for (const n of m.addedNodes) {
        if (n.nodeType !== 1) continue;
        for (const el of [n, ...n.querySelectorAll('[data-pwn], img[alt]')]) {
          if (el.matches('[data-pwn]')) window.__pwned.push(`element: ${el.dataset.pwn}`);
          if (el.matches('img[alt]') && el.getAttribute('src') === 'x') window.__pwned.push(`image: ${el.alt}`);
        }
      }
    }
  }).observe(document, { subtree: true, childList: true });
}

async function openHostile(books) {
  const host = await startHost({ books });
  const browser = await launchBrowser();
  const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1360, height: 880 } });
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', (d) => {
    if (d.message() === 'Replace everything currently in the app with this backup?') d.accept();
    else { dialogs.push(d.message()); d.dismiss(); }
  });
  page.on('pageerror', (e) => dialogs.push(`page error: ${e.message}`));
  await page.addInitScript(watchForPayload);
  await page.goto(host.url);
  await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
  return { host, page, dialogs, async close() { await browser.close(); await host.stop(); } };
}

// Fails naming the step when anything of the payload ran or appeared so far.
async function clean(app, step) {
  assert.deepEqual(await app.page.evaluate(() => window.__pwned), [], `after ${step}`);
  assert.deepEqual(app.dialogs, [], `after ${step}`);
}

const NAV = ['dash', 'pos', 'invoices', 'recurring', 'clients', 'items', 'expenses', 'bills', 'projects', 'tasks', 'time',
  'accounts', 'journal', 'ledger', 'reports', 'import', 'settings', 'help'];

// Opens a dialog (by clicking `sel` on the view `v`), checks it and closes it.
async function dialog(app, v, sel, step) {
  await app.page.click(`a.nav[data-v=${v}]`);
  await app.page.locator(sel).first().click();
  await app.page.locator('#modal:not(.hidden) .dialog').waitFor();
  await clean(app, step);
  await app.page.keyboard.press('Escape');
}

// Draws every view, record dialog and printed document of the books in the page.
async function sweep(app) {
  const { page } = app;
  for (const v of NAV) {
    await page.click(`a.nav[data-v=${v}]`);
    await page.locator('#main h1').first().waitFor();
    await clean(app, `the ${v} view`);
  }
  // The payload is on screen as the text it is.
  await page.click('a.nav[data-v=clients]');
  assert.ok((await page.locator('#main').innerText()).includes(P('client.name')), 'the customer name shows as text');

  await page.click('a.nav[data-v=invoices]');
  await page.locator('[data-act=showInvoice].btn').first().click();
  await clean(app, 'the invoice dialog');
  assert.ok((await page.locator('.dialog').innerText()).includes(P('invoice.notes')), 'the invoice shows its notes as text');
  await page.click('.dialog [data-act=printInvoice]');
  await clean(app, 'printing the invoice');
  await page.click('.dialog [data-act=editInvoice]');
  await page.locator('#posCart [data-l=desc]').first().waitFor();
  await clean(app, 'the invoice in the point of sale');
  await page.click('[data-act=clearCart]');
  await dialog(app, 'invoices', '[data-act=payForm]', 'the payment dialog');
  await dialog(app, 'recurring', '[data-act=recEdit]', 'the schedule dialog');

  await page.click('a.nav[data-v=clients]');
  await page.click('#main [data-act=go][data-v=client]');
  await clean(app, 'the customer page');
  for (const sel of ['[data-act=clientForm]', '[data-act=siteForm][data-i]']) {
    await page.locator(`#main ${sel}`).first().click();
    await clean(app, `the dialog of ${sel}`);
    await page.keyboard.press('Escape');
  }
  for (const act of ['itemForm', 'stockIn', 'stockAdj']) await dialog(app, 'items', `[data-act=${act}][data-id]`, `the ${act} dialog`);
  await dialog(app, 'expenses', '[data-act=expenseForm][data-id]', 'the expense dialog');
  await dialog(app, 'bills', '[data-act=billForm][data-id]', 'the bill dialog');
  await dialog(app, 'bills', '[data-act=billPay]', 'the bill payment dialog');
  await dialog(app, 'accounts', '[data-act=acctForm][data-id]', 'the account dialog');
  await dialog(app, 'journal', '[data-act=quickJE][data-k=transfer]', 'a quick entry');
  await dialog(app, 'journal', '[data-act=jeForm]', 'the manual entry');
  await dialog(app, 'tasks', '#main [data-act=taskForm][data-id]', 'the task dialog');
  await dialog(app, 'time', '[data-act=timeForm][data-id]', 'the time dialog');
  await dialog(app, 'time', '[data-act=invTime]', 'billing time');
  await page.click('a.nav[data-v=projects]');
  await page.click('#main [data-act=go][data-v=project]');
  await clean(app, 'the project page');
  await page.click('#main [data-act=projForm]');
  await clean(app, 'the project dialog');
  await page.keyboard.press('Escape');
  await dialog(app, 'import', '[data-act=impCheck]', 'checking the numbers');

  await page.click('a.nav[data-v=pos]');
  await page.click('#posTiles [data-act=addLine]');
  await clean(app, 'a sale of the item');
  await page.click('a.nav[data-v=reports]');
  for (const k of await page.locator('[data-act=repPick]').evaluateAll((els) => els.map((e) => e.dataset.k))) {
    await page.click(`[data-act=repPick][data-k=${k}]`);
    await page.click('[data-act=repPrint]');
    await clean(app, `the report ${k}, drawn and printed`);
    for (const g of await page.locator('[data-act^=repGroup]').evaluateAll((els) => els.map((e) => e.dataset.k))) {
      await page.click(`[data-act^=repGroup][data-k=${g}]`);
      await clean(app, `the report ${k} by ${g}`);
    }
  }
  for (const [v, act] of [['ledger', 'glPrint'], ['help', 'helpPrint']]) {
    await page.click(`a.nav[data-v=${v}]`);
    await page.click(`[data-act=${act}]`);
    await clean(app, `printing from ${v}`);
  }
  // A file to import, its cells markup too, in the preview.
  await page.click('a.nav[data-v=import]');
  await page.setInputFiles('#impFile', { name: 'customers.csv', mimeType: 'text/csv',
    buffer: Buffer.from(`Name,Email,Phone\n"${P('csv.name').replaceAll('"', '""')}",${P('csv.email').replaceAll('"', '""')},1\n`) });
  await page.locator('#main h3', { hasText: 'Preview' }).waitFor();
  await clean(app, 'the import preview');
}

test('books with markup in every text and id draw it as text in every view, dialog and printed document', async () => {
  const app = await openHostile(await hostileBooks());
  try {
    await sweep(app);
  } finally {
    await app.close();
  }
});

test('the same books restored from a backup file draw it as text too', async () => {
  const app = await openHostile(await readyBooks());
  try {
    await app.page.click('a.nav[data-v=settings]');
    await app.page.setInputFiles('#restoreFile', { name: 'backup.json', mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(await hostileBooks())) });
    await app.page.locator('#toast', { hasText: 'Backup restored' }).waitFor();
    await sweep(app);
  } finally {
    await app.close();
  }
});
