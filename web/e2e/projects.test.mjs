// Projects, the task board and time tracking in the real page against the real host: moving cards
// by dragging (and dropping one on its own column) and with the arrows (then the project on its
// customer's page), a timer that keeps running across a reload, billing time by task at two rates
// and voiding that invoice, and a budget bar past 100 %. Every flow reads books.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, today } from '../src/core/books.js';
import { saveClient } from '../src/sales/customers.js';
import { saveProject } from '../src/projects/projects.js';
import { saveTask } from '../src/projects/tasks.js';
import { invoiceTime, saveTime } from '../src/projects/time.js';
import { readyBooks, unbalancedEntries, waitForBooks, withView } from './harness.mjs';

const T = today();

// A set-up book with customer Acme and its project Kitchen (50/hr), plus what `arrange` makes
// through the feature's own logic; arrange gets the project.
async function booksWith(arrange = () => {}, project = {}) {
  setDb(await readyBooks());
  const acme = saveClient('', { name: 'Acme Corp' });
  const p = saveProject('', {
    name: 'Kitchen', clientId: acme.id, status: 'Active', start: T, due: '', rate: 50, budget: 0, notes: '', ...project,
  });
  arrange(p);
  return structuredClone(db);
}

const todo = (p, title, status = 'todo') => saveTask('', { title, projectId: p.id, status, due: '', who: '', notes: '' }, []);
const log = (p, v) => saveTime('', { projectId: p.id, taskId: '', date: T, desc: '', billable: true, rate: 0, ...v });
const col = (page, k) => page.locator(`#board .col[data-k=${k}]`);
const titles = (page, k) => col(page, k).locator('.tcard .ttl').allInnerTexts();
const flat = (t) => t.replace(/\s+/g, ' ').trim();

test('a card dragged to another column moves there; dropped on its own column nothing is saved', async () => {
  const books = await booksWith((p) => { todo(p, 'Order tiles'); todo(p, 'Fit sink', 'doing'); });
  await withView(books, 'tasks', async ({ page, host }) => {
    assert.deepEqual((await page.locator('#nav .grp').allTextContents()).slice(2, 4), ['Track', 'Projects']);
    assert.deepEqual(await page.locator('#nav .grp:text-is("Projects") ~ a.nav').evaluateAll((as) => as.slice(0, 3).map((a) => a.textContent)),
      ['Projects', 'Tasks', 'Time Tracking']);
    assert.deepEqual(await titles(page, 'todo'), ['Order tiles']);
    const card = col(page, 'todo').locator('.tcard');
    // Dragged by hand: the card fades and the column under the pointer is outlined.
    await card.hover();
    await page.mouse.down();
    const box = await col(page, 'doing').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height - 30, { steps: 8 });
    assert.equal(await page.locator('.tcard.dragging').innerText().then(flat), flat(await card.innerText()));
    assert.deepEqual(await page.locator('#board .col.over').evaluateAll((els) => els.map((e) => e.dataset.k)), ['doing']);
    assert.equal(await page.locator('.tcard.dragging').evaluate((e) => getComputedStyle(e).opacity), '0.45');
    await page.mouse.up();
    await page.locator('#board .col[data-k=doing] .tcard', { hasText: 'Order tiles' }).waitFor();
    assert.deepEqual(await titles(page, 'todo'), []);
    assert.equal(await page.locator('#board .over, #board .dragging').count(), 0);
    let b = await waitForBooks(host, (x) => x.tasks[0].status === 'doing');
    assert.equal(b.tasks[0].done, '');

    await col(page, 'doing').locator('.tcard', { hasText: 'Order tiles' }).dragTo(col(page, 'done'));
    b = await waitForBooks(host, (x) => x.tasks[0].status === 'done');
    assert.equal(b.tasks[0].done, T);

    // The drop on its own column: no change and no save.
    const saves = [];
    page.on('request', (r) => { if (r.url().endsWith('/api/save')) saves.push(r); });
    await col(page, 'doing').locator('.tcard', { hasText: 'Fit sink' }).dragTo(col(page, 'doing'), { targetPosition: { x: 20, y: 20 } });
    await page.waitForTimeout(600);
    assert.equal(saves.length, 0);
    assert.deepEqual(await titles(page, 'doing'), ['Fit sink']);
    assert.deepEqual(host.readBooks().tasks.map((t) => t.status), ['done', 'doing']);
  });
});

test('the arrow buttons move a card one column at a time, stamping and clearing the done date', async () => {
  const books = await booksWith((p) => todo(p, 'Order tiles'));
  await withView(books, 'tasks', async ({ page, host }) => {
    const card = page.locator('#board .tcard');
    assert.equal(await card.locator('[aria-label^="Move to"]').count(), 1, 'no left arrow in the first column');
    await card.getByRole('button', { name: 'Move to Doing' }).click();
    await col(page, 'doing').locator('.tcard').waitFor();
    await card.getByRole('button', { name: 'Move to Done' }).click();
    await col(page, 'done').locator('.tcard').waitFor();
    assert.equal(await card.locator('[aria-label^="Move to"]').count(), 1, 'no right arrow in the last column');
    assert.deepEqual(await page.locator('.col-h').allInnerTexts().then((x) => x.map(flat)), ['TO DO 0', 'DOING 0', 'DONE 1']);
    assert.equal((await waitForBooks(host, (x) => x.tasks[0].status === 'done')).tasks[0].done, T);
    await card.getByRole('button', { name: 'Move to Doing' }).click();
    const b = await waitForBooks(host, (x) => x.tasks[0].status === 'doing');
    assert.equal(b.tasks[0].done, '');

    // The customer's page lists the project, which keeps the customer from being deleted.
    await page.click('a.nav[data-v=clients]');
    await page.click('#main a[data-v=client]:text("Acme Corp")');
    const projects = page.locator('.card:has(h2:text-is("Projects"))');
    assert.equal(flat(await projects.locator('tbody').innerText()), 'Kitchen Active —');
    await page.click('[data-act=clientDel]');
    assert.equal(await page.textContent('#toast'), 'This customer has projects, so it cannot be deleted.');
    await projects.getByText('Kitchen').click();
    assert.equal(await page.textContent('#main h1'), 'Kitchen');
  });
});

test('a running timer is kept in the books and runs on across a reload, then stops into an entry', async () => {
  const books = await booksWith((p) => todo(p, 'Tiling'));
  await withView(books, 'time', async ({ page, host }) => {
    const nav = page.locator('a.nav[data-v=time]');
    assert.equal(await nav.textContent(), 'Time Tracking');
    await page.click('[data-act=timerStart]');
    assert.equal(await page.textContent('#toast'), 'Choose a project first.');

    assert.deepEqual(await page.locator('#tbT option').allInnerTexts(), ['(no task)']);
    await page.selectOption('#tbP', { label: 'Kitchen — Acme Corp' });
    assert.deepEqual(await page.locator('#tbT option').allInnerTexts(), ['(no task)', 'Tiling']);
    await page.selectOption('#tbT', { label: 'Tiling' });
    await page.fill('#tbD', '  grout the splashback ');
    await page.click('[data-act=timerStart]');
    await page.locator('.timerbar.run').waitFor();
    assert.equal(flat(await page.locator('.timerbar .what b').innerText()), 'Kitchen › Tiling');
    assert.match(await page.locator('.timerbar .what .mut').innerText(), /^grout the splashback · started \d{1,2}:\d\d [AP]M$/);
    assert.equal(await nav.textContent(), 'Time Tracking● running'); // the word for screen readers
    const first = await waitForBooks(host, (x) => x.timer);
    assert.deepEqual([first.timer.projectId, first.timer.desc], [first.projects[0].id, 'grout the splashback']);
    // The clock is redrawn every second.
    const shown = await page.textContent('#clock');
    await page.waitForFunction((t) => document.getElementById('clock').textContent !== t, shown);

    await page.reload();
    await page.click('a.nav[data-v=time]');
    await page.locator('.timerbar.run').waitFor();
    assert.equal(await nav.textContent(), 'Time Tracking● running'); // the word for screen readers
    await page.waitForFunction(() => /^0:00:0[1-9]|^0:00:[1-5]\d/.test(document.getElementById('clock').textContent));
    assert.equal(host.readBooks().timer.start, first.timer.start);

    await page.click('[data-act=timerStop]');
    assert.equal(await page.textContent('#toast'), 'Saved 0:01 hours');
    assert.equal(await nav.textContent(), 'Time Tracking');
    const b = await waitForBooks(host, (x) => x.timer === null && x.time.length === 1);
    const te = b.time[0];
    assert.deepEqual([te.hours, te.date, te.rate, te.billable, te.taskId, te.desc, te.invoiceId],
      [0.01, T, 50, true, b.tasks[0].id, 'grout the splashback', '']);
    assert.match(flat(await page.locator('#main tbody tr', { hasText: 'grout' }).innerText()), /Kitchen Tiling grout the splashback 0:01 \$50\.00 \$0\.50 Unbilled/);
  });
});

test('an entry of 7.99 hours edited and saved without touching its hours keeps 7.99', async () => {
  const books = await booksWith((p) => log(p, { hours: '7.99', desc: 'tiling' }));
  await withView(books, 'time', async ({ page, host }) => {
    await page.click('#main [data-act=timeForm][data-id]');
    assert.equal(await page.inputValue('#f_hours'), '7:59', 'the form shows the hours in whole minutes');
    await page.fill('#f_desc', 'tiling and grout');
    await page.click('#modal button[type=submit]');
    const b = await waitForBooks(host, (x) => x.time[0].desc === 'tiling and grout');
    assert.equal(b.time[0].hours, 7.99);
  });
});

test('time billed by task at two rates, then the invoice voided: the hours are unbilled again', async () => {
  const books = await booksWith((p) => {
    const tiling = todo(p, 'Tiling');
    log(p, { taskId: tiling.id, date: '2025-03-03', hours: '2', desc: 'walls' });
    log(p, { taskId: tiling.id, date: '2025-03-04', hours: '1:30', desc: 'floor' });
    log(p, { taskId: tiling.id, date: '2025-03-05', hours: '1', desc: 'rush', rate: 60 });
    log(p, { date: '2025-03-02', hours: '1', desc: 'site visit' });
    log(p, { date: '2025-03-05', hours: '0.5', desc: 'estimate', billable: false });
  });
  await withView(books, 'projects', async ({ page, host }) => {
    await page.click('#main a[data-v=project]:has-text("Kitchen")');
    assert.equal(await page.locator('a.nav.on').innerText(), 'Projects');
    const bill = page.locator('[data-act=invTime]');
    assert.equal(await bill.innerText(), 'Invoice unbilled time ($285.00)');
    await bill.click();
    assert.equal(await page.textContent('#modal h2'), 'Invoice time — Kitchen');
    assert.equal(await page.textContent('#modal .sub'), '4 unbilled entries · 5:30 hours · $285.00 before tax');
    assert.equal(await page.inputValue('#f_group'), 'task');
    await page.click('#fm button[type=submit]');
    assert.equal(await page.textContent('#toast'), 'Invoice INV-1001 created from 5:30 hours');

    let b = await waitForBooks(host, (x) => x.invoices.length === 1);
    const inv = b.invoices[0];
    assert.equal(inv.projectId, b.projects[0].id);
    assert.deepEqual(inv.lines.map((l) => [l.desc, l.qty, l.price, l.tax]), [
      ['Kitchen – General work', 1, 50, true], // the earliest entry has no task
      ['Kitchen – Tiling', 3.5, 50, true],
      ['Kitchen – Tiling', 1, 60, true],
    ]);
    assert.equal(inv.notes, 'Time for project: Kitchen');
    assert.deepEqual(b.time.map((te) => te.invoiceId === inv.id), [true, true, true, true, false]);
    assert.deepEqual(unbalancedEntries(b), []);

    const kpis = () => page.locator('.kpi .val').allInnerTexts();
    assert.deepEqual(await kpis(), ['6:00', '$0.00', '$285.00', '—']); // hours count the estimate too
    assert.equal(await bill.isDisabled(), true);
    assert.equal(await page.locator('#main .badge', { hasText: 'Invoiced INV-1001' }).count(), 4);
    assert.equal(await page.locator('#main [data-act=timeForm][data-id]').count(), 1, 'only the entry that is not billable keeps its buttons');

    await page.click('a.nav[data-v=invoices]');
    await page.click('#main [data-act=showInvoice]:text("INV-1001")');
    await page.click('#modal [data-act=voidInvoice]');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    b = await waitForBooks(host, (x) => x.invoices[0].void);
    assert.deepEqual(b.time.map((te) => te.invoiceId), ['', '', '', '', '']);

    await page.click('a.nav[data-v=projects]');
    await page.click('#main a[data-v=project]:has-text("Kitchen")');
    assert.deepEqual(await kpis(), ['6:00', '$285.00', '$0.00', '—']);
    assert.equal(await bill.innerText(), 'Invoice unbilled time ($285.00)');
    assert.equal(await page.locator('#main .badge', { hasText: 'Unbilled' }).count(), 4);
  });
});

test('a budget used past 100 % fills the bar in the bad colour and says 110 %', async () => {
  const books = await booksWith((p) => {
    log(p, { hours: '12' });
    invoiceTime(p.id, { group: 'project', date: T, terms: 0, tax: true });
    log(p, { hours: '10' });
  }, { budget: 1000 });
  await withView(books, 'projects', async ({ page }) => {
    const row = page.locator('#main tbody tr', { hasText: 'Kitchen' });
    assert.match(flat(await row.innerText()), /^Kitchen Acme Corp Active — — 22:00 \$500\.00 110% of \$1,000\.00 Open$/);
    const fill = row.locator('.budget > i');
    assert.equal(await row.locator('.budget').getAttribute('title'), '$1,100.00 of $1,000.00');
    assert.deepEqual(await fill.evaluate((e) => [e.className, e.style.width, getComputedStyle(e).backgroundColor]),
      ['over', '100%', 'rgb(180, 35, 47)']);

    await row.getByText('Open').click();
    assert.deepEqual(await page.locator('.kpi .val').allInnerTexts(), ['22:00', '$500.00', '$600.00', '$1,000.00']);
    assert.equal(await page.locator('.kpi .budget > i.over').count(), 1);
    assert.equal(await page.locator('.kpi .small').innerText(), '110% of $1,000.00');
  });
});
