// The actions of the "Help & support" card and the folder buttons, and the notice about a books
// file the host could not read and set aside.
import { APP, db, esc } from './books.js';
import { SYS, copyText, loadedFrom, openExternal, refreshSys, supportInfo, sys } from './host.js';
import { A, BANNERS, render, toast } from './shell.js';

A.supportCopy = async () => {
  await refreshSys();
  if (await copyText(supportInfo())) toast('Support info copied. Paste it into your email or the support chat.');
  else toast('Could not copy. Use Email support instead.', true);
};

A.supportEmail = async () => {
  await refreshSys();
  const subject = `${APP.name} support — ${db.company?.name || ''}`;
  const body = 'Describe what happened:\n\n\n---\n' + supportInfo().slice(0, 1600);
  location.href = `mailto:${SYS?.support_email || ''}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
};

A.supportSite = () => openExternal(SYS?.support_url);

A.openFolder = async (d) => {
  try {
    await sys('open', { what: d.k });
  } catch (e) {
    toast(e.message, true);
  }
};

// The notice about an unreadable books file stays until the owner dismisses it; the dismissal is
// remembered per kept file, so a later unreadable file is announced again.
const SEEN_KEY = 'tw_unreadable_seen';
const seen = () => { try { return localStorage.getItem(SEEN_KEY) || ''; } catch { return ''; } };

/** Markup of the unreadable-books notice, or "" when there is nothing (left) to tell. */
export function unreadableNotice() {
  const file = SYS?.unreadable;
  if (!file || seen() === file) return '';
  const now = loadedFrom === 'browser'
    ? 'What you see now is the copy of your books that this browser kept; check it carefully before you carry on.'
    : 'What you see now is a new, empty set of books.';
  return '<div class="card alert" role="alert"><h2>⚠ Your books file could not be read</h2>' +
    `<p>${esc(APP.name)} found a books file it could not read, so it set it aside unchanged as ` +
    `<b>${esc(file)}</b> in your data folder <b>${esc(SYS.data_dir || '')}</b>. Nothing has been written over it.</p>` +
    `<p>${now}</p>` +
    '<p>To get your books back, restore a backup copy under Settings &amp; Backup: the daily copies are in the ' +
    '<b>backups</b> folder inside the data folder, and folder backups are in the backup folder you chose. ' +
    'If you have no backup, keep the set-aside file and contact support.</p>' +
    '<div class="row"><button class="btn primary" data-act="openFolder" data-k="data">Open data folder</button>' +
    '<button class="btn" data-act="unreadableOk">I understand, hide this</button></div></div>';
}

A.unreadableOk = () => {
  try { localStorage.setItem(SEEN_KEY, SYS?.unreadable || ''); } catch { /* shown again next time */ }
  render();
};

BANNERS.push(unreadableNotice);
