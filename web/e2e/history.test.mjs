// The Audit Trail in the real page against the real host, on a history.jsonl written before the
// host starts (EVENTS, in history-file.mjs): the list and its filters, the search as it is typed,
// an event's changes and records, the changes to closed periods, the CSV export, the check of the
// chain, and events appended later.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { userInfo } from 'node:os';
import { fillForm, readyBooks, waitForBooks } from './harness.mjs';
import { EVENTS, historyText, openWithHistory } from './history-file.mjs';

const books = () => readyBooks({ clients: [{ id: 'c1', name: 'Acme, Inc.', sites: [] }] });

// Opens the app on the history, shows the Audit Trail and runs fn; closes whatever fn does.
async function withTrail(history, fn) {
  const app = await openWithHistory(await books(), history);
  try {
    await app.page.click('a.nav[data-v=history]');
    await app.page.waitForSelector('#main table.history');
    await fn(app);
  } finally {
    await app.close();
  }
}

// The numbers of the events listed, top to bottom ("—" for a line that cannot be read).
const numbers = (page) => page.locator('#main table.history tbody td:first-child').allTextContents();
const listed = async (page, want) => {
  await page.waitForFunction((w) => [...document.querySelectorAll('#main table.history tbody td:first-child')]
    .map((td) => td.textContent).join(' ') === w, want.join(' '));
};

test('the Audit Trail lists the history newest first, and its filters and search narrow it', async () => {
  await withTrail(historyText(EVENTS), async ({ page }) => {
    assert.deepEqual(await numbers(page), ['5', '4', '3', '2', '1']);
    const top = page.locator('#main table.history tbody tr').first();
    assert.deepEqual(await top.locator('> td').allInnerTexts(),
      ['5', 'Dec 4, 2026 4:45:30 PM -05:00', 'pat', 'Customer Acme, Inc. edited\n1 change', 'Customer Acme, Inc.']);
    assert.match(await page.textContent('#main'), /5 of 5 events/);

    for (const [sel, value, want] of [
      ['#hvUser', 'sam', ['4', '2']],
      ['#hvAct', 'edited', ['2']],
      ['#hvUser', '', ['5', '2']],
      ['#hvKind', 'clients', ['5']],
      ['#hvAct', '', ['5', '1']],
      ['#hvKind', '', ['5', '4', '3', '2', '1']],
    ]) {
      await page.selectOption(sel, value);
      await listed(page, want);
    }
    // The kinds of record are named, in the plural, from the lists the history touches.
    assert.deepEqual(await page.locator('#hvKind option').allTextContents(), ['All records', 'Customers', 'Invoices', 'Journal entries']);

    await page.fill('#hvFrom', '2026-12-02');
    await page.press('#hvFrom', 'Enter');
    await listed(page, ['5', '4', '3']);
    await page.fill('#hvTo', '2026-12-03');
    await page.press('#hvTo', 'Enter');
    await listed(page, ['4', '3']);
    await page.fill('#hvFrom', '');
    await page.press('#hvFrom', 'Enter');
    await page.fill('#hvTo', '');
    await page.press('#hvTo', 'Enter');
    await listed(page, ['5', '4', '3', '2', '1']);

    // Each key typed narrows the list at once, and the box keeps the focus and the caret.
    await page.click('#hvQ');
    await page.keyboard.type('acme');
    await listed(page, ['5', '1']);
    await page.keyboard.type(' 555');
    await listed(page, ['5']);
    assert.equal(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart].join()), 'hvQ,8');
    await page.fill('#hvQ', 'RENT FOR JUNE');
    await listed(page, ['3']);
    await page.fill('#hvQ', 'nothing of the sort');
    assert.match(await page.textContent('#main tbody'), /No event matches these filters\./);
  });
});

test('an event shows its changes, a removed record whole, and opens the records still in the books', async () => {
  await withTrail(historyText(EVENTS), async ({ page }) => {
    const row = (n) => page.locator('#main table.history tbody tr', { has: page.locator(`td:first-child:text-is("${n}")`) });
    assert.equal(await row(5).locator('ul.changes').isVisible(), false);
    await row(5).locator('summary').click();
    assert.equal(await row(5).locator('ul.changes').textContent(), 'Phone: (empty) → 555-0100');
    await row(3).locator('summary').click();
    assert.deepEqual(await row(3).locator('ul.gone li').allTextContents(), ['Id: j1', 'Date: 2025-06-30', 'Memo: Rent for June']);
    // Opened changes stay open while the list is drawn again.
    await page.fill('#hvQ', 'e');
    assert.equal(await row(5).locator('ul.changes').isVisible(), true);
    await page.fill('#hvQ', '');

    assert.equal(await row(4).locator('.badge').textContent(), 'Exception');
    // The invoices are not in these books: their names are plain text; the customer is a link.
    assert.equal(await row(2).locator('a[data-act=hvOpen]').count(), 0);
    assert.match(await row(2).textContent(), /Invoice INV-1001/);
    await row(5).locator('a[data-act=hvOpen]').click();
    await page.waitForSelector('#main h1:text("Acme, Inc.")');
  });
});

test('the changes to closed periods are listed apart and exported as shown', async () => {
  await withTrail(historyText(EVENTS), async ({ page }) => {
    await page.click('[data-act=hvTab][data-k=closed]');
    await listed(page, ['4', '3']);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=hvCsv]')]);
    assert.equal(download.suggestedFilename(), 'changes-to-closed-periods.csv');
    const csv = readFileSync(await download.path(), 'utf8').split('\r\n');
    assert.deepEqual(csv, [
      'Number,Time,User,Action,Records,Changes',
      '4,2026-12-03T11:00:00-05:00,sam,Invoice INV-1000 voided (made with the closing password),Invoice INV-1000,Void: false → true',
      '3,2026-12-02T10:00:00-05:00,pat,Journal entry removed,Journal entry,Journal entry removed: Id: j1; Date: 2025-06-30; Memo: Rent for June',
    ]);
    await page.click('[data-act=hvTab][data-k=all]');
    await page.selectOption('#hvUser', 'pat');
    const [all] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=hvCsv]')]);
    assert.equal(all.suggestedFilename(), 'audit-trail.csv');
    assert.deepEqual(readFileSync(await all.path(), 'utf8').split('\r\n').slice(1).map((r) => r.split(',')[0]), ['5', '3', '1']);
  });
});

test('Verify history finds a good chain good, and events appended later show when the view is drawn again', async () => {
  await withTrail(historyText(EVENTS.slice(0, 4)), async ({ page, host }) => {
    await page.click('[data-act=hvVerify]');
    await page.waitForSelector('.hvcheck:has-text("All 4 events check out.")');
    // What the host appended since is read as the Audit Trail opens again.
    appendFileSync(join(host.dataDir, 'history.jsonl'), historyText(EVENTS).split('\n')[4] + '\n');
    await page.click('a.nav[data-v=dash]');
    await page.click('a.nav[data-v=history]');
    await listed(page, ['5', '4', '3', '2', '1']);
    // The check spoke for four events: it is gone, to be run again.
    assert.equal(await page.locator('.hvcheck').count(), 0);
    await page.click('[data-act=hvVerify]');
    await page.waitForSelector('.hvcheck:has-text("All 5 events check out.")');
  });
});

test('a change made in the page is listed once the host has kept it, and the chain still checks out', async () => {
  await withTrail(historyText(EVENTS), async ({ page, host }) => {
    await page.click('a.nav[data-v=clients]');
    await page.click('#main [data-act=clientForm]');
    await fillForm(page, { name: 'Harbor Cafe' });
    await waitForBooks(host, (b) => b.clients.some((c) => c.name === 'Harbor Cafe'));
    await page.click('a.nav[data-v=history]');
    await listed(page, ['6', '5', '4', '3', '2', '1']);
    const top = page.locator('#main table.history tbody tr').first();
    assert.deepEqual((await top.locator('> td').allInnerTexts()).slice(2),
      [userInfo().username, 'Customer Harbor Cafe created', 'Customer Harbor Cafe']);
    await page.click('[data-act=hvVerify]');
    await page.waitForSelector('.hvcheck:has-text("All 6 events check out.")');
  });
});

test('Verify history names the first event changed and shows it; a line that cannot be read is listed', async () => {
  const text = historyText(EVENTS).replace('Rent for June', 'Rent for July') + 'not an event\n';
  await withTrail(text, async ({ page }) => {
    assert.deepEqual(await numbers(page), ['—', '5', '4', '3', '2', '1']);
    assert.match(await page.locator('#main tbody tr.badline').textContent(), /^—Line 6 of the history cannot be read\./);
    await page.click('[data-act=hvVerify]');
    const said = page.locator('.hvcheck[role=alert]');
    await said.waitFor();
    assert.equal(await said.locator('b').textContent(),
      '⚠ Event 3 (Dec 2, 2026 10:00 AM, Journal entry removed) was changed after it was written.');
    await said.locator('[data-act=hvShowBad]').click();
    await listed(page, ['3', '2']);
    assert.match(await page.locator('#main table.history ul.gone').textContent(), /Memo: Rent for July/);
    await page.click('[data-act=hvShowAll]');
    await listed(page, ['—', '5', '4', '3', '2', '1']);
  });
});
