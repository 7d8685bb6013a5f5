// The review grid's dialogs for one line: making it a transfer with another of the owner's
// accounts, and splitting it between accounts by percentages.
import { aLabel, esc, money, optList } from '../core/books.js';
import { A, closeModal, openModal, render, toast } from '../core/shell.js';
import { registerAccounts } from './register.js';
import { bi, catChoices, rowOf } from './import-view.js';

const $ = (id) => document.getElementById(id);

A.bankTransfer = (d) => {
  const r = rowOf(d.row);
  const own = bi.parts[Number(d.row.split(':')[0])].acct;
  const choices = registerAccounts().filter((a) => a.id !== own).map((a) => [a.id, `${a.num} · ${a.name}`]);
  if (!choices.length) { toast('Add a second bank, cash or card account first.', true); return; }
  openModal(`<h2>Make a transfer</h2><p>${esc(r.line.payee)} · ${money(Math.abs(r.line.amount))} ` +
    `${r.line.amount > 0 ? 'into' : 'out of'} ${esc(aLabel(own))}</p><form id="trF"><div class="fld"><label for="trA">` +
    `${r.line.amount > 0 ? 'From' : 'To'}</label><select id="trA">${optList(choices, choices[0][0])}</select></div>` +
    '<div class="btns"><button type="button" class="btn" data-act="closeModal">Cancel</button><button class="btn primary">Make transfer</button></div></form>');
  $('trF').addEventListener('submit', (ev) => {
    ev.preventDefault();
    Object.assign(r, { status: 'transfer', take: true, own: true, plan: { kind: 'transfer', acct: $('trA').value, pair: null },
      reason: `You made it a transfer with ${aLabel($('trA').value)}`, alternatives: [] });
    closeModal();
    render();
  });
};

A.bankSplit = (d) => {
  const r = rowOf(d.row);
  const own = bi.parts[Number(d.row.split(':')[0])].acct;
  const first = r.plan?.kind === 'post' ? r.plan.acct : '';
  const rows = [0, 1, 2, 3].map((k) => `<div class="row"><select data-sa="${k}" aria-label="Account ${k + 1}">` +
    `${optList([['', '—'], ...catChoices(own)], k === 0 ? first : '')}</select>` +
    `<input type="number" step="any" data-sp="${k}" aria-label="Percent ${k + 1}" value="${k === 0 ? 100 : ''}" style="width:6em"> %</div>`).join('');
  openModal(`<h2>Split ${money(Math.abs(r.line.amount))} · ${esc(r.line.payee)}</h2><form id="spF">${rows}` +
    '<div class="err" id="spErr" role="alert"></div><div class="btns"><button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button class="btn primary">Split</button></div></form>');
  $('spF').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const split = [0, 1, 2, 3].map((k) => ({ acct: document.querySelector(`[data-sa="${k}"]`).value, pct: Number(document.querySelector(`[data-sp="${k}"]`).value) || 0 }))
      .filter((s) => s.acct && s.pct);
    const total = split.reduce((t, s) => t + s.pct, 0);
    if (!split.length || Math.abs(total - 100) > 0.001) { $('spErr').textContent = `The parts come to ${total}%: they must come to 100%.`; return; }
    Object.assign(r, { status: r.status === 'new' ? 'suggested' : r.status, take: true, alternatives: [], own: true,
      plan: { kind: 'post', payee: r.line.payee, acct: split[0].acct, split, memo: '' }, reason: `You split it ${split.map((s) => `${s.pct}%`).join(' / ')}` });
    closeModal();
    render();
  });
};
