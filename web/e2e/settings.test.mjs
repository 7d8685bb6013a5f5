// The Settings & Backup view in the real page against the real host: the business details form
// and its number rules, the tax look-up link, the logo on the printed invoice, the download of a
// backup file, and restoring one (with the copy the host keeps of the books it replaces).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { today } from '../src/core/books.js';
import { lookupUrl } from '../src/sales/taxrates.js';
import { CLOCK, workedBook } from '../test/fixtures/worked-book.mjs';
import { fillForm, openApp, readyBooks, sawSaveWarning, waitForBooks } from './harness.mjs';

const SHOTS = '/tmp/shots';

// Opens the app on the settings view, confirming every question the page asks; closes it
// whatever fn does.
async function onSettings(books, fn, { clock } = {}) {
  const app = await openApp({ books });
  app.page.on('dialog', (d) => d.accept());
  try {
    if (clock) await app.page.clock.setFixedTime(new Date(clock));
    await app.page.click('a.nav[data-v=settings]');
    await fn(app);
  } finally {
    await app.close();
  }
}

const toastSays = (page, text, bad = false) => page.locator(bad ? '#toast.bad' : '#toast', { hasText: text }).waitFor();

// An SVG logo of exactly n bytes: a badge, padded with a comment.
function svgLogo(n) {
  const head = '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="60"><rect width="200" height="60" rx="10" ' +
    'fill="#8A3FFC"/><text x="100" y="39" font-size="24" text-anchor="middle" fill="#fff" font-family="sans-serif">' +
    'WORKED</text><!--';
  const tail = '--></svg>';
  return { name: 'logo.svg', mimeType: 'image/svg+xml', buffer: Buffer.from(head + 'x'.repeat(n - head.length - tail.length) + tail) };
}

const backupFile = (doc) => ({ name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(doc)) });
// The text of `path` once it matches `re`.
async function waitForFile(path, re) {
  for (let t = Date.now(); Date.now() - t < 5000; await new Promise((r) => setTimeout(r, 50))) {
    const text = existsSync(path) ? readFileSync(path, 'utf8') : '';
    if (re.test(text)) return text;
  }
  throw new Error(`${path} never matched ${re}`);
}

const beforeCopies = (host) => {
  const dir = join(host.dataDir, 'backups');
  return existsSync(dir) ? readdirSync(dir).filter((n) => n.startsWith('before-') && n.endsWith('.json')) : [];
};

test('the Settings view on the worked book: details, tax look-up, logo and the three other cards', async () => {
  mkdirSync(SHOTS, { recursive: true });
  await onSettings(JSON.parse(JSON.stringify(workedBook())), async ({ page }) => {
    assert.equal(await page.locator('#main h1').innerText(), 'Settings & Backup');
    assert.equal(await page.locator('#main .head .sub').innerText(), 'These details print on every invoice and receipt.');
    assert.equal(await page.locator('#nav a.nav.on').innerText(), 'Settings & Backup');
    const labels = await page.locator('#settingsForm label').allInnerTexts();
    assert.deepEqual(labels, ['Business name', 'Tagline (under the name on invoices)', 'Address', 'Phone', 'Email',
      'Website', 'Tax name on invoices', 'Default tax rate %', 'Default payment terms (days)', 'Invoice number prefix',
      'Next invoice number', 'Invoice footer message', 'Invoice accent colour']);
    assert.equal(await page.inputValue('#st_name'), 'Worked Shop');
    assert.equal(await page.inputValue('#st_address'), '5 Congress Ave\nAustin, TX 78701');
    assert.equal(await page.inputValue('#st_taxRate'), '8.25');
    assert.equal(await page.inputValue('#st_accent'), '#0d6e63');
    const link = page.locator('#settingsForm a[target=_blank]');
    assert.equal(await link.innerText(), 'Look up the current rate for Austin, TX with the Texas Comptroller of Public Accounts ↗');
    assert.equal(await link.getAttribute('href'), lookupUrl('Austin', 'TX'));
    assert.match(await page.locator('#settingsForm .mut').innerText(), /^Tax rates change\. Look up/);
    assert.deepEqual(await page.locator('#main .two > div:last-child > .card > h2').allInnerTexts(),
      ['Logo', 'Automatic backups', 'Download or restore a backup file', 'Help & support']);
    assert.equal(await page.locator('.card:has(h2:text-is("Logo")) p').innerText(),
      'No logo yet — invoices show your business name in text.');
    await page.screenshot({ path: `${SHOTS}/settings.png`, fullPage: true });
  }, { clock: CLOCK });
});

test('the form stores what it says: whole invoice numbers, 0 for an empty rate, trimmed texts', async () => {
  const books = await readyBooks();
  books.company.state = 'XX';
  await onSettings(books, async ({ page, host }) => {
    assert.equal(await page.locator('#settingsForm p.mut').innerText(), 'Tax rates change. Confirm your rate with your tax agency.');
    await page.fill('#st_name', '  Harbor Bikes  ');
    await page.fill('#st_tagline', 'Repairs & rentals');
    await page.fill('#st_address', '12 Pier Rd\nSpringfield, IL 62701');
    await page.fill('#st_taxName', '');
    await page.fill('#st_taxRate', '');
    await page.fill('#st_terms', '30');
    await page.fill('#st_invPrefix', ' HB- ');
    await page.fill('#st_nextInv', '1001.7');
    await page.fill('#st_accent', '#8a3ffc');
    await page.click('#settingsForm button[type=submit]');
    await toastSays(page, 'Settings saved');
    const c = (await waitForBooks(host, (b) => b.company.name === 'Harbor Bikes')).company;
    assert.deepEqual(
      [c.tagline, c.address, c.taxName, c.taxRate, c.terms, c.invPrefix, c.nextInv, c.accent],
      ['Repairs & rentals', '12 Pier Rd\nSpringfield, IL 62701', '', 0, 30, 'HB-', 1001, '#8a3ffc']);
    // Drawn again from the books: the fields show what was stored.
    assert.equal(await page.inputValue('#st_nextInv'), '1001');
    assert.equal(await page.inputValue('#st_taxRate'), '0');
    assert.equal(await page.locator('#nav .bname').innerText(), 'Harbor Bikes');
    for (const [typed, stored] of [['', 1], ['0', 1], ['-5', 1], ['7', 7]]) {
      await page.fill('#st_nextInv', typed);
      await page.click('#settingsForm button[type=submit]');
      assert.equal((await waitForBooks(host, (b) => b.company.nextInv === stored)).company.nextInv, stored, typed);
    }
  });
});

test('a logo of 600,000 bytes is taken and prints on the invoice in the new accent colour; one byte more is refused', async () => {
  mkdirSync(SHOTS, { recursive: true });
  await onSettings(JSON.parse(JSON.stringify(workedBook())), async ({ page, host }) => {
    await page.setInputFiles('#logoFile', svgLogo(600000));
    await toastSays(page, 'Logo added to invoices');
    const logo = (await waitForBooks(host, (b) => !!b.company.logo)).company.logo;
    assert.ok(logo.startsWith('data:image/svg+xml;base64,'));
    assert.equal(Buffer.from(logo.split(',')[1], 'base64').length, 600000);
    assert.equal(await page.locator('#logoShown').getAttribute('src'), logo);

    await page.setInputFiles('#logoFile', svgLogo(600001));
    await toastSays(page, 'Please use a logo under 600 KB.', true);
    assert.equal(host.readBooks().company.logo, logo);

    await page.fill('#st_accent', '#8a3ffc');
    await page.click('#settingsForm button[type=submit]');
    await waitForBooks(host, (b) => b.company.accent === '#8a3ffc');

    await page.evaluate(() => { window.print = () => {}; });
    await page.click('a.nav[data-v=invoices]');
    await page.click('#main [data-act=showInvoice]:text("INV-1002")');
    await page.click('#modal [data-act=printInvoice]');
    assert.equal(await page.locator('#printarea .doc-logo').getAttribute('src'), logo);
    assert.match(await page.locator('#printarea .doc').getAttribute('style'), /--doc:\s*#8a3ffc/);
    await page.evaluate(() => document.body.classList.add('printing'));
    const pdf = `${SHOTS}/invoice-logo.pdf`;
    await page.pdf({ path: pdf, format: 'Letter', printBackground: true });
    execFileSync('pdftoppm', ['-png', '-r', '70', '-singlefile', pdf, `${SHOTS}/invoice-logo`]);
    await page.evaluate(() => document.body.classList.remove('printing'));
    await page.click('#modal [data-act=closeModal]');

    await page.click('a.nav[data-v=settings]');
    await page.click('.card:has(h2:text-is("Logo")) [data-act=logoDel]');
    await waitForBooks(host, (b) => b.company.logo === '');
    assert.equal(await page.locator('.card:has(h2:text-is("Logo")) p').innerText(),
      'No logo yet — invoices show your business name in text.');
    assert.equal(await page.locator('[data-act=logoDel]').count(), 0);
  }, { clock: CLOCK });
});

test('"Download backup" gives the whole books as one dated JSON file', async () => {
  await onSettings(await readyBooks(), async ({ page, host }) => {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=backup]')]);
    assert.equal(file.suggestedFilename(), `tillwright-backup-${today()}.json`);
    const text = readFileSync(await file.path(), 'utf8');
    assert.deepEqual(JSON.parse(text), host.readBooks());
    assert.ok(!text.includes('\n'), 'compact JSON');
  });
});

test('restoring over today\'s work: the work is in the before-restore copy, and an old backup comes back complete', async () => {
  // A backup written before bills, projects, tasks, time and imports existed, and before `setup`.
  const old = await readyBooks();
  for (const k of ['bills', 'projects', 'tasks', 'time', 'imports', 'setup']) delete old[k];
  old.company.name = 'Yesterday Shop';
  await onSettings(await readyBooks(), async ({ page, host }) => {
    await page.click('a.nav[data-v=dash]');
    await page.click('.head >> text=+ Expense');
    await fillForm(page, { amount: '42.50', payee: 'Morning supplies', acct: '6200' });
    await waitForBooks(host, (b) => b.expenses.length === 1);

    await page.click('a.nav[data-v=settings]');
    await page.setInputFiles('#restoreFile', backupFile(old));
    await toastSays(page, 'Backup restored');
    assert.equal(await page.locator('#main h1').innerText(), 'Dashboard');
    const now = await waitForBooks(host, (b) => b.company.name === 'Yesterday Shop');
    for (const k of ['bills', 'projects', 'tasks', 'time', 'imports']) assert.deepEqual(now[k], [], k);
    assert.equal(now.setup, true);
    assert.equal(now.expenses.length, 0);

    const copies = beforeCopies(host);
    assert.equal(copies.length, 1);
    assert.match(copies[0], /^before-restore-\d{4}-\d\d-\d\d-\d{6}\.json$/);
    const kept = JSON.parse(readFileSync(join(host.dataDir, 'backups', copies[0]), 'utf8'));
    assert.equal(kept.expenses[0].payee, 'Morning supplies');
    // The history of the books replaced is kept beside them, and the history goes on past the restore.
    const keptHistory = readFileSync(join(host.dataDir, 'backups', copies[0].replace(/\.json$/, '.history.jsonl')), 'utf8');
    assert.match(keptHistory, /"act":"Expense Morning supplies created"/);
    const history = await waitForFile(join(host.dataDir, 'history.jsonl'), /Books restored from the backup file/);
    assert.match(history, /Expense Morning supplies created[\s\S]*Books restored from the backup file/);
    assert.equal(await sawSaveWarning(page), '');
  });
});

test('a file of another program is refused and nothing changes', async () => {
  await onSettings(await readyBooks(), async ({ page, host }) => {
    const before = readFileSync(host.booksPath, 'utf8');
    let asked = 0;
    page.on('dialog', () => { asked++; });
    for (const file of [
      backupFile({ name: 'Contacts', accounts: [{ id: 1 }], company: { name: 'x' } }), // no journal
      backupFile([{ accounts: [], journal: [], company: {} }]),
      { name: 'notes.json', mimeType: 'application/json', buffer: Buffer.from('{"accounts": [') },
    ]) {
      await page.setInputFiles('#restoreFile', file);
      await toastSays(page, 'That file is not a backup from this app.', true);
      await page.evaluate(() => { document.getElementById('toast').className = ''; });
    }
    assert.equal(asked, 0, 'never asked to replace anything');
    assert.equal(readFileSync(host.booksPath, 'utf8'), before);
    assert.deepEqual(beforeCopies(host), []);
    assert.equal(await page.locator('#nav .bname').innerText(), 'Test Shop');
  });
});

test('when the host cannot keep the current books, the restore stops with its message', async () => {
  await onSettings(await readyBooks(), async ({ page, host }) => {
    const before = readFileSync(host.booksPath, 'utf8');
    rmSync(join(host.dataDir, 'backups'), { recursive: true, force: true });
    writeFileSync(join(host.dataDir, 'backups'), 'a file where the backups folder goes');
    await page.setInputFiles('#restoreFile', backupFile({ ...(await readyBooks()), company: { name: 'Other' } }));
    await toastSays(page, 'Could not keep a copy of the current books: ', true);
    assert.equal(await page.locator('#main h1').innerText(), 'Settings & Backup');
    await new Promise((r) => setTimeout(r, 300)); // no save may follow
    assert.equal(readFileSync(host.booksPath, 'utf8'), before);
    assert.equal(await page.locator('#nav .bname').innerText(), 'Test Shop');
  });
});

test('a restored document that was never set up opens first-run setup', async () => {
  await onSettings(await readyBooks(), async ({ page, host }) => {
    const fresh = await readyBooks({ setup: false });
    await page.setInputFiles('#restoreFile', backupFile(fresh));
    await toastSays(page, 'Backup restored');
    await page.locator('#setupForm').waitFor();
    assert.equal(await page.locator('#nav').innerHTML(), '');
    await waitForBooks(host, (b) => b.setup === false);
  });
});
