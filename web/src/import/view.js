// The "Import / switch" view: the five step tiles, the current step's card with the start date,
// the drop area, the column drop-downs, the preview or the account matching table, and the list
// of recent imports; and "Check my numbers". The logic it shows lives in mapping.js and run.js.
import { APP, TYPES, db, esc, fmtDate, addDays, money, optList, r2, sortedAccts, sum } from '../core/books.js';
import { save } from '../core/save.js';
import { onDateSet } from '../core/date-box.js';
import { icon } from '../core/icons.js';
import { A, VIEWS, askChange, bounded, none, oTag, openModal, render, setAfter, srHead, toast } from '../core/shell.js';
import { IMP, IMP_ORDER, impWord } from './defs.js';
import { autoMap, bal, fileTable, impRecords, impValid, matchAcct, stepDone } from './mapping.js';
import { readImportFile } from './read.js';
import { NEEDS_START, checkFigures, runImport, startDate, undoImport } from './run.js';
import { dropFile, imp } from './state.js';

const $ = (id) => document.getElementById(id);
const PREVIEW = 50;
const tag = (cls, text) => `<span class="badge ${cls}">${esc(text)}</span>`;

function startCard() {
  if (!db.importStart) return '';
  return `<div class="card startdate"><b>Your start date in ${esc(APP.name)}: ${fmtDate(db.importStart)}</b>. ` +
    `Everything before it is your old history: one opening-balance entry dated ${fmtDate(addDays(db.importStart, -1))} ` +
    `plus unpaid invoices and bills tagged ${oTag({ opening: true })}. Everything on or after it is new activity ` +
    `recorded in ${esc(APP.name)}. New entries can’t be dated before the start date.</div>`;
}

const HOW = '<div class="card"><b>How switching works:</b> pick a start date (the first day of a month or year is ' +
  'easiest). Import your lists, then your account balances and unpaid invoices and bills as of the day before. ' +
  `From then on, record everything in ${esc(APP.name)}, and keep your old system for looking up past history. ` +
  `${esc(APP.name)} makes a backup copy before every import, and each import can be undone below.</div>`;

function tiles() {
  return '<div class="steps">' + IMP_ORDER.map((k, i) => {
    const done = stepDone(k);
    const status = done.length ? `<span class="done">✓ ${sum(done, (b) => b.count)} imported</span>` : '<span class="mut">Not yet</span>';
    const cur = k === imp.step;
    return `<button class="step${cur ? ' cur" aria-current="step' : ''}" data-act="impStep" data-k="${k}">` +
      `<span class="row"><b>${i + 1}. <span aria-hidden="true">${icon(IMP[k].icon)}</span> ${esc(IMP[k].title)}</b><span class="sp"></span>${status}</span>` +
      `<span class="mut">${esc(IMP[k].sub)}</span></button>`;
  }).join('') + '</div>';
}

function dropArea() {
  const loaded = imp.file ? ` · loaded <b>${esc(imp.file)}</b> (${imp.rows.length.toLocaleString('en-US')} rows)` : '';
  return '<div class="drop" id="impDrop"><div><b>Drop a file here</b></div><div>or</div>' +
    '<input type="file" id="impFile" accept=".csv,.txt,.tsv,.xlsx,.iif" aria-label="Choose a file to import">' +
    `<div class="small">CSV, Excel (.xlsx) or QuickBooks Desktop (.iif)${loaded}</div>` +
    '<div id="impProg" class="small" role="status"></div>' +
    `${imp.refusal ? `<div id="impErr" class="err" role="alert">${esc(imp.refusal)}</div>` : ''}</div>`;
}

const colName = (h, i) => h || `Column ${i + 1}`;

function columnPickers(kind) {
  const cols = imp.head.map((h, i) => [String(i), colName(h, i)]);
  return '<h3>Match the columns</h3><p class="mut">We matched what we could. Check each one; choose “—” to skip a column.</p>' +
    '<div class="maps">' + IMP[kind].fields.map((f) =>
      `<div class="fld"><label for="map_${f.key}">${esc(f.label)}${f.req ? ' *' : ''}</label>` +
      `<select id="map_${f.key}" data-map="${f.key}">${optList([['', '—'], ...cols], imp.map[f.key] ?? '')}</select></div>`,
    ).join('') + '</div>';
}

function preview(kind, recs) {
  const fields = IMP[kind].fields.filter((f) => imp.map[f.key] !== undefined);
  const rows = recs.slice(0, PREVIEW).map((r) => `<tr>${fields.map((f) => `<td>${esc(r[f.key])}</td>`).join('')}` +
    `<td>${impValid(kind, r) ? '' : tag('bad', 'Skipped')}</td></tr>`).join('');
  return `<h3>Preview</h3><div class="scrollbox"><table><thead><tr>${fields.map((f) => `<th>${esc(f.label)}</th>`).join('')}` +
    `<th></th></tr></thead><tbody>${rows || none(fields.length + 1, 'No rows below the header.')}</tbody></table></div>` +
    (recs.length > PREVIEW ? `<p class="mut">Showing ${PREVIEW} of ${recs.length.toLocaleString('en-US')} rows.</p>` : '');
}

// The account names of the matching table's rows as drawn, for its drop-downs (data-i).
let shownNames = [];

function matchingTable(valid) {
  const choices = [...Object.entries(TYPES).map(([k, l]) => [`new:${k}`, `Create new: ${l}`]),
    ...sortedAccts().map((a) => [a.id, `${a.num} · ${a.name}`])];
  const bals = valid.map((r) => bal(r));
  const debits = sum(bals, (b) => (b > 0 ? b : 0));
  const credits = sum(bals, (b) => (b < 0 ? -b : 0));
  const diff = r2(debits - credits);
  const { rows, more } = bounded('impAccts', valid, 4);
  shownNames = rows.map((r) => r.account);
  const body = rows.map((r, i) => {
    const b = bals[i];
    const target = imp.amap[r.account] ?? matchAcct(r);
    imp.amap[r.account] = target;
    return `<tr><td>${esc(r.account)}${r.type ? `<div class="mut">${esc(r.type)}</div>` : ''}</td>` +
      `<td class="num">${b > 0 ? money(b) : ''}</td><td class="num">${b < 0 ? money(-b) : ''}</td>` +
      `<td><select data-amap="${i}" aria-label="Goes into">${optList(choices, target)}</select></td></tr>`;
  }).join('');
  const balanced = Math.abs(diff) < 0.01 ? tag('ok', 'Balanced')
    : tag('warn', `Off by ${money(diff)}: goes to Opening Balance Equity`);
  return `<h3>Match the accounts</h3><p class="mut">Each of your old accounts goes into a ${esc(APP.name)} account. ` +
    '“Create new” adds it to your chart of accounts.</p><table id="impAccts"><thead><tr><th>Your account</th><th class="num">Debit</th>' +
    `<th class="num">Credit</th><th>Goes into</th></tr></thead><tbody>${body || none(4, 'No balances in this file.')}${more}` +
    `<tr class="tot"><td><b>Totals</b></td><td class="num"><b>${money(debits)}</b></td><td class="num"><b>${money(credits)}</b></td>` +
    `<td>${balanced}</td></tr></tbody></table>`;
}

function kindCard(kind) {
  const k = IMP[kind];
  const start = NEEDS_START.includes(kind)
    ? `<div class="row"><label for="impStart"><b>Start date in ${esc(APP.name)}</b></label>` +
      `<input type="date" id="impStart" value="${esc(startDate())}">` +
      '<span class="mut">Balances and open items are as of the day before this date.</span></div>'
    : '';
  let body = '';
  if (imp.file) {
    const recs = impRecords();
    const valid = recs.filter((r) => impValid(kind, r));
    body = columnPickers(kind) + (kind === 'opening' ? matchingTable(valid) : preview(kind, recs)) +
      '<div class="row"><button class="btn" data-act="impClear">Choose another file</button><span class="sp"></span>' +
      `<button class="btn primary" data-act="impRun"${valid.length ? '' : ' disabled'}>` +
      `Import ${valid.length.toLocaleString('en-US')} ${esc(impWord(kind))}</button></div>`;
  }
  return `<div class="card"><h2>${icon(k.icon)} ${esc(k.title)}</h2><p class="mut">${esc(k.help)}</p>${start}${dropArea()}${body}</div>`;
}

function recent() {
  const list = db.imports.filter((b) => !b.undone).slice(-8).reverse();
  if (!list.length) return '';
  return `<div class="card"><h2>Recent imports</h2><table>${srHead('Date', 'Step', 'Records', 'Action')}<tbody>` + list.map((b) =>
    `<tr><td>${fmtDate(b.date)}</td><td>${esc(IMP[b.kind]?.title ?? b.kind)}</td>` +
    `<td>${esc(b.count)} from ${esc(b.file)}</td>` +
    `<td class="num"><button class="btn sm danger" data-act="impUndo" data-id="${esc(b.id)}">Undo</button></td></tr>`,
  ).join('') + '</tbody></table></div>';
}

VIEWS.import = () => {
  setAfter(wire);
  return `<div class="head"><div><h1>Import / switch to ${esc(APP.name)}</h1><p class="sub">Coming from QuickBooks, ` +
    'Square, Wave, Xero, FreshBooks or spreadsheets? Bring your lists and balances over in five steps.</p></div>' +
    '<div class="row"><button class="btn" data-act="impCheck">Check my numbers</button></div></div>' +
    startCard() + HOW + tiles() + kindCard(imp.step) + recent();
};

// A file being read; a newer load, or a change of step, makes an older one's result stale.
let loading = 0;

async function loadFile(file) {
  if (!file) return;
  const token = ++loading;
  const kind = imp.step;
  const stale = () => token !== loading || kind !== imp.step;
  const progress = (share) => {
    const el = $('impProg');
    if (el && !stale()) el.textContent = `Reading ${file.name}… ${Math.round(share * 100)}%`;
  };
  progress(0);
  try {
    const { head, rows, date1904 } = fileTable(await readImportFile(file, progress), kind);
    if (stale()) return;
    Object.assign(imp, { file: file.name, head, rows, date1904, map: autoMap(head, kind), amap: {}, refusal: '' });
    render();
  } catch (e) {
    if (stale()) return;
    // The file loaded before stays; the reason this one was refused stays in sight beside it.
    imp.refusal = e.message || String(e);
    render();
    toast(imp.refusal, true);
  }
}

function wire() {
  const drop = $('impDrop');
  const input = $('impFile');
  input.addEventListener('change', () => loadFile(input.files[0]));
  drop.addEventListener('dragover', (ev) => { ev.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (ev) => {
    ev.preventDefault();
    drop.classList.remove('over');
    loadFile(ev.dataTransfer.files[0]);
  });
  const start = $('impStart');
  if (start) {
    onDateSet(start, (v) => {
      imp.start = v;
      db.importStart = v;
      save();
      render();
    });
  }
  for (const sel of document.querySelectorAll('#main select[data-map]')) {
    sel.addEventListener('change', () => {
      if (sel.value === '') delete imp.map[sel.dataset.map];
      else imp.map[sel.dataset.map] = Number(sel.value);
      render();
    });
  }
  for (const sel of document.querySelectorAll('#main select[data-amap]')) {
    sel.addEventListener('change', () => { imp.amap[shownNames[Number(sel.dataset.amap)]] = sel.value; });
  }
}

A.impStep = (d) => {
  imp.step = d.k;
  dropFile();
  render();
};

A.impClear = () => {
  dropFile();
  render();
};

A.impRun = () => runImport().catch((e) => toast(e.message || String(e), true));

A.impUndo = (d) => {
  const b = db.imports.find((x) => x.id === d.id);
  if (!b) return;
  if (!askChange(`Undo the ${IMP[b.kind].title.toLowerCase()} import from ${b.file}?`, [`open:${b.id}`])) return;
  const kept = undoImport(b);
  save();
  render();
  toast(kept ? `Undone. ${kept} record(s) were kept because they are already in use.` : 'Import undone');
};

/** Opens the "Check my numbers" dialog; it changes nothing. */
export function importCheck() {
  const { pairs, obe } = checkFigures();
  const rows = pairs.map(([label, a, b]) => {
    const off = r2(a - b);
    return `<div class="chk-row"><span>${esc(label)}</span><span>${money(a)} vs ${money(b)} ` +
      `${Math.abs(off) < 0.01 ? tag('ok', 'Matches') : tag('warn', `Off by ${money(off)}`)}</span></div>`;
  }).join('');
  const obeTag = Math.abs(obe) < 0.01 ? tag('ok', 'Zero')
    : tag('', 'Usually moved to Owner’s Capital or Retained Earnings with a journal entry; ask your accountant.');
  openModal('<h2>Check my numbers</h2><p class="sub">After switching, these pairs should match. The first number is ' +
    'the account balance and the second is the detail behind it.</p>' + rows +
    `<div class="chk-row"><span>Opening Balance Equity</span><span>${money(obe)} ${obeTag}</span></div>` +
    '<p class="mut">If something is off, compare it with the same report from your old system for the day before ' +
    'your start date. You can undo any import and run it again.</p>' +
    '<div class="btns"><button class="btn" data-act="closeModal">Close</button></div>');
}

A.impCheck = () => importCheck();
