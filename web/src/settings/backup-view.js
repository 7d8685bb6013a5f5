// The "Automatic backups" card and its actions, and the download of a backup file. The host does
// the copying; the card shows what the host reports in `SYS` and sends the owner's choices to it.
import { APP, ago, db, esc, today } from '../core/books.js';
import { booksText } from '../core/books-text.js';
import { SYS, refreshSys, setSys, sys } from '../core/host-link.js';
import { browserSaveAdvice } from '../core/save.js';
import { A, ask, download, render, toast } from '../core/shell.js';
import { backupFileName } from './backup.js';

// Where the owner types a folder when this computer has no folder picker to show.
function typedFolder() {
  return '<div class="row" style="margin-top:12px"><input id="bkPath" type="text" aria-label="Backup folder" ' +
    'placeholder="Full path of the backup folder" style="flex:1;min-width:200px">' +
    '<button class="btn" data-act="backupTyped">Use this folder</button></div>';
}

/** Markup of the "Automatic backups" card. */
export function backupCard() {
  const head = '<div class="card"><h2>Automatic backups</h2>';
  if (!SYS) {
    return `${head}<p class="mut">Available when ${esc(APP.name)} is opened from its desktop or Start menu shortcut.</p></div>`;
  }
  const B = SYS.backup || {};
  let h = `${head}<p class="mut">Your books save to <b>Documents › Tillwright</b> after every change, with a daily ` +
    'copy kept there for 60 days. If this computer fails, those copies go with it, so also choose a backup folder ' +
    'somewhere else.</p>';
  if (B.folder) {
    const last = B.error ? `<span class="neg">⚠ ${esc(B.error)}</span>` : esc(ago(B.last_at));
    h += `<div class="kv"><div>Backup folder</div><div>${esc(B.folder)} › ${esc(APP.name)} Backups</div>` +
      `<div>Last backup</div><div>${last}</div>` +
      '<div>Keeps</div><div>one copy per day, last 30 days, refreshed as you work</div></div>' +
      (B.others_can_write ? `<p class="neg">⚠ Other accounts on this computer can change files in this folder. ` +
        'Choose a folder only you can write to.</p>' : '') +
      '<div class="row" style="margin-top:12px"><button class="btn primary" data-act="backupNow">Back up now</button>' +
      (SYS.can_pick ? '<button class="btn" data-act="backupPick">Change folder…</button>' : '') +
      '<button class="btn" data-act="openFolder" data-k="backup">Open backup folder</button>' +
      '<button class="btn ghost danger" data-act="backupOff">Turn off</button></div>' +
      (SYS.can_pick ? '' : typedFolder());
  } else {
    h += '<div class="row">' +
      (SYS.can_pick ? '<button class="btn primary" data-act="backupPick">Choose backup folder…</button>' : '') +
      (SYS.onedrive ? `<button class="btn" data-act="backupSet" data-p="${esc(SYS.onedrive)}">Use OneDrive</button>` : '') +
      '</div>' + (SYS.can_pick ? '' : typedFolder()) +
      '<p class="mut small">Good choices: your OneDrive or Google Drive folder (copied to the cloud automatically) ' +
      'or a USB stick you keep plugged in.</p>';
  }
  return h + '<div class="row" style="margin-top:12px"><button class="btn sm ghost" data-act="openFolder" data-k="data">' +
    'Open Tillwright data folder</button></div></div>';
}

A.backupPick = async () => {
  let picked;
  try {
    picked = await sys('backup/pick', {});
  } catch (e) {
    // Closing the picker without a choice needs no word; anything else does.
    if (!e.message.includes('No folder chosen')) toast(e.message, true);
    return;
  }
  await A.backupSet({ p: picked.path });
};

A.backupSet = async (d) => {
  try {
    setSys(await sys('backup/folder', { path: d.p }));
    render();
    toast('Backups will be kept in ' + SYS.backup.folder);
  } catch (e) {
    await refreshSys();
    render();
    toast(e.message, true);
  }
};

A.backupTyped = () => {
  const p = (document.getElementById('bkPath')?.value || '').trim();
  // Empty text would turn backups off; that is "Turn off", which asks first.
  if (!p) return toast('Type the full path of the backup folder first.', true);
  return A.backupSet({ p });
};

A.backupOff = async () => {
  if (!ask('Stop automatic backups to this folder? Backups already there are kept.')) return;
  try {
    setSys(await sys('backup/folder', { path: '' }));
    render();
    toast('Automatic backups turned off');
  } catch (e) {
    toast(e.message, true);
  }
};

A.backupNow = async () => {
  try {
    setSys(await sys('backup/now', {}));
    render();
    toast('Backed up');
  } catch (e) {
    await refreshSys();
    render();
    toast(e.message, true);
  }
};

A.backup = () => download(backupFileName(APP.name, today()), booksText(db), 'application/json');
// In the browser alone a save its storage refuses leaves the books only on screen: the way out is this download.
browserSaveAdvice.text = ' Download a backup under Settings & Backup now.';
