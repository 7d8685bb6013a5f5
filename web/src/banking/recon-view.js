// Reconciling, as the owner sees it: what changed in reconciled records since (shown before
// anything else), the statement's end date and ending balance, then two lists to tick with the
// figures always in view, and finishing (or finishing anyway, with a reason). Past reconciliations
// open their report as they were reconciled, for the screen, print and CSV.
import { aLabel, acct, acctOpts, db, esc, fmtDate, money, optList, today } from '../core/books.js';
import { A, RECORD_WATCH, VIEWS, ask, bounded, download, go, openModal, closeModal, printHTML, render, setAfter, toast, vp } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { save } from '../core/save.js';
import { localStamp, markNextEvent } from '../core/history.js';
import { reconNotes } from '../accounting/history-view.js';
import { toCsv } from '../core/csv.js';
import { isCard, rowOfKey, rowPayee, rowSource } from './register.js';
import { lastBalance } from './bank-import.js';
import {
  beginCents, beginRefusal, discrepancies, draftOf, endCentsOf, figures, finishRecon, keepDraft, lastRecon,
  openRecords, reconciledWords, reconsOf, reconsOfKeys, sideOf, statementTicks, undoLastRecon,
} from './recon.js';

const $ = (id) => document.getElementById(id);
const cash = (c) => money(c / 100);

/** The reconciliation being worked on: null, or { acct, end, ending, ticks (Set), charge,
 *  interest, stamp (of the draft it went on from), later (later records shown) }. */
let work = null;

// The figures shown: the account's own side (a card's balances are what is owed).
const shown = (acctId, c) => cash(c * sideOf(acctId));

function recordLink(row) {
  const src = rowSource(row);
  return `<button type="button" class="btn sm ghost" data-act="${src.act}"${src.id ? ` data-id="${esc(src.id)}"` : ''}` +
    `${src.v ? ` data-v="${esc(src.v)}"` : ''}>${esc(src.label)}</button>`;
}

function discrepancyPanel(acctId) {
  const list = discrepancies(acctId);
  if (!list.length) return '';
  // What was done is in the history, where the change was marked with its reconciliation; books
  // from before the history keep their notes in reconEdits.
  const notes = reconNotes();
  const said = (d) => [
    ...db.reconEdits.filter((x) => x.recon === d.recon.id && x.key === d.key).map((x) => `${x.what} (${x.at.slice(0, 16).replace('T', ' ')})`),
    ...(notes?.get(`${d.recon.id} ${d.key}`) || []),
  ].join('; ') || (notes ? 'Changed' : 'Reading the history…');
  const rows = list.map((d) => `<tr><td>${fmtDate(d.recon.end)}</td><td>${esc(said(d))}</td><td>${fmtDate(d.was.date)} · ${money(d.was.amount)}</td>` +
    `<td>${d.now ? `${fmtDate(d.now.date)} · ${money(d.now.amount)}` : 'Removed'}</td><td class="num">${shown(acctId, d.effect)}</td>` +
    `<td>${d.now ? recordLink(rowOfKey(acctId, d.key)) : ''}</td></tr>`).join('');
  const total = list.reduce((t, d) => t + d.effect, 0);
  return '<div class="card" role="region" aria-label="Changes since reconciled"><h2>⚠ Reconciled records changed since</h2>' +
    `<p>These records were reconciled, then changed. Together they move the balance the next reconciliation should begin with by <b>${shown(acctId, total)}</b>.</p>` +
    '<div class="wrap"><table><thead><tr><th>Reconciled through</th><th>What was done</th><th>As reconciled</th><th>Now</th><th class="num">Effect</th><th></th></tr></thead>' +
    `<tbody>${rows}</tbody></table></div></div>`;
}


function beginForm(a) {
  const last = lastRecon(a.id);
  const stmt = lastBalance(a.id);
  const end = stmt && (!last || stmt.balance.date > last.end) ? stmt.balance.date : today();
  const ending = stmt && stmt.balance.date === end ? stmt.balance.amount * sideOf(a.id) : '';
  const opts = (f) => optList(acctOpts(f), '');
  return `<div class="card"><h2>Begin</h2><form id="reconF"><div class="grid">` +
    `<div class="fld half"><label>Beginning balance</label><div class="val">${shown(a.id, beginCents(a.id))}</div>` +
    `<div class="hint">${last ? `The ending balance of the reconciliation through ${fmtDate(last.end)}.`
      : 'The opening balance brought over when you switched, if any: every record since is still to be reconciled.'}</div></div>` +
    `<div class="fld half"><label for="rcEnd">Statement end date</label><input id="rcEnd" type="date" required value="${esc(end)}"></div>` +
    `<div class="fld half"><label for="rcEnding">${isCard(a) ? 'Balance owed on the statement' : 'Ending balance on the statement'}</label>` +
    `<input id="rcEnding" type="number" step="any" required value="${esc(ending)}"></div>` +
    '<div class="fld half"></div>' +
    '<div class="fld half"><label for="rcCharge">Service charge (optional)</label><input id="rcCharge" type="number" step="any" min="0"></div>' +
    `<div class="fld half"><label for="rcChargeA">Charged to</label><select id="rcChargeA">${optList(acctOpts((x) => x.type === 'expense'), '6300')}</select></div>` +
    '<div class="fld half"><label for="rcInterest">Interest earned (optional)</label><input id="rcInterest" type="number" step="any" min="0"></div>' +
    `<div class="fld half"><label for="rcInterestA">Earned in</label><select id="rcInterestA">${opts((x) => x.type === 'income')}</select></div>` +
    '</div><div class="err" id="rcErr" role="alert"></div><div class="btns"><button type="button" class="btn" data-act="go" data-v="banking" ' +
    `data-id="${esc(a.id)}">Cancel</button><button class="btn primary">Start reconciling</button></div></form></div>`;
}

const workFigures = (a) => figures({ begin: beginCents(a.id), records: openRecords(a.id), ticks: work.ticks,
  endCents: endCentsOf(a.id, work.ending), charge: work.charge.amount, interest: work.interest.amount });

function figureCells(a, f) {
  const cell = (label, v, id) => `<div class="kpi"><div class="lbl">${label}</div><div class="val"${id ? ` id="${id}"` : ''}>${v}</div></div>`;
  return cell('Beginning balance', shown(a.id, f.begin)) + cell('Cleared deposits', cash(f.inCents)) +
    cell('Cleared payments', cash(f.outCents)) + cell('Cleared balance', shown(a.id, f.cleared)) +
    cell('Ending balance', shown(a.id, f.ending)) +
    cell('Difference', `<span class="${f.difference ? 'neg' : 'good'}">${shown(a.id, f.difference)}</span>`, 'rcDiff');
}

const workButtons = (f) => '<button class="btn" data-act="reconDrop">Cancel</button><button class="btn" data-act="reconSave">Save for later</button>' +
  (f.difference ? '<button class="btn gold" data-act="reconAnyway">Finish anyway…</button>' : '') +
  `<button class="btn primary" data-act="reconFinish"${f.difference ? ' disabled' : ''}>Finish</button>`;

// Whether every record of a side (1 money in, -1 money out) up to the end date is ticked.
const sideOfRecord = (r) => Math.sign(r.cents);
const allTicked = (records, side) => {
  const now = records.filter((r) => sideOfRecord(r) === side && r.date <= work.end);
  return now.length > 0 && now.every((r) => work.ticks.has(r.key));
};

function list(a, title, records, side) {
  const mine = records.filter((r) => sideOfRecord(r) === side);
  const now = mine.filter((r) => r.date <= work.end);
  const later = mine.length - now.length;
  // A month of a busy account is hundreds of records: the first ones are drawn, and more on asking;
  // rows with a checkbox lay out slowly, so fewer than a plain list's.
  const { rows: shownRows, more } = bounded(`recon${side}`, work.later ? mine : now, 4, 25);
  const all = allTicked(records, side);
  const rows = shownRows.map((r) => {
    const payee = rowPayee(r.row);
    return `<tr><td><input type="checkbox" data-tick="${esc(r.key)}"${work.ticks.has(r.key) ? ' checked' : ''} ` +
      `aria-label="${esc(`${fmtDate(r.date)} ${payee} ${money(Math.abs(r.cents) / 100)}`)}"></td><td>${fmtDate(r.date)}</td>` +
      `<td>${esc(payee)}</td><td class="num">${cash(Math.abs(r.cents))}</td></tr>`;
  }).join('');
  return `<div class="card"><div class="row"><h2>${title}</h2><span class="sp"></span>` +
    `<label><input type="checkbox" data-tickall="${side}"${all ? ' checked' : ''}> Tick all</label></div>` +
    `<div class="wrap"><table><thead><tr><th><span class="sr">Cleared</span></th><th>Date</th><th>Payee</th><th class="num">Amount</th></tr></thead>` +
    `<tbody>${rows || `<tr><td class="empty" colspan="4">Nothing ${side > 0 ? 'in' : 'out'} to reconcile up to ${fmtDate(work.end)}.</td></tr>`}${more}</tbody></table></div>` +
    (later && !work.later ? `<p class="mut">${later} later record${later > 1 ? 's' : ''} folded away. <button class="btn sm" data-act="reconLater">Show them</button></p>` : '') +
    '</div>';
}

function workScreen(a) {
  const records = openRecords(a.id);
  const f = workFigures(a);
  return `<p class="sub">Statement ending ${fmtDate(work.end)}. Tick each record the statement shows; the difference must come to 0.00. ` +
    'Space ticks the record that has the focus.</p>' +
    `<div class="kpis recon-figs" id="rcFigs" role="status" aria-live="polite">${figureCells(a, f)}</div>` +
    `<div class="two">${list(a, isCard(a) ? 'Payments and credits' : 'Deposits and money in', records, 1)}` +
    `${list(a, isCard(a) ? 'Charges' : 'Checks and money out', records, -1)}</div>` +
    `<div class="btns" id="rcBtns">${workButtons(f)}</div>`;
}

// A tick changes the figures, the buttons and the sides' "Tick all" only: those are drawn again,
// not the lists, so a tick is on screen within the frame however many records there are.
function repaintTicks() {
  const a = acct(work.acct);
  const f = workFigures(a);
  $('rcFigs').innerHTML = figureCells(a, f);
  $('rcBtns').innerHTML = workButtons(f);
  const records = openRecords(a.id);
  for (const el of document.querySelectorAll('[data-tickall]')) el.checked = allTicked(records, Number(el.dataset.tickall));
}

VIEWS.recon = () => {
  const a = acct(vp?.id);
  if (!a) { setTimeout(() => go('banking')); return ''; }
  if (work && work.acct !== a.id) work = null;
  setAfter(wire);
  return `<div class="head"><div><h1>Reconcile ${esc(a.num)} · ${esc(a.name)}</h1><p class="sub">${esc(reconciledWords(a.id))}</p></div></div>` +
    discrepancyPanel(a.id) + (work ? workScreen(a) : beginForm(a));
};

function wire() {
  const form = $('reconF');
  form?.addEventListener('submit', (ev) => {
    ev.preventDefault();
    const acctId = vp.id;
    const end = $('rcEnd').value;
    const typed = $('rcEnding').value;
    const refusal = beginRefusal(acctId, end, typed);
    if (refusal) { $('rcErr').textContent = refusal; return; }
    const open = new Set(openRecords(acctId).map((r) => r.key));
    const ticks = new Set([...statementTicks(acctId, end)].filter((k) => open.has(k)));
    work = {
      acct: acctId, end, ending: Number(typed), ticks, later: false, since: lastRecon(acctId)?.id || '',
      charge: { amount: Math.abs(Number($('rcCharge').value) || 0), date: end, acct: $('rcChargeA').value },
      interest: { amount: Math.abs(Number($('rcInterest').value) || 0), date: end, acct: $('rcInterestA').value },
    };
    render();
  });
  for (const el of document.querySelectorAll('[data-tick]')) {
    el.addEventListener('change', () => {
      if (el.checked) work.ticks.add(el.dataset.tick);
      else work.ticks.delete(el.dataset.tick);
      repaintTicks();
    });
  }
  for (const el of document.querySelectorAll('[data-tickall]')) {
    el.addEventListener('change', () => {
      const side = Number(el.dataset.tickall);
      const keys = new Set();
      for (const r of openRecords(work.acct)) {
        if (sideOfRecord(r) === side && r.date <= work.end) {
          if (el.checked) work.ticks.add(r.key);
          else work.ticks.delete(r.key);
          keys.add(r.key);
        }
      }
      for (const box of document.querySelectorAll('[data-tick]')) if (keys.has(box.dataset.tick)) box.checked = el.checked;
      repaintTicks();
    });
  }
}

/** Opens the account's reconciliation: the work kept for later where there is some. */
A.reconBegin = (d) => {
  const draft = draftOf(d.id);
  work = draft ? {
    acct: d.id, end: draft.end, ending: draft.ending, ticks: new Set(draft.ticks), later: false, since: lastRecon(d.id)?.id || '',
    charge: { ...draft.charge }, interest: { ...draft.interest }, stamp: draft.stamp,
  } : null;
  go('recon', { id: d.id });
};

A.reconLater = () => { work.later = true; render(); };
A.reconDrop = () => {
  const acctId = work.acct;
  work = null;
  go('banking', { id: acctId });
};

A.reconSave = () => {
  const d = keepDraft(work.acct, { ...work, ticks: [...work.ticks] }, work.stamp);
  work.stamp = d.stamp;
  save();
  toast('Saved for later. Reconcile again to go on where you left off.');
};

function finish(reason) {
  const acctId = work.acct;
  const draft = draftOf(acctId);
  // Another window may have saved this work, or finished a reconciliation of the account, since.
  if ((draft && work.stamp !== draft.stamp) || (lastRecon(acctId)?.id || '') !== work.since) {
    throw new Error('This account’s reconciliation was changed in another window. Open it again to go on from there.');
  }
  const rec = finishRecon(acctId, { ...work, ticks: [...work.ticks] }, reason, localStamp());
  work = null;
  save();
  go('reconReport', { id: rec.id });
  toast(`${aLabel(acctId)} reconciled through ${fmtDate(rec.end)}.`);
  if (isCard(acct(acctId)) && rec.ending > 0) offerCardPayment(acctId, rec);
}

A.reconFinish = () => {
  try { finish(''); } catch (e) { toast(e.message, true); }
};

A.reconAnyway = () => {
  const a = acct(work.acct);
  const f = workFigures(a);
  openModal(`<h2>Finish with a difference</h2><p>The records you ticked come to ${shown(a.id, f.cleared)}, and the statement says ` +
    `${shown(a.id, f.ending)}. Finishing anyway posts the difference of <b>${shown(a.id, f.difference)}</b> to ` +
    `<b>Reconciliation Discrepancies</b> on ${fmtDate(work.end)}, so the account agrees with the statement. You can undo it with ` +
    '“Undo last reconciliation”.</p><form id="rcAnyF"><div class="fld"><label for="rcReason">Reason</label>' +
    '<input id="rcReason" placeholder="What you know about the difference"></div><div class="err" id="rcAnyErr" role="alert"></div>' +
    '<div class="btns"><button type="button" class="btn" data-act="closeModal">Go back</button><button class="btn primary">Finish anyway</button></div></form>');
  $('rcAnyF').addEventListener('submit', (ev) => {
    ev.preventDefault();
    try {
      const reason = $('rcReason').value;
      if (!reason.trim()) throw new Error('Give the reason for finishing with a difference.');
      closeModal();
      finish(reason);
    } catch (e) {
      $('rcAnyErr').textContent = e.message;
    }
  });
};

// After a card's reconciliation: the payment to the card issuer, as a transfer from a bank account.
function offerCardPayment(acctId, rec) {
  openModal(`<h2>Pay the card?</h2><p>The statement says ${money(rec.ending)} is owed on ${esc(aLabel(acctId))}. ` +
    'Record the payment to the card issuer as a transfer from a bank account?</p>' +
    '<div class="btns"><button class="btn" data-act="closeModal">Not now</button>' +
    `<button class="btn primary" data-act="reconPayCard" data-id="${esc(acctId)}" data-amount="${rec.ending}">Record the payment…</button></div>`);
}

A.reconPayCard = (d) => {
  closeModal();
  A.quickJE({ k: 'transfer', to: d.id, amount: d.amount });
};

A.reconUndo = (d) => {
  const last = lastRecon(d.id);
  if (!last || !ask(`Undo the reconciliation through ${fmtDate(last.end)}? Its records are no longer reconciled` +
    `${last.entries?.length ? ', and the entries it posted (service charge, interest, difference) are removed' : ''}.`)) return;
  undoLastRecon(d.id);
  save();
  render();
  toast(`Reconciliation through ${fmtDate(last.end)} undone.`);
};

// A reconciled record is changed only after a warning that names its reconciliation; going on marks
// the change's event in the history with it, and the next reconciliation of the account shows the
// change first, with what the history says was done.
RECORD_WATCH.push({
  warn(keys) {
    return reconsOfKeys(keys).map(({ recon: r }) => `⚠ This is reconciled: it was cleared in the reconciliation of ` +
      `${aLabel(r.acct)} through ${fmtDate(r.end)}. Changing it makes that reconciliation disagree with the statement; ` +
      'the next reconciliation will show the change.').join('\n');
  },
  noted: (keys) => markNextEvent({ recon: reconsOfKeys(keys).flatMap(({ recon, keys: hit }) => hit.map((k) => [recon.id, k])) }),
});

// ---------- the report, as reconciled ----------

const reconById = (id) => db.recons.find((r) => r.id === id);

function reportRows(r, recs) {
  return recs.map((c) => {
    const row = rowOfKey(r.acct, c.key);
    return `<tr><td>${fmtDate(c.date)}</td><td>${esc(row ? rowPayee(row) : '(record removed since)')}</td>` +
      `<td class="num">${c.amount > 0 ? money(c.amount) : ''}</td><td class="num">${c.amount < 0 ? money(-c.amount) : ''}</td></tr>`;
  }).join('');
}

const sumOf = (recs, sign) => recs.reduce((t, c) => t + (Math.sign(c.amount) === sign ? Math.round(c.amount * 100) : 0), 0);

// The records of a report's list drawn whole (for print), or, on screen, the first of a long list
// with the table row offering more: `part(key, records)` gives { rows, more }.
const whole = (key, recs) => ({ rows: recs, more: '' });
const firstOnScreen = (key, recs) => bounded(`reconReport${key}`, recs, 4);

function reportHTML(r, part = whole) {
  const a = acct(r.acct);
  const cleared = part('Cleared', r.cleared);
  const open = part('Uncleared', r.uncleared || []);
  const uncleared = r.uncleared || [];
  const line = (label, v, cls = '') => `<tr class="${cls}"><td>${label}</td><td class="num">${v}</td></tr>`;
  return `<div class="rephd"><h2>${esc(db.company?.name)} — Reconciliation report</h2><div class="reptitle">${esc(aLabel(r.acct))} · ` +
    `statement ending ${fmtDate(r.end)} · reconciled ${esc(r.done.replace('T', ' '))}</div></div>` +
    '<table class="rep"><tbody>' + line('Beginning balance', money(r.begin)) +
    line('Cleared deposits and credits', cash(sumOf(r.cleared, 1)), 'ind') + line('Cleared payments and charges', cash(-sumOf(r.cleared, -1)), 'ind') +
    (r.adj ? line(`Adjustment (${esc(r.adj.reason)})`, money(r.adj.amount), 'ind') : '') +
    line(isCard(a) ? 'Statement balance owed' : 'Statement ending balance', money(r.ending), 'tot') +
    line('Uncleared deposits and credits as of the end date', cash(sumOf(uncleared, 1)), 'ind') +
    line('Uncleared payments and charges as of the end date', cash(-sumOf(uncleared, -1)), 'ind') +
    line('Register balance as of the end date', money(r.register ?? 0), 'grand') + '</tbody></table>' +
    `<h3>Cleared (${r.cleared.length})</h3><table><thead><tr><th>Date</th><th>Payee</th><th class="num">In</th><th class="num">Out</th></tr></thead>` +
    `<tbody>${reportRows(r, cleared.rows)}${cleared.more}</tbody></table>` +
    `<h3>Uncleared as of ${fmtDate(r.end)} (${uncleared.length})</h3><table><thead><tr><th>Date</th><th>Payee</th><th class="num">In</th><th class="num">Out</th></tr></thead>` +
    `<tbody>${reportRows(r, open.rows) || '<tr><td class="empty" colspan="4">None.</td></tr>'}${open.more}</tbody></table>`;
}

VIEWS.reconReport = () => {
  const r = reconById(vp?.id);
  if (!r) { setTimeout(() => go('banking')); return ''; }
  return '<div class="head"><div><h1>Reconciliation report</h1><p class="sub">As it was reconciled.</p></div><div class="row">' +
    `<button class="btn" data-act="go" data-v="banking" data-id="${esc(r.acct)}">Back to the register</button>` +
    `<button class="btn" data-act="reconCsv" data-id="${esc(r.id)}">Export CSV</button>` +
    `<button class="btn" data-act="reconPrint" data-id="${esc(r.id)}">Print or save as PDF</button></div></div>` +
    `<div class="card">${reportHTML(r, firstOnScreen)}</div>`;
};

A.reconPrint = (d) => printHTML(reportHTML(reconById(d.id)));

A.reconCsv = (d) => {
  const r = reconById(d.id);
  const rows = [['Account', aLabel(r.acct)], ['Statement end date', r.end], ['Beginning balance', r.begin], ['Ending balance', r.ending],
    ['Adjustment', r.adj ? r.adj.amount : 0, r.adj?.reason || ''], ['Register balance as of the end date', r.register ?? 0], [],
    ['State', 'Date', 'Payee', 'Amount']];
  for (const [state, recs] of [['Cleared', r.cleared], ['Uncleared', r.uncleared || []]]) {
    for (const c of recs) {
      const row = rowOfKey(r.acct, c.key);
      rows.push([state, c.date, row ? rowPayee(row) : '(record removed since)', c.amount]);
    }
  }
  download(`reconciliation-${r.acct}-${r.end}.csv`, toCsv(rows), 'text/csv');
};

/** The register's card of past reconciliations, with each report and the undo of the latest. */
export function reconCard(a) {
  const list = reconsOf(a.id).reverse();
  // Years of monthly reconciliations: the latest year shows, the rest behind "Show more".
  const { rows: shownList, more } = bounded('recons', list, 5, 12);
  const rows = shownList.map((r, i) => `<tr><td>${fmtDate(r.end)}</td><td class="num">${money(r.begin)}</td><td class="num">${money(r.ending)}</td>` +
    `<td>${r.adj ? `Adjusted ${money(r.adj.amount)}` : ''}</td><td class="num"><button class="btn sm" data-act="go" data-v="reconReport" data-id="${esc(r.id)}">Report</button>` +
    `${i === 0 ? ` <button class="btn sm danger" data-act="reconUndo" data-id="${esc(a.id)}">Undo last reconciliation</button>` : ''}</td></tr>`).join('');
  return '<div class="card"><h2>Reconciliations</h2>' + (list.length
    ? '<div class="wrap"><table><thead><tr><th>Statement ending</th><th class="num">Beginning</th><th class="num">Ending</th><th></th><th></th></tr></thead>' +
      `<tbody>${rows}${more}</tbody></table></div>` : '<p class="mut">None yet. Reconcile when your statement arrives.</p>') + '</div>';
}

recordKind('recons', { open: opens('recons', (id) => go('reconReport', { id })) });
