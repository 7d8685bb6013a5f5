// Importing a statement, as the owner sees it: the file is read, each statement account is linked
// to one of ours, the file is checked against its own balances, and every line is shown in a review
// grid with what it will become and why. Accepting records the ticked lines at once, after a
// restore point; nothing touches the books before that.
import { aLabel, acctOpts, db, esc, fmtDate, money, optList, today } from '../core/books.js';
import { A, VIEWS, bounded, go, openModal, closeModal, render, setAfter, toast } from '../core/shell.js';
import { save } from '../core/save.js';
import { safetyCopy } from '../core/safety-copy.js';
import { readStatement } from './statement.js';
import { MAX_BYTES, TOO_BIG } from './limits.js';
import { csvLayout } from './bank-csv.js';
import { columnForm } from './csv-columns.js';
import { decodeText } from '../import/text.js';
import { registerAccounts, isCard } from './register.js';
import { acceptImport, balanceCheck, invertSigns, last4, linkKey, linkedAcct } from './bank-import.js';
import { lineKeys, matchEach } from './match.js';

const $ = (id) => document.getElementById(id);

/** The import being worked on: null, or { file, format, profile, from (the register it started
 *  from), parts: [{ account (as read), key, acct ('' = not imported), rows }] , stage }. */
export let bi = null;

const TYPE_WORDS = { checking: 'Checking', savings: 'Savings', moneymrkt: 'Money market', creditline: 'Credit line', card: 'Card', bank: 'Bank account' };
const CHIPS = { duplicate: 'Duplicate', possible: 'Possible duplicate', matched: 'Matched', transfer: 'Transfer', rule: 'Rule', suggested: 'Suggested', new: 'New' };

// Shows why a file could not be used, in a dialog the owner closes; the books are untouched.
function refuse(name, message) {
  openModal(`<h2>This file could not be imported</h2><p><b>${esc(name)}</b></p>` +
    `<p class="err" role="alert" id="bankErr">${esc(message)}</p><p class="mut">Nothing was changed in your books.</p>` +
    '<div class="btns"><button class="btn primary" data-act="closeModal">Close</button></div>');
}

/** Reads a chosen or dropped statement file and opens the link step; a file that cannot be read
 *  is refused with its message. `from` is the register the owner started from. */
export async function openStatementFile(file, from) {
  if (file.size > MAX_BYTES) {
    refuse(file.name, TOO_BIG);
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  startImport(file.name, bytes, from);
}

/** Reads the bytes of a statement named `name` and opens the link step (or the CSV column form,
 *  or the refusal). */
export function startImport(name, bytes, from, profile) {
  let st;
  try {
    st = readStatement(bytes, name, profile);
    // A CSV layout the owner confirmed before is used again for a file with the same header.
    const saved = st.profile && !profile && db.bankProfiles.find((p) => p.sig === st.profile.sig);
    if (saved) st = readStatement(bytes, name, saved);
  } catch (e) {
    if (e.layout) return columnForm(name, e.layout, e.message, (p) => startImport(name, bytes, from, p));
    return refuse(name, e.message);
  }
  if (!st.accounts.some((a) => a.lines.length)) return refuse(name, 'This statement has no transactions in it.');
  const regs = registerAccounts();
  bi = {
    file: name, bytes, format: st.format, profile: st.profile || null, warnings: st.warnings || [], from, stage: 'link',
    parts: st.accounts.map((account, i) => {
      const key = linkKey(st.format, account, st.profile?.sig);
      const remembered = linkedAcct(key);
      const guess = remembered || (account.type === 'card' ? regs.find(isCard)?.id : i === 0 ? from : '') || '';
      return { account, key, acct: guess, rows: null };
    }),
  };
  go('bankImport');
}

const partLabel = (p) => {
  const a = p.account;
  const kind = TYPE_WORDS[a.type] || 'Account';
  const ending = last4(a.acctId);
  return `${kind}${ending ? ` ending ${ending}` : ''}`;
};

function balanceNote(p, i) {
  const c = balanceCheck(p.account);
  if (!c) return '';
  if (c.adds) return `<p class="good small">✓ The lines add up to the statement’s closing balance of ${money(p.account.balance.amount)}.</p>`;
  return `<p class="err small" role="alert">⚠ The opening balance plus the lines comes to ${money(p.account.balance.amount - c.off)}, ` +
    `but the statement’s closing balance is ${money(p.account.balance.amount)}.` +
    (c.inverted ? ` With the signs turned around it adds up. <button class="btn sm" data-act="bankInvert" data-i="${i}">Turn the signs around</button>` : '') +
    '</p>';
}

// The first lines of a statement account as read, so the owner can see that dates and signs are right.
function firstLines(a) {
  const rows = a.lines.slice(0, 3).map((l) => `<tr><td>${fmtDate(l.date)}</td><td>${esc(l.payee)}</td>` +
    `<td class="num">${l.amount > 0 ? money(l.amount) : ''}</td><td class="num">${l.amount < 0 ? money(-l.amount) : ''}</td></tr>`).join('');
  return `<table class="small"><thead><tr><th>Date</th><th>Payee</th><th class="num">In</th><th class="num">Out</th></tr></thead>` +
    `<tbody>${rows}</tbody></table>${a.lines.length > 3 ? `<p class="small mut">…and ${a.lines.length - 3} more.</p>` : ''}`;
}

function linkStage() {
  const choices = [['', 'Don’t import this account'], ...registerAccounts().map((a) => [a.id, `${a.num} · ${a.name}`])];
  const parts = bi.parts.map((p, i) => {
    const a = p.account;
    const range = a.start ? `${fmtDate(a.start)} – ${fmtDate(a.end)}` : '';
    return `<div class="card"><div class="row"><h2>${esc(partLabel(p))}</h2><span class="sp"></span>` +
      `<span class="mut">${a.lines.length.toLocaleString('en-US')} lines ${range}</span></div>` +
      `<div class="fld"><label for="link${i}">Import into</label><select id="link${i}" data-link="${i}">${optList(choices, p.acct)}</select></div>` +
      balanceNote(p, i) + firstLines(a) + '</div>';
  }).join('');
  const warn = bi.warnings.map((w) => `<p class="mut">⚠ ${esc(w)}</p>`).join('') +
    (bi.format === 'csv' ? '<p><button class="btn sm" data-act="bankColumns">Change the columns…</button> ' +
      '<span class="mut">if the dates, descriptions or amounts below are not read right.</span></p>' : '');
  return `<div class="head"><div><h1>Import ${esc(bi.file)}</h1><p class="sub">Choose which of your accounts each statement account is. ` +
    'Only the last four digits of the bank’s account number are shown or kept.</p></div></div>' + warn + parts +
    '<div class="btns"><button class="btn" data-act="bankCancel">Cancel</button>' +
    `<button class="btn primary" data-act="bankMatch"${bi.busy ? ' disabled' : ''}>${bi.busy ? 'Matching…' : 'Continue'}</button></div>`;
}

// How long matching runs before it lets the page paint and take clicks again, in milliseconds.
const SLICE = 40;
const breather = () => new Promise((r) => setTimeout(r, 0));

/** Matches every linked part's lines (the link step's Continue, and again after a new rule), a
 *  slice at a time so a long statement never holds the page; then shows the review grid. Throws
 *  the refusal when the links cannot be used. */
export async function matchParts() {
  const linked = bi.parts.filter((p) => p.acct);
  if (!linked.length) throw new Error('Nothing was imported: no statement account was linked to one of your accounts.');
  const seen = new Set();
  for (const p of linked) {
    if (seen.has(p.acct)) throw new Error(`Two statement accounts are linked to ${aLabel(p.acct)}. Link each to a different account.`);
    seen.add(p.acct);
  }
  const work = bi;
  work.busy = true;
  const tolerance = (db.bankTolerance ?? 5) / 100;
  try {
    const rows = [];
    for (const p of linked) {
      const others = linked.filter((o) => o !== p).map((o) => ({ acct: o.acct, lines: o.account.lines }));
      const keys = lineKeys(p.account.lines);
      const results = [];
      let until = performance.now() + SLICE;
      for (const r of matchEach(p.acct, p.account.lines, { others, tolerance, today: today() })) {
        results.push(r);
        if (performance.now() > until) {
          await breather();
          // The owner left this import (Cancel, another file) while it was being matched.
          if (bi !== work) return;
          until = performance.now() + SLICE;
        }
      }
      // What the owner decided on a line (a transfer, a split, another account) outlasts matching again.
      rows.push(p.account.lines.map((line, i) => (p.rows?.[i]?.own ? p.rows[i] : { line, key: keys[i].content, ...results[i] })));
    }
    linked.forEach((p, i) => { p.rows = rows[i]; });
    work.stage = 'review';
  } finally {
    work.busy = false;
  }
  if (bi === work) render();
}

/** The accounts a line of account `own` can be posted to. */
export const catChoices = (own) => acctOpts((a) => a.id !== own);

function planCell(p, r, i) {
  const plan = r.plan;
  if (!plan) return '';
  if (plan.kind === 'post' && !plan.split?.length) {
    return `<select data-cat="${i}" data-part="${bi.parts.indexOf(p)}" aria-label="Account for line ${i + 1}">${optList(catChoices(p.acct), plan.acct)}</select>`;
  }
  if (plan.kind === 'post') return esc(plan.split.map((s) => `${s.pct}% ${aLabel(s.acct)}`).join(', '));
  if (plan.kind === 'transfer') return `Transfer with ${esc(aLabel(plan.acct))}`;
  return '';
}

function altCell(p, r, i) {
  if (!r.alternatives?.length) return '';
  const opts = [r, ...r.alternatives].map((x, k) => [String(k), x.reason]);
  return `<select data-alt="${i}" data-part="${bi.parts.indexOf(p)}" aria-label="Choose the match for line ${i + 1}">` +
    `${optList(opts, String(r.pick || 0))}</select>`;
}

function reviewRows(p) {
  const pi = bi.parts.indexOf(p);
  const { rows, more } = bounded(`review${pi}`, p.rows, 9);
  return rows.map((r, i) => {
    const l = r.line;
    const amt = money(Math.abs(l.amount));
    return `<tr tabindex="0" data-row="${pi}:${i}" class="${r.take ? '' : 'off'}">` +
      `<td><input type="checkbox" data-take="${pi}:${i}"${r.take ? ' checked' : ''}${r.status === 'duplicate' ? ' disabled' : ''} aria-label="Accept line ${i + 1}"></td>` +
      `<td>${fmtDate(l.date)}</td><td>${esc(l.payee)}${l.memo && l.memo !== l.payee ? `<div class="small mut">${esc(l.memo)}</div>` : ''}` +
      `${l.check ? `<div class="small mut">Check ${esc(l.check)}</div>` : ''}</td>` +
      `<td class="num">${l.amount > 0 ? amt : ''}</td><td class="num">${l.amount < 0 ? amt : ''}</td>` +
      `<td><span class="badge chip-${esc(r.status)}">${esc(CHIPS[r.status] || r.status)}</span></td>` +
      `<td class="small">${esc(r.reason)}${altCell(p, r, i)}</td><td>${planCell(p, r, i)}</td>` +
      `<td><button class="btn sm ghost" data-act="bankRuleFrom" data-row="${pi}:${i}" title="Make a rule from this line">Rule…</button></td></tr>`;
  }).join('') + more;
}

function reviewStage() {
  const parts = bi.parts.filter((p) => p.acct);
  const ticked = parts.reduce((n, p) => n + p.rows.filter((r) => r.take).length, 0);
  const sections = parts.map((p) => {
    const counts = {};
    for (const r of p.rows) counts[r.status] = (counts[r.status] || 0) + 1;
    const summary = Object.entries(counts).map(([k, n]) => `${n} ${CHIPS[k] || k}`).join(' · ');
    return `<div class="card"><div class="row"><h2>${esc(partLabel(p))} → ${esc(aLabel(p.acct))}</h2><span class="sp"></span>` +
      `<span class="mut">${esc(summary)}</span></div><div class="wrap"><table class="review"><thead><tr><th><span class="sr">Accept</span></th>` +
      '<th>Date</th><th>Payee / memo</th><th class="num">In</th><th class="num">Out</th><th>Status</th><th>Why</th>' +
      `<th>Post to</th><th></th></tr></thead><tbody>${reviewRows(p)}</tbody></table></div></div>`;
  }).join('');
  return `<div class="head"><div><h1>Review ${esc(bi.file)}</h1><p class="sub">Ticked lines are recorded when you accept. ` +
    'Keys on a line: Enter accepts, X excludes, S splits, T makes a transfer.</p></div>' +
    '<div class="row"><button class="btn" data-act="bankCancel">Cancel</button>' +
    `<button class="btn primary" data-act="bankAccept" id="bankAccept">Accept ${ticked} line${ticked === 1 ? '' : 's'}</button></div></div>` + sections;
}

VIEWS.bankImport = () => {
  if (!bi) { setTimeout(() => go('banking')); return ''; }
  setAfter(wire);
  return bi.stage === 'link' ? linkStage() : reviewStage();
};

/** The review row named "part:line". */
export const rowOf = (ref) => {
  const [pi, i] = ref.split(':').map(Number);
  return bi.parts[pi]?.rows?.[i];
};

let keysOn = false;
function wire() {
  if (!keysOn) document.addEventListener('keydown', onGridKey);
  keysOn = true;
  for (const el of document.querySelectorAll('[data-link]')) {
    el.addEventListener('change', () => { bi.parts[Number(el.dataset.link)].acct = el.value; });
  }
  for (const el of document.querySelectorAll('[data-take]')) {
    el.addEventListener('change', () => { rowOf(el.dataset.take).take = el.checked; render(); });
  }
  for (const el of document.querySelectorAll('[data-cat]')) {
    el.addEventListener('change', () => {
      const r = bi.parts[Number(el.dataset.part)].rows[Number(el.dataset.cat)];
      Object.assign(r, { plan: { ...r.plan, acct: el.value }, own: true });
    });
  }
  for (const el of document.querySelectorAll('[data-alt]')) {
    el.addEventListener('change', () => {
      const r = bi.parts[Number(el.dataset.part)].rows[Number(el.dataset.alt)];
      const all = [r.first || { status: r.status, reason: r.reason, plan: r.plan }, ...r.alternatives];
      r.first ||= all[0];
      const chosen = all[Number(el.value)];
      Object.assign(r, { plan: chosen.plan, take: true, pick: Number(el.value), own: true });
      render();
    });
  }
}

A.bankColumns = () => {
  const lay = csvLayout(decodeText(bi.bytes));
  const { file, bytes, from } = bi;
  columnForm(file, { ...lay, guess: bi.profile || lay.guess }, '', (p) => startImport(file, bytes, from, p));
};

A.bankInvert = (d) => {
  const p = bi.parts[Number(d.i)];
  p.account = invertSigns(p.account);
  render();
  toast('The signs of this account’s lines were turned around.');
};

A.bankCancel = () => {
  const from = bi?.from;
  bi = null;
  go('banking', from ? { id: from } : {});
};

A.bankMatch = async () => {
  if (bi?.busy) return;
  const shown = matchParts().catch((e) => toast(e.message, true));
  if (bi?.busy) render(); // "Matching…" while a long statement is worked through
  await shown;
};

let accepting = false;
A.bankAccept = async () => {
  if (!bi || bi.busy || accepting) return;
  const parts = bi.parts.filter((p) => p.acct).map((p) => ({
    acct: p.acct, account: p.account, key: p.key,
    lines: p.rows.map((r) => ({ line: r.line, take: r.take, plan: r.plan, status: r.status, key: r.key })),
  }));
  accepting = true;
  let stmts;
  try {
    await safetyCopy('bank-import');
    stmts = acceptImport({ file: bi.file, format: bi.format, profile: bi.profile, parts });
  } catch (e) {
    toast(`Nothing was imported. ${e.message}`, true);
    return;
  } finally {
    accepting = false;
  }
  const n = stmts.reduce((k, s) => k + s.count, 0);
  const into = stmts.map((s) => aLabel(s.acct)).join(' and ');
  bi = null;
  save();
  go('banking', { id: stmts[0].acct });
  toast(`Imported ${n} line${n === 1 ? '' : 's'} into ${into}. “Undo this import” below takes it all back.`);
};

// The keys of the review grid, on the focused line: Enter accepts, X excludes, S splits, T makes
// a transfer. Kept to the grid, so Enter everywhere else still presses what has the focus.
const LINE_KEYS = {
  enter: (ref, r) => { if (r.status !== 'duplicate') r.take = true; render(); focusNext(ref); },
  x: (ref, r) => { r.take = false; render(); focusNext(ref); },
  s: (ref) => A.bankSplit({ row: ref }),
  t: (ref) => A.bankTransfer({ row: ref }),
};

function onGridKey(ev) {
  const tr = ev.target;
  const fn = LINE_KEYS[ev.key.toLowerCase()];
  if (!fn || !bi || !tr.matches?.('tr[data-row]') || ev.ctrlKey || ev.metaKey || ev.altKey) return;
  ev.preventDefault();
  fn(tr.dataset.row, rowOf(tr.dataset.row));
}

// Moves the focus to the review line after `ref` once the grid is drawn again.
function focusNext(ref) {
  const [pi, i] = ref.split(':').map(Number);
  (document.querySelector(`tr[data-row="${pi}:${i + 1}"]`) || document.querySelector(`tr[data-row="${ref}"]`))?.focus();
}
