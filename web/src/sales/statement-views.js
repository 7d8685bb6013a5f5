// The Statements screen: whom (one customer, or every customer with a balance), the period with its
// presets, the form, a preview of the first statement, and the print run and CSV export of them all.
// The figures come from statements.js, the printed page from statement-doc.js.
import { addDays, addMonths, byName, db, esc, fmtDate, optList, sortedBy, today } from '../core/books.js';
import { onDateSet } from '../core/date-box.js';
import { A, VIEWS, chip, download, go, printHTML, render, setAfter, toast } from '../core/shell.js';
import { FORMS, buildStatement, statementCustomers, statementIndex, statementsCsv } from './statements.js';
import { statementDoc } from './statement-doc.js';

/** The choices on the Statements screen: kept while the page lives, never saved. clientId '' is
 *  every customer with a balance. */
const st = { clientId: '', from: '', to: '', form: 'open' };

// The print run being prepared: { done, total }, or null.
let run = null;

const PRESETS = [['month', 'This month'], ['last', 'Last month'], ['year', 'This year']];

/** Sets the period from a preset key; anything else means this month. */
function preset(k) {
  const t = today();
  const first = `${t.slice(0, 8)}01`;
  if (k === 'last') [st.from, st.to] = [addMonths(first, -1), addDays(first, -1)];
  else if (k === 'year') [st.from, st.to] = [`${t.slice(0, 4)}-01-01`, t];
  else [st.from, st.to] = [first, t];
}

// The customers to state, in order, from the documents gathered once: the one chosen, or all
// with a balance at the period's end.
const chosen = (idx) => (st.clientId ? [st.clientId] : statementCustomers(st.to, idx).map((c) => c.id));

const count = (n) => (n === 1 ? '1 statement' : `${n.toLocaleString('en-US')} statements`);

const runText = () => (run ? `Preparing statements… ${run.done.toLocaleString('en-US')} of ${run.total.toLocaleString('en-US')}` : '');
const runHTML = () => (run
  ? `<progress max="${run.total}" value="${run.done}" aria-label="Preparing statements"></progress> <span>${runText()}</span>` : '');

function wire() {
  for (const [id, key] of [['stmFrom', 'from'], ['stmTo', 'to']]) {
    const box = document.getElementById(id);
    if (box) onDateSet(box, (v) => { st[key] = v; if (!v) preset('month'); render(); });
  }
  document.getElementById('stmWho')?.addEventListener('change', (ev) => { st.clientId = ev.target.value; render(); });
  for (const r of document.querySelectorAll('input[name=stmForm]')) {
    r.addEventListener('change', () => { st.form = r.value; render(); });
  }
}

VIEWS.statements = () => {
  if (!st.from || !st.to) preset('month');
  if (st.clientId && !db.clients.some((c) => c.id === st.clientId)) st.clientId = '';
  setAfter(wire);
  const idx = statementIndex(st.clientId || undefined);
  const ids = chosen(idx);
  const who = [['', 'All customers with a balance'], ...sortedBy(db.clients, byName).map((c) => [c.id, c.name])];
  const forms = FORMS.map(([k, label]) => `<label class="chip"><input type="radio" name="stmForm" value="${k}"` +
    `${st.form === k ? ' checked' : ''}>${esc(label)}</label>`).join('');
  const preview = ids.length
    ? statementDoc(buildStatement(ids[0], st, idx))
    : `<p class="mut">No customer has a balance on ${fmtDate(st.to)}.</p>`;
  return '<div class="head"><div><h1>Statements</h1><p class="sub">What each customer owes, from their invoices, payments and credits.</p></div>' +
    '<div class="row"><button class="btn" data-act="stmCsv">Export CSV</button>' +
    '<button class="btn primary" data-act="stmPrint">Print / Save PDF</button></div></div>' +
    '<div class="card"><div class="row repbar"><label for="stmWho">Customer</label>' +
    `<select id="stmWho" style="width:auto;max-width:320px">${optList(who, st.clientId)}</select></div>` +
    `<div class="row repbar"><label for="stmFrom">From</label><input type="date" id="stmFrom" value="${esc(st.from)}">` +
    `<label for="stmTo">to</label><input type="date" id="stmTo" value="${esc(st.to)}">` +
    `<div class="chips">${PRESETS.map(([k, l]) => chip('stmPreset', k, l, null)).join('')}</div></div>` +
    `<div class="row repbar"><span id="stmFormLbl">Form</span><div class="chips" role="radiogroup" aria-labelledby="stmFormLbl">${forms}</div></div>` +
    `<div class="row"><b id="stmCount">${count(ids.length)}</b><div id="stmRun" class="row" role="status">${runHTML()}</div></div></div>` +
    `<div class="card narrow" aria-label="Preview">${preview}</div>`;
};

// Shows the run's progress without drawing the view again (its preview and count stay as they are).
function showRun() {
  const box = document.getElementById('stmRun');
  if (box) box.innerHTML = runHTML();
}

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Builds every chosen statement a few milliseconds at a time, giving the page a turn between
 *  slices and saying how far it has got, then prints them all in one run, one to a page. */
A.stmPrint = async () => {
  if (run) return;
  const idx = statementIndex(st.clientId || undefined);
  const ids = chosen(idx);
  if (!ids.length) {
    toast(`No customer has a balance on ${fmtDate(st.to)}.`, true);
    return;
  }
  run = { done: 0, total: ids.length };
  showRun();
  const parts = [];
  try {
    let last = performance.now();
    for (const id of ids) {
      parts.push(statementDoc(buildStatement(id, st, idx)));
      run.done++;
      if (performance.now() - last > 8) {
        showRun();
        await nextTurn();
        last = performance.now();
      }
    }
  } finally {
    run = null;
    showRun();
  }
  printHTML(parts.join(''));
};

A.stmCsv = () => {
  const idx = statementIndex(st.clientId || undefined);
  const list = chosen(idx).map((id) => buildStatement(id, st, idx));
  if (!list.length) {
    toast(`No customer has a balance on ${fmtDate(st.to)}.`, true);
    return;
  }
  download(`statements-${st.from}-to-${st.to}.csv`, statementsCsv(list), 'text/csv');
};

A.stmPreset = (d) => { preset(d.k); render(); };

/** Opens the Statements screen with one customer chosen (the customer page's button). */
A.stmFor = (d) => {
  st.clientId = d.id;
  go('statements');
};
