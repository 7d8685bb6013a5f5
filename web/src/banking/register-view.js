// The Banking view: a tile per account with a register, and the chosen account's register with
// its search, date filter, statement import (button or a file dropped on it) and the statements
// imported so far, each of which can be undone.
import { acct, change, db, esc, fmtDate, money } from '../core/books.js';
import { A, VIEWS, askChange, bounded, none, render, setAfter, toast, vp, go } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { save } from '../core/save.js';
import { onDateSet } from '../core/date-box.js';
import { isCard, owedOn, registerAccounts, registerBalance, registerRows, rowPayee, rowSource, rowState, searchTexts } from './register.js';
import { batchOf, statementsOf, undoStatement } from './bank-import.js';
import { openStatementFile } from './import-view.js';
import { reconCard } from './recon-view.js';
import { reconciledWords } from './recon.js';

const $ = (id) => document.getElementById(id);

/** The register's filters, kept while the page is open. */
export const reg = { acct: '', q: '', from: '', to: '' };

/** The account whose register is shown: the one asked for, else the last one, else the first. */
export function shownAcct() {
  const accts = registerAccounts();
  const want = vp?.id || reg.acct;
  const a = accts.find((x) => x.id === want) || accts[0];
  reg.acct = a?.id || '';
  return a;
}

// What a card account owes, or the credit it holds when more was paid than charged.
const owedWords = (id) => (owedOn(id) < 0 ? `In credit ${money(-owedOn(id))}` : `Owed ${money(owedOn(id))}`);

const STATE_WORDS = { open: 'Not cleared', cleared: 'Cleared', reconciled: 'Reconciled' };
const STATE_MARK = { open: '', cleared: '✓', reconciled: '■' };

function tile(a, on) {
  const card = isCard(a);
  const figure = card ? owedWords(a.id) : money(registerBalance(a.id));
  return `<button class="step${on ? ' cur" aria-current="true' : ''}" data-act="go" data-v="banking" data-id="${esc(a.id)}">` +
    `<b>${esc(a.num)} · ${esc(a.name)}</b><span class="mut">${card ? 'Card' : a.cash ? 'Bank & cash' : ''}</span>` +
    `<span>${figure}</span></button>`;
}

// The rows that pass the filters, newest first.
function filtered(acctId) {
  const q = reg.q.trim().toLowerCase();
  const out = [];
  const rows = registerRows(acctId);
  const texts = q ? searchTexts(acctId) : null;
  for (let i = rows.length - 1; i >= 0; i--) {
    const r = rows[i];
    if (reg.from && r.date < reg.from) continue;
    if (reg.to && r.date > reg.to) continue;
    if (q && !texts[i].includes(q)) continue;
    out.push(r);
  }
  return out;
}

function rowHtml(a, r) {
  const src = rowSource(r);
  const state = rowState(a.id, r.key);
  const link = `<button class="btn sm ghost" data-act="${src.act}"${src.id ? ` data-id="${esc(src.id)}"` : ''}` +
    `${src.v ? ` data-v="${esc(src.v)}"` : ''}>${esc(src.label)}</button>`;
  const amt = money(Math.abs(r.cents) / 100);
  const payee = rowPayee(r);
  const memo = r.entry.memo && r.entry.memo !== payee ? `<div class="small mut">${esc(r.entry.memo)}</div>` : '';
  return `<tr data-key="${esc(r.key)}"><td>${fmtDate(r.date)}</td><td>${esc(payee)}${memo}</td><td>${link}</td>` +
    `<td><span class="badge ${state}" title="${STATE_WORDS[state]}">${STATE_MARK[state]} ${STATE_WORDS[state]}</span></td>` +
    `<td class="num">${r.cents > 0 ? amt : ''}</td><td class="num">${r.cents < 0 ? amt : ''}</td>` +
    `<td class="num">${money(r.balance / 100)}</td></tr>`;
}

function statementsCard(a) {
  const list = statementsOf(a.id);
  if (!list.length) return '';
  const rows = list.map((s) => {
    const link = db.bankLinks.find((l) => l.key === s.link);
    const range = s.start ? `${fmtDate(s.start)} – ${fmtDate(s.end)}` : '';
    const others = batchOf(s).length - 1;
    return `<tr><td>${fmtDate(s.date)}</td><td>${esc(s.file)}${link?.last4 ? ` <span class="mut">(account ending ${esc(link.last4)})</span>` : ''}` +
      `${others ? ` <span class="mut">with ${others} other account${others > 1 ? 's' : ''}</span>` : ''}</td><td>${range}</td>` +
      `<td class="num">${s.count}</td><td class="num">${s.balance ? money(s.balance.amount) : '—'}</td>` +
      `<td class="num"><button class="btn sm" data-act="bankUndo" data-id="${esc(s.id)}">Undo this import</button></td></tr>`;
  }).join('');
  return '<div class="card"><h2>Statements imported</h2><div class="wrap"><table><thead><tr><th>Imported</th><th>File</th>' +
    '<th>Period</th><th class="num">Lines</th><th class="num">Closing balance</th><th></th></tr></thead>' +
    `<tbody>${rows}</tbody></table></div></div>`;
}

VIEWS.banking = () => {
  const a = shownAcct();
  if (!a) {
    return '<div class="head"><div><h1>Banking</h1></div></div><div class="card">No bank, cash or card accounts yet. ' +
      'Add one under Chart of Accounts.</div>';
  }
  const card = isCard(a);
  const list = filtered(a.id);
  const { rows, more } = bounded('register', list, 7);
  setAfter(wire);
  const headFigure = card ? `<b>${owedWords(a.id)}</b> on this card` : `Balance: <b>${money(registerBalance(a.id))}</b>`;
  return '<div class="head"><div><h1>Banking</h1><p class="sub">Your bank, cash and card accounts, and their statements.</p></div>' +
    '<div class="row"><button class="btn" data-act="bankRules">Rules</button>' +
    '<label class="btn primary" for="bankFile">Import statement…</label>' +
    '<input type="file" id="bankFile" class="sr" accept=".ofx,.qfx,.qbo,.xml,.csv,.txt,.qif,.tsv"></div></div>' +
    `<div class="steps">${registerAccounts().map((x) => tile(x, x.id === a.id)).join('')}</div>` +
    `<div class="card drop-target" id="bankReg"><div class="row"><h2>${esc(a.num)} · ${esc(a.name)} register</h2>` +
    `<span class="mut">${esc(reconciledWords(a.id))}</span><span class="sp"></span><span>${headFigure}</span>` +
    `<button class="btn" data-act="reconBegin" data-id="${esc(a.id)}">Reconcile</button></div>` +
    '<div class="row filters"><input type="search" id="regQ" placeholder="Search payee, memo or amount" aria-label="Search the register" ' +
    `value="${esc(reg.q)}"><label>From <input type="date" id="regFrom" value="${esc(reg.from)}"></label>` +
    `<label>To <input type="date" id="regTo" value="${esc(reg.to)}"></label>` +
    '<span class="sp"></span><span class="small mut">Drop a statement file on the register to import it.</span></div>' +
    '<div class="wrap"><table class="register"><thead><tr><th>Date</th><th>Payee / memo</th><th>From</th><th>State</th>' +
    `<th class="num">${card ? 'Payment' : 'Money in'}</th><th class="num">${card ? 'Charge' : 'Money out'}</th><th class="num">Balance</th></tr></thead><tbody>` +
    (list.length ? rows.map((r) => rowHtml(a, r)).join('') + more
      : none(7, registerRows(a.id).length ? 'Nothing matches the search or dates.' : 'Nothing recorded in this account yet.')) +
    '</tbody></table></div></div>' + reconCard(a) + statementsCard(a) + cardMark(a);
};

// Whether a liability is a card account, for the owner to change.
function cardMark(a) {
  const liabilities = db.accounts.filter((x) => x.type === 'liability' && !x.sys);
  if (!liabilities.length) return '';
  return '<div class="card"><h2>Card accounts</h2><p class="mut">Mark the liabilities that are credit cards: they get a register here.</p>' +
    liabilities.map((x) => `<label class="row"><input type="checkbox" data-act="bankCard" data-id="${esc(x.id)}"${isCard(x) ? ' checked' : ''}> ` +
      `${esc(x.num)} · ${esc(x.name)}</label>`).join('') + '</div>';
}

function wire() {
  const q = $('regQ');
  q?.addEventListener('input', () => { reg.q = q.value; render(); });
  // The texts the search looks in are made as the owner comes to the box, before the first key.
  q?.addEventListener('focus', () => searchTexts(reg.acct));
  for (const [id, k] of [['regFrom', 'from'], ['regTo', 'to']]) {
    const el = $(id);
    if (el) onDateSet(el, (v) => { reg[k] = v; render(); });
  }
  const file = $('bankFile');
  file?.addEventListener('change', () => { if (file.files[0]) openStatementFile(file.files[0], reg.acct); file.value = ''; });
  const target = $('bankReg');
  target?.addEventListener('dragover', (ev) => { ev.preventDefault(); target.classList.add('over'); });
  target?.addEventListener('dragleave', () => target.classList.remove('over'));
  target?.addEventListener('drop', (ev) => {
    ev.preventDefault();
    target.classList.remove('over');
    if (ev.dataTransfer.files[0]) openStatementFile(ev.dataTransfer.files[0], reg.acct);
  });
}

A.bankCard = (d, el) => {
  const a = acct(d.id);
  if (!a) return;
  change('accounts', a, { card: !!el.checked });
  save();
  render();
};

A.bankUndo = (d) => {
  const s = db.statements.find((x) => x.id === d.id);
  if (!s) return;
  const n = batchOf(s).length;
  const keys = batchOf(s).flatMap((x) => x.made).concat(db.bankLines.filter((l) => batchOf(s).some((x) => x.id === l.stmt)).flatMap((l) => l.recs));
  if (!askChange(`Undo this import${n > 1 ? ` (all ${n} accounts of the file)` : ''}? The records it created are removed and ` +
    'the records it matched are no longer cleared.', keys)) return;
  undoStatement(s);
  save();
  render();
  toast(`Import undone: ${s.file}`);
};

recordKind('statements', { open: opens('statements', (id, s) => go('banking', { id: s.acct })) });
