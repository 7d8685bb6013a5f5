// The Audit Trail screen: every change to the books from the history of changes, newest first,
// with its filters and search, the changes to closed periods, the CSV export and the check that
// the history is as it was written. The history is read in the background a few seconds after the
// books open (and at once when the screen is first opened), then only what was appended since.
// The logic lives in history-list.js; the reading in history-source.js.
import { esc, optList } from '../core/books.js';
import { onDateSet } from '../core/date-box.js';
import { ChainCheck, atWords, num, readLine } from '../core/history-chain.js';
import { RECORD_KINDS, pluralOf } from '../core/record-kinds.js';
import { AFTER_SAVE } from '../core/save.js';
import { A, VIEWS, bounded, chip, download, none, render, setAfter, toast, view, vp } from '../core/shell.js';
import {
  HistoryList, changeWords, changedRecord, forgetRecordIds, goneWords, historyCsv, keptFilter,
  recordExists, touchedWords,
} from './history-list.js';
import { readHistory } from './history-source.js';

const list = new HistoryList();
const shownEntries = keptFilter();
// What readHistory gave as held: where the next read goes on from.
let held = 0;
// The read under way (a promise), or null.
let reading = null;
// True once the history has been read and made into the list's entries a first time.
let everRead = false;
// Why the last read failed ('' when it did not).
let failure = '';
// The history may have grown since it was last read (the books were saved).
let stale = true;
// The parameters the view was last drawn with: a new object means it was opened anew.
let drawnFor = null;
// The filters (see entryFilter).
const hf = { from: '', to: '', kind: '', act: '', user: '', q: '', closed: false, span: null };
// Line indexes of the events whose changes are shown.
const opened = new Set();
// The check of the history: { run (a ChainCheck), running }, or null before one.
let check = null;

// A turn for the page between slices of work: it paints and takes input, then the work goes on.
const breathe = () => (globalThis.scheduler?.yield ? globalThis.scheduler.yield() : new Promise((r) => setTimeout(r, 0)));

// The end of the current slice of reading the history (performance.now()).
let sliceEnd = 0;
// Gives the page its turn once the current slice has run its ~8 ms.
async function sliceDone() {
  if (performance.now() < sliceEnd) return;
  await breathe();
  sliceEnd = performance.now() + 8;
}

/** Marks the history read so far as behind the books: the next drawing of the Audit Trail reads
 *  what was appended since. Call after a save. */
export function historyChanged() {
  stale = true;
  forgetRecordIds();
}

AFTER_SAVE.push(historyChanged);

// The reconciliation notes found in the history: { upTo (lines looked at), notes: Map("recon key"
// → texts) }, kept as the history grows.
const reconMarks = { upTo: 0, notes: new Map() };

/** What the history says was done to reconciled records after their warning: a Map from
 *  "<reconciliation id> <record key>" to texts ("Expense Staples edited (Dec 4, 2026 9:14 AM, pat)"),
 *  or null while the history is still being read (the view is drawn again once it is). */
export function reconNotes() {
  if (!everRead || stale) {
    refresh().then(() => { if (view !== 'history') render(); });
    if (!everRead) return null;
  }
  if (reconMarks.upTo > list.lines.length) Object.assign(reconMarks, { upTo: 0, notes: new Map() });
  for (; reconMarks.upTo < list.lines.length; reconMarks.upTo++) {
    const line = list.lines[reconMarks.upTo];
    if (!line.includes('"recon":')) continue;
    const ev = readLine(line);
    for (const [id, key] of Array.isArray(ev?.recon) ? ev.recon : []) {
      const k = `${id} ${key}`;
      const said = `${ev.act} (${atWords(ev.at)}${ev.user ? `, ${ev.user}` : ''})`;
      reconMarks.notes.set(k, [...(reconMarks.notes.get(k) || []), said]);
    }
  }
  return reconMarks.notes;
}

// Reads what the history holds beyond what was read, and makes its entries a slice at a time.
function refresh() {
  if (reading) return reading;
  stale = false;
  reading = (async () => {
    try {
      const got = await readHistory(held);
      if (got.restart) {
        list.clear();
        held = 0;
        opened.clear();
        hf.span = null;
      }
      failure = '';
      const had = list.lines.length;
      sliceEnd = performance.now() + 8;
      for await (const piece of got.pieces) {
        list.add(piece.lines);
        held = piece.held;
        while (!list.step(sliceEnd)) await sliceDone();
        await sliceDone();
      }
      // A finished check no longer speaks for every event.
      if ((got.restart || list.lines.length > had) && !check?.running) check = null;
      everRead = true;
    } catch (e) {
      failure = e.message || String(e);
    } finally {
      reading = null;
    }
    if (view === 'history') drawAgain();
  })();
  return reading;
}

// The Audit Trail drawn again in place, the search box keeping its caret where the owner left it.
function drawAgain() {
  const box = document.activeElement?.id === 'hvQ' ? document.activeElement : null;
  const at = box?.selectionStart;
  render();
  if (box) document.getElementById('hvQ')?.setSelectionRange(at, at);
}

// "Dec 3, 2026 10:53:20 AM" and, beside it, the offset from UTC the time was written with.
function timeCell(at) {
  const offset = /(?:[+-]\d\d:\d\d|Z)$/.exec(at)?.[0] || '';
  return `<td title="${esc(at)}">${esc(atWords(at, true))}${offset ? ` <span class="mut small">${esc(offset)}</span>` : ''}</td>`;
}

// A record touched: a link that opens it while it is in the books and can be opened, else its name.
function recordLink(r) {
  const words = esc(touchedWords(r));
  return RECORD_KINDS[r[0]] && recordExists(r[0], r[1])
    ? `<a href="#" data-act="hvOpen" data-k="${esc(r[0])}" data-id="${esc(r[1])}">${words}</a>`
    : `<span title="No longer in the books">${words}</span>`;
}

// One change: a removed record is shown whole, field by field.
function changeItem(ev, c) {
  if (c.gone === undefined) return `<li>${esc(changeWords(ev, c))}</li>`;
  const fields = goneWords(c.gone).map((w) => `<li>${esc(w)}</li>`).join('');
  return `<li>${esc(changedRecord(ev, c))} removed:<ul class="gone">${fields}</ul></li>`;
}

// The disclosure of an event's changes, open when the owner opened it.
function changesBox(i, ev) {
  const ch = ev.ch || [];
  if (!ch.length) return '';
  return `<details${opened.has(i) ? ' open' : ''}><summary data-act="hvToggle" data-i="${i}">` +
    `${ch.length === 1 ? '1 change' : `${num(ch.length)} changes`}</summary>` +
    `<ul class="changes">${ch.map((c) => changeItem(ev, c)).join('')}</ul></details>`;
}

// A line that cannot be read is listed as such, with its text (the start of a long one).
function badRow(i) {
  const text = list.lines[i];
  return `<tr class="badline"><td class="num">—</td><td colspan="4"><b class="neg">Line ${num(i + 1)} of the history cannot be read.</b>` +
    `<details${opened.has(i) ? ' open' : ''}><summary data-act="hvToggle" data-i="${i}">Its text</summary>` +
    `<pre>${esc(text.length > 2000 ? `${text.slice(0, 2000)}…` : text)}</pre></details></td></tr>`;
}

function eventRow(e) {
  const ev = e.bad ? null : readLine(list.lines[e.i]);
  if (!ev) return badRow(e.i);
  const mark = ev.ex ? ' <span class="badge warn" title="Made with the closing password">Exception</span>' : '';
  return `<tr><td class="num">${num(ev.n)}</td>${timeCell(ev.at)}<td>${esc(ev.user)}</td>` +
    `<td>${esc(ev.act)}${mark}${changesBox(e.i, ev)}</td><td>${(ev.recs || []).map(recordLink).join('<br>')}</td></tr>`;
}

// A select of the filter `k` over `pairs` ([value, label]); the value chosen stays a choice even
// when no event has it any more.
function filterSelect(id, label, all, pairs, k) {
  const have = hf[k] && !pairs.some(([v]) => v === hf[k]) ? [[hf[k], hf[k]], ...pairs] : pairs;
  return `<select id="${id}" aria-label="${label}"><option value="">${all}</option>${optList(have, hf[k])}</select>`;
}

const byLabel = (a, b) => a[1].localeCompare(b[1]);

function filterBar() {
  const kinds = [...list.kinds].map((k) => [k, pluralOf(k)]).sort(byLabel);
  const values = (set) => [...set].sort().map((v) => [v, v]);
  const date = (id, label, v) => `<label for="${id}">${label}</label><input type="date" id="${id}" value="${esc(v)}">`;
  return '<div class="row filters hvbar"><input type="search" id="hvQ" aria-label="Search the history" title="Search (/)" ' +
    `placeholder="Search the history…" value="${esc(hf.q)}">${date('hvFrom', 'From', hf.from)}${date('hvTo', 'To', hf.to)}` +
    filterSelect('hvKind', 'Kind of record', 'All records', kinds, 'kind') +
    filterSelect('hvAct', 'Action', 'All actions', values(list.actions), 'act') +
    filterSelect('hvUser', 'User', 'All users', values(list.users), 'user') + '</div>';
}

function checkCard() {
  if (!check) return '';
  const { run } = check;
  if (check.running) {
    return '<div class="card row hvcheck" role="status"><label for="hvProg">Verifying the history…</label>' +
      `<progress id="hvProg" max="${run.total}" value="${run.checked}"></progress>` +
      `<span class="mut">${num(run.checked)} of ${num(run.total)} events</span></div>`;
  }
  if (!run.problem) {
    const all = run.total === 1 ? 'The one event checks out.' : `All ${num(run.total)} events check out.`;
    return `<div class="card hvcheck" role="status"><b class="good">✓ ${run.total ? all : 'There are no events to check yet.'}</b></div>`;
  }
  return `<div class="card hvcheck" role="alert"><b class="neg">⚠ ${esc(run.problem.message)}</b> ` +
    '<a href="#" data-act="hvShowBad">Show it in the list</a></div>';
}

function emptyWords() {
  if (hf.span) return 'Nothing to show here.';
  if (hf.from || hf.to || hf.kind || hf.act || hf.user || hf.q) return 'No event matches these filters.';
  return hf.closed ? 'No changes to closed periods.' : 'No changes recorded yet.';
}

// Fixed columns: the browser lays the table out from them instead of measuring every cell.
const COLS = '<colgroup><col style="width:80px"><col style="width:230px"><col style="width:110px"><col>' +
  '<col style="width:240px"></colgroup>';

function listCard() {
  const shown = shownEntries(list, hf);
  const { rows, more } = bounded('history', shown, 5);
  const span = hf.span ? '<div class="row"><span>Showing the events where the check stopped.</span>' +
    '<button class="btn sm" data-act="hvShowAll">Show every event</button></div>' : '';
  return `<div class="card">${filterBar()}${span}<p class="mut small">${num(shown.length)} of ${num(list.entries.length)} events</p>` +
    `<div class="wrap"><table class="history">${COLS}<thead><tr><th class="num">No.</th><th>Time</th><th>User</th><th>Action</th>` +
    `<th>Records</th></tr></thead><tbody>${rows.length ? rows.map(eventRow).join('') + more : none(5, emptyWords())}</tbody></table></div></div>`;
}

VIEWS.history = () => {
  // Opened anew, the history is asked for what was appended since.
  if (vp !== drawnFor || stale) refresh();
  drawnFor = vp;
  setAfter(wire);
  const head = '<div class="head"><div><h1>Audit Trail</h1><p class="sub">Every change made to the books, newest ' +
    'first. The history is kept apart from the books and is only ever added to.</p></div><div class="row">' +
    '<button class="btn" data-act="hvVerify">Verify history</button><button class="btn" data-act="hvCsv">Export CSV</button></div></div>';
  if (!everRead) {
    const say = failure ? `<p class="neg">${esc(failure)}</p><button class="btn" data-act="hvRetry">Try again</button>`
      : '<p class="mut">Loading the history…</p>';
    return `${head}<div class="card" role="status">${say}</div>`;
  }
  const tabs = `<div class="chips" role="group" aria-label="Which changes">${chip('hvTab', 'all', 'All changes', !hf.closed)}` +
    `${chip('hvTab', 'closed', 'Changes to closed periods', hf.closed)}</div>`;
  const behind = failure ? `<div class="card" role="alert"><span class="neg">${esc(failure)}</span> ` +
    '<button class="btn sm" data-act="hvRetry">Try again</button></div>' : '';
  return head + tabs + behind + checkCard() + listCard();
};

function wire() {
  const $ = (id) => document.getElementById(id);
  $('hvQ')?.addEventListener('input', (ev) => { hf.q = ev.target.value; drawAgain(); });
  for (const [id, k] of [['hvKind', 'kind'], ['hvAct', 'act'], ['hvUser', 'user']]) {
    $(id)?.addEventListener('change', (ev) => { hf[k] = ev.target.value; render(); });
  }
  for (const [id, k] of [['hvFrom', 'from'], ['hvTo', 'to']]) {
    const box = $(id);
    if (box) onDateSet(box, (v) => { hf[k] = v; render(); });
  }
}

A.hvTab = (d) => { hf.closed = d.k === 'closed'; render(); };

A.hvToggle = (d) => {
  const i = Number(d.i);
  if (!opened.delete(i)) opened.add(i);
  render();
};

A.hvOpen = (d) => {
  if (!RECORD_KINDS[d.k]?.open(d.id)) toast('That record is no longer in the books.', true);
};

A.hvRetry = () => {
  failure = '';
  refresh();
  render();
};

A.hvCsv = () => {
  if (!everRead) { toast('The history is still loading.'); return; }
  download(hf.closed ? 'changes-to-closed-periods.csv' : 'audit-trail.csv', historyCsv(shownEntries(list, hf), list.lines), 'text/csv');
};

// Checks the whole history a slice at a time, showing how far it has come four times a second: the
// list drawn again costs time the check would rather have.
A.hvVerify = async () => {
  if (check?.running) return;
  if (!everRead) { toast('The history is still loading.'); return; }
  // The lines were read into the list already: the check needs only to know which held no event.
  const { entries } = list;
  const run = new ChainCheck(list.lines, (i) => !entries[i]?.bad);
  check = { run, running: true };
  let drawn = performance.now();
  drawAgain();
  while (!run.step(performance.now() + 8)) {
    await breathe();
    if (view === 'history' && performance.now() - drawn > 250) {
      drawn = performance.now();
      drawAgain();
    }
  }
  check.running = false;
  if (view === 'history') drawAgain();
};

// The first problem the check found is shown with the event before it, the filters set aside.
A.hvShowBad = () => {
  const p = check?.run.problem;
  if (!p) return;
  Object.assign(hf, { from: '', to: '', kind: '', act: '', user: '', q: '', closed: false, span: [Math.max(0, p.line - 1), p.line] });
  opened.add(p.line);
  render();
};

A.hvShowAll = () => { hf.span = null; render(); };
