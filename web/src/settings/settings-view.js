// The "Settings & Backup" view: the business details that print on every invoice and receipt,
// closing the books, the logo, the backup cards (automatic backups, download and restore) and the
// support card.
import { APP, db, esc } from '../core/books.js';
import { logErr } from '../core/errors.js';
import { keepBooksBefore, save } from '../core/save.js';
import { noteEvent } from '../core/history.js';
import { supportCard } from '../core/support-report.js';
import { A, VIEWS, ask, go, openModal, render, setAfter, toast } from '../core/shell.js';
import { problemList } from '../core/support.js';
import { docAccent } from '../sales/invoice-doc.js';
import { lookupUrl, stateOf } from '../sales/taxrates.js';
import { backupFromText, backupProblems, restoreBooks } from './backup.js';
import { backupCard } from './backup-view.js';
import { closingCard, wireClosing } from './closing-view.js';
import { LOGO_MAX, applyCompany } from './company.js';

// Member, label, input kind, half width.
const FIELDS = [
  ['name', 'Business name', 'text'],
  ['tagline', 'Tagline (under the name on invoices)', 'text'],
  ['address', 'Address', 'lines'],
  ['phone', 'Phone', 'text', true],
  ['email', 'Email', 'text', true],
  ['website', 'Website', 'text'],
  ['taxName', 'Tax name on invoices', 'text', true],
  ['taxRate', 'Default tax rate %', 'number', true],
  ['terms', 'Default payment terms (days)', 'number', true],
  ['invPrefix', 'Invoice number prefix', 'text', true],
  ['nextInv', 'Next invoice number', 'number', true],
  ['footer', 'Invoice footer message', 'text'],
  ['accent', 'Invoice accent colour', 'color', true],
];

function field([k, label, kind, half], c) {
  const id = `st_${k}`;
  const v = k === 'accent' ? docAccent(c) : c[k] ?? '';
  const input = kind === 'lines'
    ? `<textarea id="${id}" name="${k}" rows="2">${esc(v)}</textarea>`
    : `<input id="${id}" name="${k}" type="${kind}"${kind === 'number' ? ' step="any"' : ''} value="${esc(v)}">`;
  return `<div class="fld${half ? ' half' : ''}"><label for="${id}">${esc(label)}</label>${input}</div>`;
}

// Where to check the rate: a web search for the company's place when its state is in the table.
function taxNote(c) {
  const s = stateOf(c.state);
  const rest = s
    ? `<a href="${esc(lookupUrl(c.city, s.code))}" target="_blank" rel="noopener noreferrer">Look up the current ` +
      `rate for ${esc([c.city, s.code].filter(Boolean).join(', '))} with the ${esc(s.agency)} ↗</a>`
    : 'Confirm your rate with your tax agency.';
  return `<p class="mut small">Tax rates change. ${rest}</p>`;
}

function detailsCard(c) {
  return '<form id="settingsForm" class="card"><h2>Business details</h2>' +
    `<div class="grid">${FIELDS.map((f) => field(f, c)).join('')}</div>${taxNote(c)}` +
    '<div class="btns"><button type="submit" class="btn primary">Save settings</button></div></form>';
}

function logoCard(c) {
  const shown = c.logo
    ? `<img id="logoShown" src="${esc(c.logo)}" alt="Your logo" style="display:block;max-height:80px;max-width:240px">`
    : '<p class="mut">No logo yet — invoices show your business name in text.</p>';
  return `<div class="card"><h2>Logo</h2>${shown}<div class="row" style="margin-top:12px">` +
    '<label class="btn">Choose image…<input type="file" id="logoFile" accept="image/*" hidden></label>' +
    (c.logo ? '<button class="btn danger" data-act="logoDel">Remove</button>' : '') + '</div></div>';
}

const fileCard = () => '<div class="card"><h2>Download or restore a backup file</h2>' +
  `<p class="mut">A backup file holds all your books. Restoring one replaces everything currently in ${esc(APP.name)}.</p>` +
  '<div class="row"><button class="btn" data-act="backup">Download backup</button>' +
  '<label class="btn">Restore from backup…<input type="file" id="restoreFile" accept=".json,application/json" hidden>' +
  '</label></div></div>';

VIEWS.settings = () => {
  setAfter(wire);
  const c = db.company;
  return '<div class="head"><div><h1>Settings &amp; Backup</h1>' +
    '<p class="sub">These details print on every invoice and receipt.</p></div></div>' +
    `<div class="two"><div>${detailsCard(c)}${closingCard()}</div>` +
    `<div>${logoCard(c)}${backupCard()}${fileCard()}${supportCard()}</div></div>`;
};

const readAsDataUrl = (file) => new Promise((resolve, reject) => {
  const r = new FileReader();
  r.onload = () => resolve(r.result);
  r.onerror = () => reject(r.error);
  r.readAsDataURL(file);
});

async function chooseLogo(file) {
  if (file.size > LOGO_MAX) {
    toast('Please use a logo under 600 KB.', true);
    return;
  }
  db.company.logo = await readAsDataUrl(file);
  save();
  render();
  toast('Logo added to invoices');
}

// Replaces the whole books with a backup file's, once the owner agreed and the host has kept the
// books being replaced (a wrong file must never cost the day's work).
async function restoreFile(file) {
  const doc = backupFromText(await file.text());
  if (!doc) {
    toast('That file is not a backup from this app.', true);
    return;
  }
  const problems = backupProblems(doc);
  if (problems.length) {
    logErr(`backup not restored: ${problems.join(' ')}`);
    openModal(`<h2>This backup cannot be restored</h2><p class="sub">Some values in it are not of the kind ${esc(APP.name)} ` +
      `writes, so nothing was changed. What it found:</p>${problemList(problems)}` +
      '<div class="btns"><button class="btn primary" data-act="closeModal">Close</button></div>', true);
    return;
  }
  if (!ask('Replace everything currently in the app with this backup?')) return;
  try {
    await keepBooksBefore('restore');
  } catch (e) {
    toast(e.message, true);
    return;
  }
  restoreBooks(doc);
  // The history goes on past the restore: the restore is one more event, and nothing is rewound.
  noteEvent({ do: 'restored', act: `Books restored from the backup file ${file.name}` });
  save();
  go('dash'); // a document not yet set up shows first-run setup instead
  toast('Backup restored');
}

// Runs fn with the file chosen in `input`; the input is emptied so that choosing the same file
// again is noticed.
function onChosen(input, fn) {
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    fn(file).catch((e) => {
      const m = e?.message || String(e);
      logErr(m);
      toast('Something went wrong: ' + m, true);
    });
  });
}

const onFile = (id, fn) => onChosen(document.getElementById(id), fn);

// A restore from a button rather than this view's chooser: the notice about books held back at
// start offers one while no view is drawn.
A.restoreBackup = () => {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = '.json,application/json';
  onChosen(input, restoreFile);
  input.click();
};

function wire() {
  const form = document.getElementById('settingsForm');
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    applyCompany(db.company, Object.fromEntries(new FormData(form)));
    save();
    render();
    toast('Settings saved');
  });
  onFile('logoFile', chooseLogo);
  onFile('restoreFile', restoreFile);
  wireClosing();
}

A.logoDel = () => {
  db.company.logo = '';
  save();
  render();
};
