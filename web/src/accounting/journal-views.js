// The Journal Entries screen: every entry newest first, the manual entry dialog with its live
// totals, and the three quick entries. The rules live in journal.js.
import { aLabel, acctOpts, cashOpts, db, esc, fmtDate, money, optList, payFromOpts, sum, today } from '../core/books.js';
import { save } from '../core/save.js';
import { A, VIEWS, askChange, badge, formModal, keepFocus, onDialogSubmit, openModal, render, go } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import {
  QUICK, blankLine, deletable, deleteManual, newestEntries, postManual, postQuick, srcLabel,
} from './journal.js';

// The manual entry form's working lines; reset each time the form opens.
let jeLines = [];

const $ = (id) => document.getElementById(id);
const amt = (x) => (Number(x) ? money(x) : '');

// Fixed money columns keep debits and credits aligned from one entry to the next.
const COLS = '<colgroup><col><col style="width:150px"><col style="width:150px"></colgroup>';

function entryBlock(e) {
  const del = deletable(e)
    ? `<button class="btn sm danger" data-act="jeDel" data-id="${esc(e.id)}">Delete</button>` : '';
  const lines = e.lines.map((l) =>
    `<tr><td${Number(l.c) ? ' style="padding-left:34px"' : ''}>${esc(aLabel(l.a))}</td>` +
    `<td class="num">${amt(l.d)}</td><td class="num">${amt(l.c)}</td></tr>`).join('');
  return `<div class="je"><div class="row"><span><b>${fmtDate(e.date)}</b> · ${esc(e.memo)}</span>` +
    `${badge(srcLabel(e))}<span class="sp"></span>${del}</div><table style="table-layout:fixed">${COLS}${lines}</table></div>`;
}

VIEWS.journal = () => {
  const shown = newestEntries();
  return '<div class="head"><div><h1>Journal Entries</h1><p class="sub">Every transaction posts here as balanced ' +
    'debits and credits. Use a manual entry for anything else — including opening balances (debit each asset, ' +
    "credit Owner's Capital).</p></div><div class=\"row\">" +
    '<button class="btn" data-act="quickJE" data-k="contrib">Owner contribution</button>' +
    '<button class="btn" data-act="quickJE" data-k="draw">Owner draw</button>' +
    '<button class="btn" data-act="quickJE" data-k="transfer">Transfer</button>' +
    '<button class="btn primary" data-act="jeForm">+ Manual entry</button></div></div>' +
    `<div class="card">${shown.length ? shown.map(entryBlock).join('') : '<p class="mut">No entries yet.</p>'}</div>`;
};

/** Shows the running totals of the manual entry form. */
export function jeTot() {
  const d = sum(jeLines, (l) => l.d);
  const c = sum(jeLines, (l) => l.c);
  const ok = Math.abs(d - c) < 0.005;
  $('jeTot').innerHTML = `Debits ${money(d)} · Credits ${money(c)} · ` +
    (ok ? '<span class="good">Balanced ✓</span>' : `<span class="neg">Out by ${money(Math.abs(d - c))}</span>`);
}

/** Draws the manual entry form's lines from `jeLines`, each kept in step with every keystroke. */
export function jeUI() {
  const opts = `<option value="">Choose account…</option>${optList(acctOpts())}`;
  const rows = jeLines.map((l, i) =>
    `<tr><td><select data-i="${i}" data-f="a" aria-label="Account">${opts}</select></td>` +
    `<td><input data-i="${i}" data-f="d" type="number" step="any" value="${esc(l.d || '')}" aria-label="Debit"></td>` +
    `<td><input data-i="${i}" data-f="c" type="number" step="any" value="${esc(l.c || '')}" aria-label="Credit"></td>` +
    `<td><button type="button" class="btn sm ghost" data-act="jeRm" data-i="${i}" aria-label="Remove line">✕</button></td></tr>`).join('');
  keepFocus(() => { $('jeLines').innerHTML = rows; });
  for (const el of $('jeLines').querySelectorAll('[data-f]')) {
    const l = jeLines[Number(el.dataset.i)];
    if (el.dataset.f === 'a') el.value = l.a;
    const set = () => {
      const n = parseFloat(el.value);
      l[el.dataset.f] = el.dataset.f === 'a' ? el.value : Number.isFinite(n) ? n : 0;
      jeTot();
    };
    el.addEventListener('input', set);
    el.addEventListener('change', set);
  }
  jeTot();
}

A.jeForm = () => {
  jeLines = [blankLine(), blankLine()];
  openModal('<h2>Manual journal entry</h2><form id="jeF"><div class="grid">' +
    `<div class="fld half"><label for="jeDate">Date</label><input id="jeDate" type="date" required value="${today()}"></div>` +
    '<div class="fld half"><label for="jeMemo">Memo</label><input id="jeMemo" required placeholder="What is this entry for?"></div>' +
    '</div><table><thead><tr><th>Account</th><th>Debit</th><th>Credit</th><th></th></tr></thead>' +
    '<tbody id="jeLines"></tbody></table>' +
    '<div class="row"><button type="button" class="btn sm" data-act="jeAdd">+ Add line</button>' +
    '<span class="sp"></span><span id="jeTot"></span></div>' +
    '<div class="err" id="jeErr" role="alert"></div><div class="btns">' +
    '<button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Post entry</button></div></form>', true);
  jeUI();
  onDialogSubmit($('jeF'), 'jeErr', () => postManual($('jeDate').value, $('jeMemo').value, jeLines), 'Entry posted');
};

A.jeAdd = () => { jeLines.push(blankLine()); jeUI(); };

A.jeRm = (d) => {
  if (jeLines.length <= 2) return;
  jeLines.splice(Number(d.i), 1);
  jeUI();
};

A.jeDel = (d) => {
  const e = db.journal.find((x) => x.id === d.id);
  if (!e || !askChange('Delete this manual entry?', [`${e.src?.t}:${e.src?.id}`])) return;
  deleteManual(d.id);
  save();
  render();
};

A.quickJE = (d) => {
  const k = d.k;
  const q = QUICK[k];
  const transfer = k === 'transfer';
  const fields = [
    { k: 'date', label: 'Date', type: 'date', req: true, half: true },
    { k: 'amount', label: 'Amount', type: 'number', req: true, half: true },
    { k: 'acct', label: q.label, type: 'select', options: transfer ? payFromOpts() : cashOpts(), half: transfer },
    ...(transfer ? [{ k: 'to', label: 'To', type: 'select', options: payFromOpts(), half: true }] : []),
    { k: 'memo', label: 'Memo' },
  ];
  // A caller may name where the money goes and how much (paying a card after its reconciliation).
  formModal(q.title, fields, { date: today(), acct: db.sys.cash, to: d.to || '1020', amount: d.amount || '' },
    (v) => { postQuick(k, v); }, q.note);
};

recordKind('journal', { open: opens('journal', () => go('journal')) });
