// The actions of the "Help & support" card and the folder buttons, the notice about a books
// file the host could not read and set aside, and the notice about books held back at start.
import { APP, db, esc, heldBack } from './books.js';
import { SYS, io, refreshSys, serverMode, sys } from './host-link.js';
import { supportInfo } from './support-report.js';
import { A, BANNERS, download, render, toast } from './shell.js';

// Copies text to the clipboard, falling back on the copy command; true when it worked.
async function copyText(t) {
  try {
    await navigator.clipboard.writeText(t);
    return true;
  } catch {
    const ta = document.createElement('textarea');
    ta.value = t;
    ta.style.position = 'fixed';
    ta.style.opacity = '0';
    document.body.appendChild(ta);
    ta.select();
    let ok = false;
    try { ok = document.execCommand('copy'); } catch { ok = false; }
    ta.remove();
    return ok;
  }
}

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

// Opened in a new window or tab that gets no reference back to this page.
A.supportSite = () => window.open(SYS?.support_url, '_blank', 'noopener,noreferrer');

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
  return '<div class="card alert" role="alert"><h2>⚠ Your books file could not be read</h2>' +
    `<p>${esc(APP.name)} found a books file it could not read, so it set it aside unchanged as ` +
    `<b>${esc(file)}</b> in your data folder <b>${esc(SYS.data_dir || '')}</b>. Nothing has been written over it.</p>` +
    '<p>What you see now is a new, empty set of books.</p>' +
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

/** Markup of a list of the problems found in books (see shape.js). */
export const problemList = (problems) => `<ul>${problems.map((p) => `<li><code>${esc(p)}</code></li>`).join('')}</ul>`;

/** Markup of the notice about books held back at start, or "" when the books are in use. */
export function heldNotice() {
  if (!heldBack) return '';
  const file = serverMode
    ? `your books file <b>books.json</b> in your data folder <b>${esc(SYS?.data_dir || '')}</b>`
    : 'the copy of your books that this browser keeps';
  return '<div class="card alert" role="alert"><h2>⚠ Your books could not be opened</h2>' +
    `<p>Some values in ${file} are not of the kind ${esc(APP.name)} writes, so it has not opened them: ` +
    'it shows nothing that could be wrong and writes nothing over them. What it found:</p>' +
    problemList(heldBack) +
    '<p>To carry on, restore a backup copy' + (serverMode
      ? ': the daily copies are in the <b>backups</b> folder inside the data folder, and folder backups are in ' +
        'the backup folder you chose. The file as it is now is kept there too before the restore replaces it.'
      : '. Download these books first if you want to keep them as they are.') +
    ' Or send your support info to support: it lists what was found.</p><div class="row">' +
    (A.restoreBackup ? '<button class="btn primary" data-act="restoreBackup">Restore from backup…</button>' : '') +
    (serverMode ? '<button class="btn" data-act="openFolder" data-k="data">Open data folder</button>'
      : '<button class="btn" data-act="heldDownload">Download these books</button>') +
    '<button class="btn" data-act="supportCopy">Copy support info</button></div></div>';
}

// In the browser alone the held books live only in its storage, which a restore replaces.
A.heldDownload = () => {
  const text = io.storage()?.getItem(APP.key);
  if (text) download(`${APP.name.toLowerCase()}-books-as-found.json`, text, 'application/json');
};

BANNERS.push(heldNotice);
