// Folder backups from the page against the real host: a typed folder and its first backup, "Back
// up now", "Turn off", a backup folder that went away while the owner works, and the card's text
// when the page runs without a host. This machine has no desktop, so
// the host offers no folder picker and the card takes a typed path.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { today } from '../src/core/books.js';
import { builtPage, launchBrowser, openApp, readyBooks, waitForBooks } from './harness.mjs';

async function withApp(opts, fn) {
  const app = await openApp(opts);
  app.page.on('dialog', (d) => d.accept());
  try {
    await fn(app);
  } finally {
    await app.close();
  }
}

const toastSays = (page, text, bad = false) => page.locator(bad ? '#toast.bad' : '#toast', { hasText: text }).waitFor();
const card = (page) => page.locator('.card:has(h2:text-is("Automatic backups"))');
const status = (page) => page.locator('#savestat').innerText();
const backupFile = (folder) => join(folder, 'Tillwright Backups', `Tillwright-${today()}.json`);
const settingsOf = (host) => JSON.parse(readFileSync(join(host.dataDir, 'settings.json'), 'utf8'));

// Makes a change the way an owner would (the footer of the business details) and waits for it
// to reach books.json.
async function change(page, host, footer) {
  await page.click('a.nav[data-v=settings]');
  await page.fill('#st_footer', footer);
  await page.click('#settingsForm button[type=submit]');
  return waitForBooks(host, (b) => b.company.footer === footer);
}

test('a typed folder gets the first backup at once; "Back up now" twice; "Turn off" keeps the files', async () => {
  await withApp({ books: await readyBooks() }, async ({ page, host }) => {
    const usb = join(host.base, 'usb stick');
    mkdirSync(usb);
    await page.click('a.nav[data-v=settings]');
    assert.equal(await card(page).locator('[data-act=backupPick]').count(), 0, 'no picker on this machine');
    await card(page).locator('#bkPath').fill(`  ${usb}/  `);
    await card(page).locator('[data-act=backupTyped]').click();
    await toastSays(page, `Backups will be kept in ${usb}`);
    assert.deepEqual(JSON.parse(readFileSync(backupFile(usb), 'utf8')), host.readBooks());
    const kv = (await card(page).locator('.kv').innerText()).split('\n');
    assert.deepEqual(kv, ['Backup folder', `${usb} › Tillwright Backups`, 'Last backup', 'just now', 'Keeps',
      'one copy per day, last 30 days, refreshed as you work']);
    assert.match(await status(page), /✓ Saved to this PC\nDocuments › Tillwright\nBacked up just now/);
    mkdirSync('/tmp/shots', { recursive: true });
    await card(page).screenshot({ path: '/tmp/shots/backup-card.png' });

    for (const footer of ['First run of the day', 'Second run of the day']) {
      await change(page, host, footer);
      await card(page).locator('[data-act=backupNow]').click();
      await toastSays(page, 'Backed up');
      assert.equal(JSON.parse(readFileSync(backupFile(usb), 'utf8')).company.footer, footer);
      await page.evaluate(() => { document.getElementById('toast').className = ''; });
    }
    const lastAt = settingsOf(host).last_backup_at;

    await card(page).locator('[data-act=backupOff]').click();
    await toastSays(page, 'Automatic backups turned off');
    assert.equal(settingsOf(host).backup_folder, '');
    assert.equal(settingsOf(host).last_backup_at, lastAt);
    assert.ok(existsSync(backupFile(usb)));
    assert.equal(await card(page).locator('.kv').count(), 0);
    assert.equal(await card(page).locator('#bkPath').count(), 1);
    assert.doesNotMatch(await status(page), /Backed up/);
  });
});

test('refused folders say why and change nothing', async () => {
  await withApp({ books: await readyBooks() }, async ({ page, host }) => {
    await page.click('a.nav[data-v=settings]');
    for (const [typed, message] of [
      ['Backups', 'Choose a full folder path.'],
      [join(host.dataDir, 'Copies'), 'Choose a folder outside the Tillwright data folder, ideally OneDrive or a USB drive.'],
      [join(host.base, 'not there'), 'Tillwright cannot save files in that folder.'],
      ['   ', 'Type the full path of the backup folder first.'],
    ]) {
      await card(page).locator('#bkPath').fill(typed);
      await card(page).locator('[data-act=backupTyped]').click();
      await toastSays(page, message, true);
      await page.evaluate(() => { document.getElementById('toast').className = ''; });
    }
    assert.equal(existsSync(join(host.dataDir, 'settings.json')) ? settingsOf(host).backup_folder : '', '');
    assert.equal(await card(page).locator('.kv').count(), 0);
  });
});

test('a backup folder that went away shows in the status and the card, saving goes on, and its return is noticed at once', async () => {
  // The folder was chosen on an earlier day; its drive is gone now (a file stands at its mount point).
  const tmp = mkdtempSync(join(tmpdir(), 'tw-stick-'));
  const mount = join(tmp, 'drive');
  writeFileSync(mount, 'the drive is gone');
  try {
    await withApp({ books: await readyBooks(), settings: { backup_folder: join(mount, 'Books') } }, async ({ page, host }) => {
      assert.match(await status(page), /Backed up never/);
      await change(page, host, 'Written while the stick was out');
      await page.locator('#savestat', { hasText: '⚠ Backup folder problem' }).waitFor({ timeout: 10000 });
      assert.match(await status(page), /^✓ Saved to this PC\nDocuments › Tillwright\n⚠ Backup folder problem/);
      await page.click('a.nav[data-v=settings]');
      assert.match(await card(page).locator('.kv .neg').innerText(), /^⚠ \S/);
      await page.screenshot({ path: '/tmp/shots/backup-problem.png' });
      assert.match(host.readLog(), /backup to folder failed: /);

      await change(page, host, 'Still saving');
      assert.doesNotMatch(await status(page), /Could not save/);
      // That save's backup fails too (tried at once, not ten minutes later) before the stick returns.
      const failures = () => host.readLog().match(/backup to folder failed: /g)?.length || 0;
      while (failures() < 2) await new Promise((r) => setTimeout(r, 50));

      rmSync(mount);
      mkdirSync(mount);
      const saved = await change(page, host, 'The stick is back');
      await page.locator('#savestat', { hasText: 'Backed up just now' }).waitFor({ timeout: 10000 });
      assert.deepEqual(JSON.parse(readFileSync(backupFile(join(mount, 'Books')), 'utf8')), saved);
    });
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
});

test('without the host the card says where backups are available, and a restore still works', async () => {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    page.on('dialog', (d) => d.accept());
    const books = await readyBooks();
    await page.addInitScript((doc) => {
      if (!localStorage.getItem('tw_books')) localStorage.setItem('tw_books', doc);
    }, JSON.stringify(books));
    await page.goto('file://' + builtPage);
    await page.click('a.nav[data-v=settings]');
    assert.equal(await card(page).locator('p').innerText(),
      'Available when Tillwright is opened from its desktop or Start menu shortcut.');
    assert.equal(await page.locator('#savestat').innerText(), 'Saved in this browser only\nUse Settings › Backup regularly');
    assert.equal(await page.locator('.nudge').count(), 0);
    await page.setInputFiles('#restoreFile', {
      name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify({ ...books, company: { name: 'From the file' } })),
    });
    await toastSays(page, 'Backup restored');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('tw_books')).company.name === 'From the file');
  } finally {
    await browser.close();
  }
});
