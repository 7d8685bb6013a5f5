// The settings view's rules: the business details form, the backup file's name, which files a
// restore takes and what it makes of an old one, and the "Automatic backups" card by host state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, seed, setDb, upgrade } from '../src/core/books.js';
import { setSys } from '../src/core/host-link.js';
import { backupFileName, backupFromText, restoreBooks } from '../src/settings/backup.js';
import { backupCard } from '../src/settings/backup-view.js';
import { applyCompany, nextInvOf, numberOr0 } from '../src/settings/company.js';

test('the next invoice number is the whole number the field starts with, at least 1', () => {
  for (const [text, want] of [['1001.7', 1001], ['', 1], ['0', 1], ['-5', 1], ['abc', 1], ['42abc', 42], ['7', 7], [' 12', 12]]) {
    assert.equal(nextInvOf(text), want, JSON.stringify(text));
  }
});

test('rates and terms read as numbers, 0 when empty or unreadable', () => {
  for (const [text, want] of [['', 0], ['8.25', 8.25], ['abc', 0], ['-1', -1], ['0.5', 0.5]]) {
    assert.equal(numberOr0(text), want, JSON.stringify(text));
  }
});

test('the form trims its texts and keeps members it does not show', () => {
  const c = { name: 'Old', city: 'Austin', state: 'TX', logo: 'data:image/png;base64,AA' };
  applyCompany(c, {
    name: '  Harbor Bikes ', tagline: '', address: ' 12 Pier Rd\nSpringfield ', phone: '', email: ' a@b.test ',
    website: '', invPrefix: ' HB- ', footer: 'Thanks!', taxName: '  ', accent: '#8a3ffc',
    taxRate: '', terms: '30', nextInv: '1001.7',
  });
  assert.deepEqual(c, {
    name: 'Harbor Bikes', city: 'Austin', state: 'TX', logo: 'data:image/png;base64,AA', tagline: '',
    address: '12 Pier Rd\nSpringfield', phone: '', email: 'a@b.test', website: '', invPrefix: 'HB-', footer: 'Thanks!',
    taxName: '', accent: '#8a3ffc', taxRate: 0, terms: 30, nextInv: 1001,
  });
});

test('the backup file is named after the product and the day', () => {
  assert.equal(backupFileName('Tillwright', '2025-03-04'), 'tillwright-backup-2025-03-04.json');
  assert.equal(backupFileName('My Shop & Co.', '2025-03-04'), 'my-shop-co--backup-2025-03-04.json');
  assert.equal(backupFileName('Café 2', '2025-03-04'), 'caf-2-backup-2025-03-04.json');
});

test('a restore takes only a document with its accounts, journal and company', () => {
  const good = { accounts: [], journal: [], company: { name: 'Shop' } };
  assert.deepEqual(backupFromText(JSON.stringify(good)), good);
  for (const text of [
    '', 'not json', '{"accounts": [', 'null', '42', '"text"', '[]',
    JSON.stringify([good]),
    JSON.stringify({ accounts: [], company: {} }),
    JSON.stringify({ accounts: [], journal: [], company: null }),
    JSON.stringify({ accounts: false, journal: [], company: {} }),
    JSON.stringify({ accounts: 'x', journal: [], company: {} }),
    JSON.stringify({ name: 'Contacts', items: [1, 2] }),
  ]) assert.equal(backupFromText(text), null, text);
});

test('an old backup comes back with the lists it predates and set up when its company has a name', () => {
  setDb(upgrade(seed()));
  const old = { accounts: [{ id: '1000' }], journal: [], company: { name: 'Yesterday Shop' }, invoices: [{ id: 'i1' }] };
  restoreBooks(old);
  assert.equal(db, old, 'the document itself becomes the books');
  for (const k of ['bills', 'projects', 'tasks', 'time', 'imports', 'clients', 'items']) assert.deepEqual(db[k], [], k);
  assert.deepEqual(db.invoices, [{ id: 'i1' }]);
  assert.equal(db.setup, true);
  restoreBooks({ accounts: [], journal: [], company: { name: '' } });
  assert.equal(db.setup, false);
});

test('the backup card follows the host: browser-only, no folder, a folder with its last backup or error', () => {
  const acts = (html) => [...html.matchAll(/data-act="(\w+)"/g)].map((m) => m[1]);
  const state = (backup, more = {}) => ({ ok: true, backup: { folder: '', last_at: '0001-01-01T00:00:00Z', error: '', ...backup }, onedrive: '', can_pick: true, ...more });

  setSys(null);
  assert.match(backupCard(), /<p class="mut">Available when Tillwright is opened from its desktop or Start menu shortcut\.<\/p>/);
  assert.deepEqual(acts(backupCard()), []);

  setSys(state({}, { onedrive: 'C:\\Users\\me\\OneDrive' }));
  assert.deepEqual(acts(backupCard()), ['backupPick', 'backupSet', 'openFolder']);
  assert.match(backupCard(), /data-act="backupSet" data-p="C:\\Users\\me\\OneDrive">Use OneDrive</);
  assert.match(backupCard(), /Good choices: your OneDrive or Google Drive folder/);

  setSys(state({}, { can_pick: false }));
  assert.deepEqual(acts(backupCard()), ['backupTyped', 'openFolder'], 'no picker: a typed folder instead');

  const at = new Date(Date.now() - 5 * 60000).toISOString();
  setSys(state({ folder: 'D:\\Books & <More>', last_at: at }));
  const html = backupCard();
  assert.deepEqual(acts(html), ['backupNow', 'backupPick', 'openFolder', 'backupOff', 'openFolder']);
  assert.match(html, /<div>Backup folder<\/div><div>D:\\Books &amp; &lt;More&gt; › Tillwright Backups<\/div>/);
  assert.match(html, /<div>Last backup<\/div><div>5 min ago<\/div>/);

  setSys(state({ folder: 'D:\\Books', last_at: at, error: 'mkdir D:\\Books: device not ready' }));
  assert.match(backupCard(), /<div>Last backup<\/div><div><span class="neg">⚠ mkdir D:\\Books: device not ready<\/span><\/div>/);

  const warning = 'Other accounts on this computer can change files in this folder. Choose a folder only you can write to.';
  assert.ok(!html.includes(warning), 'no warning for a folder only the owner can write to');
  setSys(state({ folder: '/srv/shared', last_at: at, others_can_write: true }));
  assert.ok(backupCard().includes(`<p class="neg">⚠ ${warning}</p>`));
  setSys(null);
});
