// Closing the books in the real page against the real host: the "Closing the books" card (a date
// and its password, the password asked before the date moves earlier, the warning for a date in
// the future), then, on a small page of the real core, a dialog shown over another one and the
// exception dialog a refused change offers.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { makePassword } from '../src/settings/closing-password.js';
import { seriousViolations } from './axe.mjs';
import { launchBrowser, openApp, readyBooks, startHost, waitForBooks } from './harness.mjs';

const CLOCK = '2026-03-15T12:00:00';
const stateLine = (page) => page.locator('#closingState').innerText();
const toastSays = (page, text) => page.locator('#toast.show', { hasText: text }).waitFor();

// Opens the settings view on `books` with the page's clock at CLOCK; `questions` collects the
// browser's confirmations, which are answered with `answer()`.
async function onSettings(books, fn, answer = () => true) {
  const app = await openApp({ books });
  const questions = [];
  app.page.on('dialog', (d) => {
    questions.push(d.message());
    return answer() ? d.accept() : d.dismiss();
  });
  try {
    await app.page.clock.setFixedTime(new Date(CLOCK));
    await app.page.click('a.nav[data-v=settings]');
    await fn({ ...app, questions });
  } finally {
    await app.close();
  }
}

async function saveClosing(page, { date, pw, pw2 = pw } = {}) {
  if (date !== undefined) await page.fill('#closeDate', date);
  if (pw !== undefined) {
    await page.fill('#closePw', pw);
    await page.fill('#closePw2', pw2);
  }
  await page.click('#closingForm button[type=submit]');
}

test('closing through a date with a password; later needs none, earlier asks it and refuses a wrong one', async () => {
  await onSettings(await readyBooks(), async ({ page, host, questions }) => {
    assert.equal(await page.locator('#closingForm h2').innerText(), 'Closing the books');
    assert.equal(await stateLine(page), 'Open: nothing is closed.');

    await saveClosing(page, { date: '2025-12-31', pw: 'Tulip-42', pw2: 'Tulip-43' });
    assert.equal(await page.locator('#closingErr').innerText(), 'The two passwords differ: type the same password in both.');
    assert.equal(host.readBooks().closing, undefined);

    await saveClosing(page, { date: '2025-12-31', pw: 'Tulip-42' });
    await toastSays(page, 'Books closed through December 31, 2025; closing password set');
    const closed = (await waitForBooks(host, (b) => b.closing?.date === '2025-12-31')).closing;
    assert.match(closed.salt, /^[0-9a-f]{32}$/);
    assert.match(closed.hash, /^[0-9a-f]{64}$/);
    assert.ok(closed.iter >= 310000);
    assert.ok(!readFileSync(host.booksPath, 'utf8').includes('Tulip'));
    assert.equal(await stateLine(page), 'Closed through December 31, 2025, with a password.');
    assert.equal(await page.inputValue('#closePw'), '');

    await saveClosing(page, { date: '2026-01-31' });
    await toastSays(page, 'Closing date moved from December 31, 2025 to January 31, 2026');
    assert.equal(await page.locator('#modal .dialog').count(), 0);
    await waitForBooks(host, (b) => b.closing.date === '2026-01-31' && b.closing.hash === closed.hash);

    await saveClosing(page, { date: '2025-06-30' });
    const dialog = page.locator('#modal:not(.hidden) [role=dialog]');
    assert.equal(await dialog.locator('h2').innerText(), 'Closing password');
    assert.match(await dialog.innerText(), /Closing date moved from January 31, 2026 to June 30, 2025/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'closePwAsk');
    await page.fill('#closePwAsk', 'tulip-42');
    await page.click('#closePwForm button[type=submit]');
    await page.locator('#closePwErr', { hasText: 'That is not the closing password.' }).waitFor();
    assert.equal(host.readBooks().closing.date, '2026-01-31');
    await page.fill('#closePwAsk', 'Tulip-42');
    await page.click('#closePwForm button[type=submit]');
    await toastSays(page, 'Closing date moved from January 31, 2026 to June 30, 2025');
    assert.ok(await page.locator('#modal').evaluate((m) => m.classList.contains('hidden')));
    await waitForBooks(host, (b) => b.closing.date === '2025-06-30' && b.closing.hash === closed.hash);
    assert.equal(await stateLine(page), 'Closed through June 30, 2025, with a password.');

    // Cleared and its password removed at once: one change, asked once.
    await page.fill('#closeDate', '');
    await page.check('#closeNoPw');
    await page.click('#closingForm button[type=submit]');
    await page.fill('#closePwAsk', 'Tulip-42');
    await page.click('#closePwForm button[type=submit]');
    await toastSays(page, 'Closing date cleared; closing password removed');
    assert.deepEqual((await waitForBooks(host, (b) => b.closing.date === '')).closing, { date: '', salt: '', hash: '', iter: 0 });
    assert.equal(await stateLine(page), 'Open: nothing is closed.');
    assert.deepEqual(questions, []);
  });
});

test('a date in the future is warned about as it is set and saved only once the owner confirms', async () => {
  let agree = false;
  await onSettings(await readyBooks(), async ({ page, host, questions }) => {
    await page.fill('#closeDate', '2026-06-30');
    await page.locator('#closeDate').blur();
    const warning = 'June 30, 2026 is in the future. Closing through it locks today\'s work too: nothing dated on or ' +
      'before it can be entered, changed or removed until you move the date back.';
    await page.locator('#closeDateHint', { hasText: warning }).waitFor();
    await page.click('#closingForm button[type=submit]');
    assert.deepEqual(questions, [`${warning}\n\nClose the books through June 30, 2026?`]);
    assert.equal(host.readBooks().closing, undefined);
    agree = true;
    await page.click('#closingForm button[type=submit]');
    await toastSays(page, 'Books closed through June 30, 2026');
    await waitForBooks(host, (b) => b.closing?.date === '2026-06-30');
    assert.equal(await stateLine(page), 'Closed through June 30, 2026.');
    // Today itself is not in the future.
    await saveClosing(page, { date: '2026-03-15' });
    await toastSays(page, 'Closing date moved from June 30, 2026 to March 15, 2026');
    assert.equal(questions.length, 2);
  }, () => agree);
});

// A small page of the real core: a form dialog whose save is refused as a change in the closed
// period is (its error line says so, then the exception dialog is offered over it), a settings
// view to be sent to, and the dialog functions reachable for the test.
const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, '..', 'src');
const FIXTURE = `
import { db, esc, tx } from '../src/core/books.js';
import { A, VIEWS, closeModal, closeOver, openModal, openOver } from '../src/core/shell.js';
import { CLOSED_OFFER } from '../src/core/closing.js';
import '../src/settings/closing-dialog.js';
import { start } from '../src/core/start.js';

VIEWS.setup = () => '<h1>Setup</h1>';
VIEWS.help = () => '<h1 id="fx">' + esc(db.company.tagline || 'no change yet') + '</h1>' +
  '<button class="btn" data-act="fxForm">Form</button>';
VIEWS.settings = () => '<h1>Settings</h1><input id="closeDate" type="date" aria-label="Closed through">';
A.fxForm = () => {
  openModal('<h2>Test form</h2><form id="fm"><div class="fld"><label for="f_name">Name</label><input id="f_name"></div>' +
    '<div class="fld"><label for="f_notes">Notes</label><textarea id="f_notes"></textarea></div>' +
    '<div class="err" id="fmerr" role="alert"></div><div class="btns">' +
    '<button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Save</button></div></form>');
  document.getElementById('fm').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const name = document.getElementById('f_name').value;
    const err = {
      message: 'Invoice INV-1001 is dated December 1, 2025, on or before the closing date.',
      closing: db.closing.date,
      redo() {
        if (name === 'stale') throw new Error('The books changed since: make the change again.');
        tx(() => { db.company.tagline = name; });
      },
    };
    document.getElementById('fmerr').textContent = err.message;
    CLOSED_OFFER.show(err);
  });
};
window.fx = { openOver, closeOver, closeModal };
start();
`;

let fixtureHtml;
let browser;
before(async () => {
  const bundle = async (opts) => (await esbuild.build({ bundle: true, format: 'iife', target: 'es2020', write: false, ...opts }))
    .outputFiles[0].text;
  const early = await bundle({ entryPoints: [join(src, 'core', 'early.js')] });
  const fixture = await bundle({ stdin: { contents: FIXTURE, resolveDir: here } });
  fixtureHtml = readFileSync(join(src, 'index.html'), 'utf8')
    .replace('<!--EARLY-->', () => `<script>${early}</script>`)
    .replace('<!--STYLE-->', () => `<style>${readFileSync(join(src, 'style.css'), 'utf8')}</style>`)
    .replace('<!--SCRIPT-->', () => `<script>${fixture}</script>`);
  browser = await launchBrowser();
});
after(() => browser?.close());

// The fixture page on a real host, on `closing`; runs fn and closes both.
async function onFixture(closing, fn) {
  const host = await startHost({ books: await readyBooks({ closing }) });
  const page = await browser.newPage({ viewport: { width: 1360, height: 880 } });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  try {
    await page.route(host.address, (r) => r.fulfill({ body: fixtureHtml, contentType: 'text/html', headers: { 'X-TW-Server': '1.2.0' } }));
    await page.goto(host.url);
    await page.waitForSelector('#fx');
    await fn({ page, host });
  } finally {
    await page.close();
    await host.stop();
  }
}

const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);
const layerHidden = (page) => page.locator('#modal').evaluate((m) => m.classList.contains('hidden'));

// Fills the fixture's form dialog, leaving the focus in its notes.
async function fillForm(page, name) {
  await page.click('[data-act=fxForm]');
  await page.fill('#f_name', name);
  await page.fill('#f_notes', 'two\nlines');
  await page.evaluate(() => { window.under = document.querySelector('#modal .dialog'); });
}

// The form dialog is the very one filled, back in the layer with what was typed and the focus.
async function formIsBack(page, name, focus) {
  assert.deepEqual(await page.evaluate(() => [
    document.querySelector('#modal .dialog') === window.under, document.querySelectorAll('#modal .dialog').length,
    document.getElementById('f_name').value, document.getElementById('f_notes').value,
  ]), [true, 1, name, 'two\nlines']);
  assert.equal(await focused(page), focus);
  assert.equal(await layerHidden(page), false);
}

test('a dialog over another sets it aside whole and gives it back, with Escape and Tab kept to the one on top', async () => {
  await onFixture(undefined, async ({ page }) => {
    await fillForm(page, 'typed');
    await page.evaluate(() => window.fx.openOver('<h2>Over</h2><input id="ov" aria-label="Over field">' +
      '<button class="btn" data-act="closeOver" id="back">Back</button>'));
    assert.deepEqual(await page.evaluate(() => [document.getElementById('fm'), document.querySelectorAll('#modal .dialog').length,
      document.querySelector('#modal .dialog').getAttribute('aria-labelledby')]), [null, 1, 'dlgTitle']);
    assert.equal(await focused(page), 'ov');
    for (const want of ['back', 'ov', 'back']) {
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), want);
    }
    await page.keyboard.press('Escape');
    await formIsBack(page, 'typed', 'f_notes');

    // Back through its own button, then the form closed as ever: the focus goes back to its opener.
    await page.evaluate(() => window.fx.openOver('<h2>Over</h2><button class="btn" data-act="closeOver" id="back">Back</button>'));
    await page.click('#back');
    await formIsBack(page, 'typed', 'f_notes');
    await page.keyboard.press('Escape');
    assert.equal(await layerHidden(page), true);
    assert.equal(await focused(page), 'Form');

    // Closing the whole layer drops the dialog set aside too.
    await fillForm(page, 'dropped');
    await page.evaluate(() => window.fx.openOver('<h2>Over</h2>'));
    await page.evaluate(() => window.fx.closeModal());
    assert.equal(await layerHidden(page), true);
    assert.equal(await page.locator('#modal .dialog').count(), 0);
    assert.equal(await focused(page), 'Form');

    // Over nothing it is a dialog like any other.
    await page.focus('[data-act=fxForm]');
    await page.evaluate(() => window.fx.openOver('<h2>Alone</h2><input id="ov" aria-label="Over field">'));
    await page.keyboard.press('Escape');
    assert.equal(await layerHidden(page), true);
    assert.equal(await focused(page), 'Form');
  });
});

test('a change refused in a closed period is allowed with the closing password, or given back on Cancel', async () => {
  const closing = { date: '2025-12-31', ...(await makePassword('Tulip-42')) };
  await onFixture(closing, async ({ page, host }) => {
    await fillForm(page, 'Late fee');
    await page.click('#fm button[type=submit]');
    const offer = page.locator('#modal:not(.hidden) [role=dialog]');
    assert.equal(await offer.locator('h2').innerText(), 'The books are closed through December 31, 2025');
    assert.match(await offer.innerText(), /Invoice INV-1001 is dated December 1, 2025, on or before the closing date\./);
    assert.equal(await focused(page), 'closePwAsk');
    assert.deepEqual(await seriousViolations(page), []);
    await page.fill('#closePwAsk', 'wrong');
    await page.click('#closePwForm button[type=submit]');
    await page.locator('#closePwErr', { hasText: 'That is not the closing password.' }).waitFor();
    await page.click('#modal [data-act=closeOver]');
    await formIsBack(page, 'Late fee', 'Save');
    assert.equal(await page.locator('#fmerr').innerText(), 'Invoice INV-1001 is dated December 1, 2025, on or before the closing date.');

    // The books changed between the refusal and the password: said in the dialog, nothing changed.
    await page.fill('#f_name', 'stale');
    await page.click('#fm button[type=submit]');
    await page.fill('#closePwAsk', 'Tulip-42');
    await page.click('#closePwForm button[type=submit]');
    await page.locator('#closePwErr', { hasText: 'The books changed since: make the change again.' }).waitFor();
    assert.equal(await page.locator('#fx').innerText(), 'no change yet');
    await page.keyboard.press('Escape');

    await page.fill('#f_name', 'Late fee');
    await page.click('#fm button[type=submit]');
    await page.fill('#closePwAsk', 'Tulip-42');
    await page.click('#closePwForm button[type=submit]');
    await toastSays(page, 'Changed in a closed period: marked in the history.');
    assert.equal(await layerHidden(page), true);
    assert.equal(await page.locator('#fx').innerText(), 'Late fee');
    await waitForBooks(host, (b) => b.company.tagline === 'Late fee');
  });
});

test('with no closing password the refusal offers no field, only the way to the closing date', async () => {
  await onFixture({ date: '2025-12-31', salt: '', hash: '', iter: 0 }, async ({ page }) => {
    await fillForm(page, 'Late fee');
    await page.click('#fm button[type=submit]');
    const offer = page.locator('#modal:not(.hidden) [role=dialog]');
    assert.match(await offer.innerText(), /No closing password is set, so this change cannot be allowed here\. To make it, move the closing date under Settings & Backup first\./);
    assert.equal(await offer.locator('input').count(), 0);
    assert.deepEqual(await seriousViolations(page), []);
    await page.click('#modal [data-act=closeOver]');
    await formIsBack(page, 'Late fee', 'Save');
    await page.click('#fm button[type=submit]');
    await page.click('#modal a[data-act=closingSettings]');
    assert.equal(await layerHidden(page), true);
    assert.equal(await page.locator('#main h1').innerText(), 'Settings');
    assert.equal(await focused(page), 'closeDate');
  });
});
