// The save status at the foot of the navigation: where the books are kept, a save problem until a
// save succeeds, and how the host's backup to the owner's folder went.
import { APP, ago, esc, opening } from './books.js';
import { SYS, refreshSys, serverMode } from './host-link.js';
import { placeMarkup } from './morph.js';

// The save problem shown until a save succeeds ("" when none).
let saveErr = '';

/** Redraws the save status; an error text given stays until `showSaved`. */
export function stat(err) {
  if (err) saveErr = err;
  const el = globalThis.document?.getElementById('savestat');
  if (!el) return;
  let h;
  if (opening) {
    h = '<b>Opening your books…</b>';
  } else if (saveErr) {
    h = `<b class="warn">⚠ ${esc(saveErr)}</b>`;
  } else if (serverMode) {
    h = '<b class="ok">✓ Saved to this PC</b><br>Documents › Tillwright';
    if (SYS?.backup?.folder) {
      h += SYS.backup.error ? '<br><b class="warn">⚠ Backup folder problem</b>'
        : `<br>Backed up ${esc(ago(SYS.backup.last_at))}`;
    }
    h += `<div id="ver">Version ${APP.version}</div>`;
  } else {
    h = '<b class="warn">Saved in this browser only</b><br>Use Settings › Backup regularly';
  }
  // Drawn after every render: unchanged, it is left in place.
  placeMarkup(el, h);
}

/** A save succeeded: any problem shown goes. */
export function showSaved() {
  saveErr = '';
  stat();
}

// After a save the host copies the books to the backup folder in the background; shortly after
// the last save of a burst the status asks the host how that went, so a folder that went away
// shows as a problem while the owner works.
const BACKUP_LOOK_MS = 3000;
let lookTimer = 0;
/** Has the status ask the host about its backup once saves have paused. */
export function lookAtBackupSoon() {
  if (!SYS?.backup?.folder) return;
  clearTimeout(lookTimer);
  lookTimer = setTimeout(() => refreshSys().then(() => stat()), BACKUP_LOOK_MS);
}
