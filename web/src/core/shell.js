// The application shell: current view, navigation, rendering, dialogs (with the generic form
// dialog), printing, downloads, notices and the one click dispatcher over the action table `A`.
// Features register by assignment (VIEWS.x = () => html, A.y = (d, el) => {...}, COUNTS.x = () => n)
// or by adding to a list (BANNERS, CUSTOMER_CARDS);
// nothing here touches the DOM at import time, so Node tests can import it.
import { APP, db, esc, heldBack, opening, optList, sealBooks } from './books.js';
import { focusBack, focusKey, keepFocus, keepTabIn, labelFields } from './focus.js';
import { morphInto, placeMarkup } from './morph.js';
import { afterPaint } from './after-paint.js';
import { logErr } from './errors.js';
import { save } from './save.js';
import { takeChange } from './history.js';
import { ClosedError } from './closing.js';
import { stat } from './save-status.js';

export { keepFocus };

/** View key → function giving the whole view's markup. `setup` is the first-run form. */
export const VIEWS = {};
/** Action name → handler(data attributes, element). */
export const A = {};
/** View key → function giving the count shown beside its navigation entry (0 shows none). */
export const COUNTS = {};
/** View key → the word a screen reader says after that count ("3 overdue"): what is counted. */
export const COUNT_WORDS = {};
/** View key → function true while its navigation entry carries a dot (something is running). */
export const DOTS = {};
/** Functions giving markup shown above every view (notices that must not be missed). */
export const BANNERS = [];
/** Cards other features show on one customer's page, after its records: functions given the
 *  customer record, giving markup ("" when they have nothing for it). */
export const CUSTOMER_CARDS = [];
/** Cards other features show on one project's page, the same way: functions given the project. */
export const PROJECT_CARDS = [];
/** Watchers of records (a reconciliation watches what it cleared): { warn(keys) → a warning about
 *  changing the records of those keys, or '', noted(keys) → the owner went on with the change }.
 *  A record's key is its source type and id ("exp:…", "pay:…"), as its journal entries carry them. */
export const RECORD_WATCH = [];
/** Keyboard shortcuts: lower-case key → handler; features add theirs. They never fire while the
 *  owner types in a field or while a dialog is open. "/" (the view's search) is the shell's own. */
export const KEYS = {};

/** Navigation rows: a text is a group heading, a pair is [view key, label]. */
export const NAV = [
  'Overview', ['dash', 'Dashboard'],
  'Sell', ['pos', 'Point of Sale'], ['invoices', 'Invoices'], ['estimates', 'Estimates'], ['credits', 'Credits & Refunds'],
  ['recurring', 'Recurring Billing'], ['statements', 'Statements'],
  'Track', ['clients', 'Customers'], ['items', 'Items & Inventory'], ['expenses', 'Expenses'], ['bills', 'Bills'],
  ['banking', 'Banking'],
  'Projects', ['projects', 'Projects'], ['tasks', 'Tasks'], ['time', 'Time Tracking'],
  'Accounting', ['accounts', 'Chart of Accounts'], ['journal', 'Journal Entries'], ['ledger', 'General Ledger'],
  ['reports', 'Reports'], ['history', 'Audit Trail'],
  'Setup', ['import', 'Import / switch'], ['settings', 'Settings & Backup'], ['help', 'User Guide'],
];

// Views whose navigation entry is marked current while they are shown.
const NAV_PARENT = { client: 'clients', project: 'projects', estimate: 'estimates', credit: 'credits', bankImport: 'banking', recon: 'banking', reconReport: 'banking' };

/** The view a set-up owner starts on: the dashboard once it exists, until then the guide. */
export const homeView = () => (VIEWS.dash ? 'dash' : 'help');

export let view = 'dash';
export let vp = {};
let after = null;

/** Lets the view being rendered run fn once its markup is in place (to attach input handlers). */
export function setAfter(fn) { after = fn; }

const $ = (id) => document.getElementById(id);

/** Makes v the current view with parameters p without drawing: a view whose record is gone hands
 *  over to its list this way while it is being drawn. */
export function setView(v, p) {
  view = v;
  vp = p || {};
}

/** Makes v the current view with parameters p, renders and scrolls the view area to the top. */
export function go(v, p) {
  setView(v, p);
  // Scrolled before the new markup goes in, while the page's layout is still the one on screen:
  // after it, setting the scroll would make the browser lay the new view out inside the click.
  $('main').scrollTop = 0;
  // In a very narrow window the page scrolls as one instead of the view area.
  document.scrollingElement.scrollTop = 0;
  render();
}

/** Like go, for a view that opens behind a dialog shown in the same moment (a sale's receipt over
 *  the invoice list): the view's markup is in place at once, but the browser lays it out and paints
 *  it only after the next paint, so the dialog is on screen without waiting for the view behind it. */
export function goBehind(v, p) {
  const main = $('main');
  main.classList.add('behind');
  // The dialog takes the focus: none is looked for in the view behind it, which is not laid out yet.
  document.activeElement?.blur();
  go(v, p);
  afterPaint(() => main.classList.remove('behind'));
}

/** Draws the navigation and the current view, keeping the focus in place (keepFocus). */
export function render() {
  keepFocus(draw);
}

function draw() {
  after = null;
  document.body.classList.toggle('setup', !db.setup);
  document.body.classList.toggle('opening', opening);
  document.title = db.company?.name ? `${db.company.name} — ${APP.name}` : APP.name;
  const banners = BANNERS.map((f) => f()).join('');
  if (heldBack) {
    // Books held back at start are never drawn: only the notices show, one of them saying why.
    showNav('');
    showView(null, banners);
  } else if (!db.setup) {
    showNav('');
    showView(null, banners + (VIEWS.setup ? VIEWS.setup() : ''));
  } else {
    renderNav();
    const fn = VIEWS[view] || VIEWS[homeView()];
    showView(vp, banners + (fn ? fn() : ''));
  }
  labelFields($('main'));
  if (after) after();
}

// The parameters of the view #main shows (null: none of the views, or a notice in their place).
let shownFor = null;

/** Puts the markup of the view with parameters p in #main: the view shown there already is changed
 *  in place, keeping what stayed the same; a view opened anew (go) replaces what was there. */
function showView(p, html) {
  if (p && p === shownFor) morphInto($('main'), html);
  else $('main').innerHTML = html;
  shownFor = p;
}

// The navigation is left in place when its markup has not changed, so a view change does not make
// the browser build and lay out the column again.
const showNav = (html) => placeMarkup($('nav'), html);

/** Draws the navigation column: brand, the entries of views that exist, counts, save status, and
 *  marks the entry of the current view. */
export function renderNav() {
  const name = db.company?.name || APP.name;
  const cur = NAV_PARENT[view] || view;
  let html = `<div class="brand"><img src="logo.svg" alt=""><div><div class="bname">${esc(name)}</div>` +
    `<div class="bsub">${esc(APP.name)}</div></div></div>`;
  let heading = '';
  for (const row of NAV) {
    if (typeof row === 'string') { heading = row; continue; }
    const [k, label] = row;
    if (!VIEWS[k]) continue;
    if (heading) { html += `<div class="grp">${esc(heading)}</div>`; heading = ''; }
    const n = COUNTS[k] ? COUNTS[k]() : 0;
    const said = COUNT_WORDS[k] ? `<span class="sr"> ${esc(COUNT_WORDS[k])}</span>` : '';
    const mark = n ? `<span class="cnt">${n}</span>${said}`
      : DOTS[k]?.() ? '<span class="dot" aria-hidden="true">●</span><span class="sr"> running</span>' : '';
    html += `<a href="#" class="nav" data-act="go" data-v="${k}">${esc(label)}${mark}</a>`;
  }
  showNav(html + '<div id="savestat" role="status"></div>');
  for (const a of $('nav').querySelectorAll('a.nav')) {
    const on = a.dataset.v === cur;
    a.classList.toggle('on', on);
    if (on) a.setAttribute('aria-current', 'page');
    else a.removeAttribute('aria-current');
  }
  stat();
}

// What the open dialog gives the focus back to when it closes (a focusKey selector).
let opener = '';

/** Shows markup in the dialog layer, named by its first heading, and focuses its first input (not
 *  a tick box), select or text area, else the dialog itself. A dialog opened from another keeps
 *  the first one's opener. */
export function openModal(html, wide) {
  const m = $('modal');
  if (!modalOpen()) opener = focusKey(document.activeElement);
  m.innerHTML = `<div class="dialog${wide ? ' wide' : ''}" role="dialog" aria-modal="true" tabindex="-1">${html}</div>`;
  m.classList.remove('hidden');
  const dlg = m.firstElementChild;
  const title = dlg.querySelector('h1, h2');
  if (title) {
    title.id ||= 'dlgTitle';
    dlg.setAttribute('aria-labelledby', title.id);
  }
  labelFields(dlg);
  (dlg.querySelector('input:not([type=checkbox]):not([type=hidden]), select, textarea') || dlg).focus();
}

/** Hides the dialog layer, discards its contents (with a dialog waiting under one shown over
 *  it) and gives the focus back to what opened the first of them. */
export function closeModal() {
  const m = $('modal');
  const had = modalOpen();
  under = null;
  m.classList.add('hidden');
  m.innerHTML = '';
  if (had) focusBack(opener);
}

// The dialog a dialog shown over it set aside (openOver), kept whole, and what had the focus in it.
let under = null;

/** Shows markup in a dialog over the one open (as openModal does), setting that one aside as it
 *  stands: its elements, what was typed in them and its listeners wait, off the page, until
 *  closeOver gives it back. With no dialog open it is openModal; a second dialog over keeps the
 *  same one waiting under it. */
export function openOver(html, wide) {
  const m = $('modal');
  if (modalOpen() && !under && m.firstElementChild) {
    under = { el: m.firstElementChild, focus: document.activeElement };
    // Off the page rather than hidden: the layer holds one dialog, so the focus code, Tab and
    // Escape find only the one on top.
    under.el.remove();
  }
  openModal(html, wide);
}

/** Closes the dialog on top: the one set aside by openOver comes back as it was, with the focus
 *  where it was in it; with none set aside, closeModal. */
export function closeOver() {
  if (!under) { closeModal(); return; }
  const { el, focus } = under;
  under = null;
  $('modal').replaceChildren(el);
  (el.contains(focus) ? focus : el).focus();
}

const modalOpen = () => !$('modal').classList.contains('hidden');

/** Markup of one form control for a field descriptor {k, label, type, options, half, req, ph, hint}. */
function control(f, val) {
  const id = `f_${esc(f.k)}`;
  const hint = f.hint ? `<div class="hint">${esc(f.hint)}</div>` : '';
  const cls = `fld${f.half ? ' half' : ''}`;
  const v = val ?? '';
  if (f.type === 'checkbox') {
    return `<div class="${cls} chk"><label><input type="checkbox" name="${esc(f.k)}"${val ? ' checked' : ''}> ` +
      `${esc(f.label)}</label>${hint}</div>`;
  }
  let input;
  if (f.type === 'select') {
    input = `<select id="${id}" name="${esc(f.k)}">${optList(f.options || [], v)}</select>`;
  } else if (f.type === 'textarea') {
    input = `<textarea id="${id}" name="${esc(f.k)}" rows="3"${f.ph ? ` placeholder="${esc(f.ph)}"` : ''}>${esc(v)}</textarea>`;
  } else {
    input = `<input id="${id}" name="${esc(f.k)}" type="${esc(f.type || 'text')}" value="${esc(v)}"` +
      `${f.type === 'number' ? ' step="any"' : ''}${f.req ? ' required' : ''}` +
      `${f.ph ? ` placeholder="${esc(f.ph)}"` : ''}>`;
  }
  return `<div class="${cls}"><label for="${id}">${esc(f.label)}</label>${input}${hint}</div>`;
}

/** The values a submitted form gives: tick boxes true/false, numbers (0 when empty or not a
 *  number), everything else trimmed text. `read(k)` gives a control's raw value or checked state. */
export function formValues(fields, read) {
  const out = {};
  for (const f of fields) {
    const raw = read(f.k);
    if (f.type === 'checkbox') out[f.k] = !!raw;
    else if (f.type === 'number') {
      const n = parseFloat(raw);
      out[f.k] = Number.isFinite(n) ? n : 0;
    } else out[f.k] = String(raw ?? '').trim();
  }
  return out;
}

/** A form dialog: onSave(values) changes db or throws a user-facing Error, which shows in the
 *  dialog's error line with everything entered kept; on success the dialog closes, the books
 *  are saved and the view is drawn again. */
export function formModal(title, fields, vals, onSave, note) {
  const v = vals || {};
  openModal(`<h2>${esc(title)}</h2>${note ? `<p class="sub">${esc(note)}</p>` : ''}` +
    `<form id="fm"><div class="grid">${fields.map((f) => control(f, v[f.k])).join('')}</div>` +
    '<div class="err" id="fmerr" role="alert"></div><div class="btns"><button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Save</button></div></form>');
  const form = $('fm');
  onDialogSubmit(form, 'fmerr', () => {
    const el = (k) => form.elements.namedItem(k);
    onSave(formValues(fields, (k) => (el(k).type === 'checkbox' ? el(k).checked : el(k).value)));
  });
}

/** Makes a change the owner asked for from a dialog: a refusal is told in a toast and changes
 *  nothing; once made, the books are saved, the dialog closes, the view is drawn again and `done`
 *  is said. */
export function changeAndClose(fn, done) {
  try {
    fn();
  } catch (e) {
    toast(e.message, true);
    return;
  }
  save();
  closeModal();
  render();
  toast(done);
}

/** Submitting `form` (a dialog's) runs act: a refusal shows in the error line `errId` with
 *  everything entered kept; success closes the dialog, saves, redraws and shows `done` when given. */
export function onDialogSubmit(form, errId, act, done) {
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    // Records are sealed before anything may change them, as the click dispatcher does.
    sealBooks();
    try {
      act();
      // Taken in while the dialog is still open, so a refusal keeps everything entered.
      takeChange(db);
    } catch (e) {
      $(errId).textContent = e.message || String(e);
      return;
    }
    closeModal();
    save();
    render();
    if (done) toast(done);
  });
}

/** Prints exactly the given markup through the browser's print dialog. */
export function printHTML(html) {
  $('printarea').innerHTML = html;
  document.body.classList.add('printing');
  window.print();
  setTimeout(() => document.body.classList.remove('printing'), 300);
}

/** Lets the browser save text as a file named `name`. */
export function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type: type || 'text/plain' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 2000);
}

let toastTimer = 0;
/** Shows a notice for 2.6 seconds (error style when bad); a new notice replaces it at once. */
export function toast(msg, bad) {
  const t = $('toast');
  t.textContent = msg;
  t.className = bad ? 'show bad' : 'show';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.className = ''; }, 2600);
}

/** The browser's confirmation dialog; true when the user confirms. */
export const ask = (msg) => window.confirm(msg);

/** Asks before a change to the records of `keys`: the watchers' warnings, then `msg` (or "Go on?"
 *  when there are warnings and no msg). True when the owner goes on, or when there was nothing to
 *  ask; the watchers then hear of it. */
export function askChange(msg, keys) {
  const warnings = RECORD_WATCH.map((w) => w.warn(keys)).filter(Boolean);
  if (!warnings.length) return msg ? ask(msg) : true;
  if (!ask([...warnings, msg || 'Go on?'].join('\n\n'))) return false;
  for (const w of RECORD_WATCH) w.noted(keys);
  return true;
}

/** A badge styled by its own status word. */
export const badge = (s) => `<span class="badge ${esc(s)}">${esc(s)}</span>`;

/** "Imported" badge for a record brought over from the old system; otherwise nothing. */
export const oTag = (r) =>
  (r && r.opening ? '<span class="badge" title="Brought over from your old system">Imported</span>' : '');

/** A chip: a button carrying action `act` with `k` in data-k. A choice chip says whether it is the
 *  one chosen (`on`); `on` null makes a plain action chip. */
export const chip = (act, k, label, on) => `<button class="chip${on ? ' on' : ''}" data-act="${act}" data-k="${esc(k)}"` +
  `${on === null ? '' : ` aria-pressed="${!!on}"`}>${esc(label)}</button>`;

/** Header cells for a table whose card title already says what it lists: not shown, but read out
 *  with each cell by a screen reader. */
export const srHead = (...labels) => `<thead class="sr"><tr>${labels.map((l) => `<th>${esc(l)}</th>`).join('')}</tr></thead>`;

/** A table row spanning `cols` columns that says the table is empty. */
export const none = (cols, msg) => `<tr><td class="empty" colspan="${cols}">${esc(msg)}</td></tr>`;

// How many rows each long list shows, by list key; "Show more" raises it while the page is open.
// Fifty rows fill more than a window and lay out quickly; the browser lays out every row drawn.
const SHOW_STEP = 50;
const shown = {};
// Lists that open with fewer rows (rows with many controls lay out slowly), by list key.
const openingRows = {};

/** How many rows the long list `key` shows now: 50 (or its shorter opening), and 50 more after
 *  each "Show more". */
export const showLimit = (key) => shown[key] || openingRows[key] || SHOW_STEP;

/** The button that shows more of list `key`, with the number of its `left` rows not shown. */
export const moreBtn = (key, left) =>
  `<button class="btn sm" data-act="showMore" data-k="${esc(key)}">Show more</button> ` +
  `<span class="mut">${left.toLocaleString('en-US')} more not shown</span>`;

/** A table row spanning `cols` columns that offers the `left` rows of list `key` not shown. */
export const moreRow = (key, left, cols) => `<tr><td class="more" colspan="${cols}">${moreBtn(key, left)}</td></tr>`;

/** The first rows of a long list, the table row offering the rest (empty when nothing is left
 *  out) and how many are left out; `first`, when given, is how many rows the list opens with.
 *  Drawing only what fits keeps every view quick however large the books grow. */
export function bounded(key, list, cols, first) {
  if (first) openingRows[key] = first;
  const n = showLimit(key);
  if (list.length <= n) return { rows: list, more: '', left: 0 };
  return { rows: list.slice(0, n), more: moreRow(key, list.length - n, cols), left: list.length - n };
}

A.showMore = (d) => {
  shown[d.k] = showLimit(d.k) + SHOW_STEP;
  render();
};

// The view and parameters a "go" action names.
const goesTo = (d) => [d.v, d.id ? { id: d.id } : {}];
A.go = (d) => go(...goesTo(d));

/** What a click says while the first screen of a large book is up and the rest still arriving. */
export const OPENING = 'Opening your books… one moment.';
A.closeModal = () => closeModal();
A.closeOver = () => closeOver();

/** Installs the document-wide click dispatcher and the Escape key. Call once at start-up. */
export function startShell() {
  document.addEventListener('click', (ev) => {
    const el = ev.target.closest?.('[data-act]');
    if (!el || !A[el.dataset.act]) return;
    ev.preventDefault();
    if (opening) {
      // Only the first screen is in: a view asked for now is drawn once the whole books are;
      // anything else would change books that are not there yet.
      if (el.dataset.act === 'go') setView(...goesTo(el.dataset));
      toast(OPENING);
      return;
    }
    // Records are sealed before anything may change them, so no change can slip past a save.
    sealBooks();
    try {
      const r = A[el.dataset.act]({ ...el.dataset }, el);
      // What the action changed goes into the history now, even where it did not go through a tx.
      if (r && typeof r.then === 'function') r.then(() => takeChange(db)).catch(afterFailure);
      else takeChange(db);
    } catch (e) {
      afterFailure(e);
      if (!(e instanceof ClosedError)) toast('Something went wrong: ' + (e?.message || String(e)), true);
    }
  });
  document.addEventListener('keydown', onKey);
}

// An action that failed: a change refused for the closed period was put back, so the view is drawn
// again from the books as they are (the page offers the password meanwhile); anything else is logged.
function afterFailure(e) {
  if (e instanceof ClosedError) render();
  else logErr(e?.message || String(e));
}

const TYPING = 'input, textarea, select, [contenteditable]:not([contenteditable=false])';

// Escape closes the dialog on top and Tab stays inside it; Space works a link that carries an
// action as it does a button; shortcuts only while nothing is being typed and no dialog is open.
function onKey(ev) {
  const dialog = modalOpen() ? $('modal').firstElementChild : null;
  if (ev.key === 'Escape' && dialog) { closeOver(); return; }
  if (ev.key === 'Tab' && dialog) { keepTabIn(dialog, ev); return; }
  const t = ev.target;
  if (ev.key === ' ' && t.matches?.('a[data-act]')) {
    ev.preventDefault();
    t.click();
    return;
  }
  if (dialog || ev.ctrlKey || ev.metaKey || ev.altKey || !db.setup || opening) return;
  if (t.closest?.(TYPING) || t.isContentEditable) return;
  if (ev.key === '/') {
    const box = $('main').querySelector('input[type=search]');
    if (box) { ev.preventDefault(); box.focus(); box.select(); }
    return;
  }
  const fn = KEYS[ev.key.toLowerCase()];
  if (fn) { ev.preventDefault(); fn(); }
}
