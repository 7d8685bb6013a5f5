// The Expenses view and its dialog (also opened from the dashboard's "+ Expense").
import { db, esc, money, fmtDate, today, aLabel, payFromOpts } from '../core/books.js';
import { VIEWS, A, bounded, formModal, askChange, none, render } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { save } from '../core/save.js';
import { saveExpense, deleteExpense, spentIn, expensesByDate, categoryOpts } from './expenses.js';

const byId = (id) => db.expenses.find((e) => e.id === id);

const row = (e) => `<tr><td>${fmtDate(e.date)}</td><td>${esc(e.payee)}</td><td>${esc(aLabel(e.acct))}</td>` +
  `<td>${esc(aLabel(e.paidFrom))}</td><td>${esc(e.memo)}</td><td class="num">${money(e.amount)}</td>` +
  `<td class="num"><button class="btn sm" data-act="expenseForm" data-id="${esc(e.id)}">Edit</button> ` +
  `<button class="btn sm danger" data-act="expenseDel" data-id="${esc(e.id)}" title="Delete">✕</button></td></tr>`;

VIEWS.expenses = () => {
  const list = expensesByDate();
  const { rows, more } = bounded('expenses', list, 7);
  return `<div class="head"><div><h1>Expenses</h1><p class="sub">Money going out. Spent in ${today().slice(0, 4)}: ` +
    `<b>${money(spentIn())}</b></p></div>` +
    '<div class="row"><button class="btn primary" data-act="expenseForm">+ New expense</button></div></div>' +
    '<div class="card"><div class="wrap"><table><thead><tr><th>Date</th><th>Paid to</th><th>Category</th>' +
    '<th>Paid from</th><th>Memo</th><th class="num">Amount</th><th></th></tr></thead><tbody>' +
    (list.length ? rows.map(row).join('') + more : none(7, 'No expenses recorded yet.')) +
    '</tbody></table></div></div>';
};

/** Opens the expense form: data `id` edits that expense, without it a new one. */
A.expenseForm = (d = {}) => {
  const e = d.id ? byId(d.id) : null;
  if (d.id && !e) throw new Error('That expense no longer exists.');
  const vals = e || { date: today(), amount: '', payee: '', acct: '6100', paidFrom: db.sys.cash, memo: '' };
  formModal(e ? 'Edit expense' : 'New expense', [
    { k: 'date', label: 'Date', type: 'date', req: true, half: true },
    { k: 'amount', label: 'Amount', type: 'number', req: true, half: true },
    { k: 'payee', label: 'Paid to', req: true },
    { k: 'acct', label: 'Category', type: 'select', options: categoryOpts(), half: true },
    { k: 'paidFrom', label: 'Paid from', type: 'select', options: payFromOpts(), half: true },
    { k: 'memo', label: 'Memo' },
  ], vals, (v) => {
    if (e && !askChange('', [`exp:${e.id}`])) throw new Error('Nothing was changed.');
    // Looked up again: a refused save rolls the books back to fresh copies of the records.
    saveExpense(e && byId(e.id), v);
  });
};

A.expenseDel = (d) => {
  const e = byId(d.id);
  if (!e || !askChange('Delete this expense?', [`exp:${e.id}`])) return;
  deleteExpense(e);
  save();
  render();
};

recordKind('expenses', { open: opens('expenses', (id) => A.expenseForm({ id })) });
