// The project screens: the list with its status chips, one project's page (figures, budget bar,
// tasks with tick boxes, notes, time), the project form and the card of a customer's projects on
// the customer's page. The rules live in projects.js.
import { byName, cName, db, esc, fmtDate, money, sortedBy, today } from '../core/books.js';
import { A, CUSTOMER_CARDS, PROJECT_CARDS, VIEWS, bounded, chip, formModal, go, render, setView, toast, vp } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { fmtH, newestEntryFirst } from './hours.js';
import {
  PJ_FILTERS, PSTAT, clientProjects, pFor, pLate, pStats, proj, projectList, saveProject, statsOf,
} from './projects.js';
import { TSTAT } from './tasks.js';
import { timeTable } from './time-views.js';

let pjFilter = 'Active';

const br = (t) => esc(t).replace(/\r?\n/g, '<br>');
const some = (x) => Math.abs(x) > 0.004;

// A status badge: "Done" in the paid style, "On hold" in the part-paid style, "Active" plain.
const PSTYLE = { Done: 'Paid', 'On hold': 'Partial' };
const pBadge = (s) => `<span class="badge ${PSTYLE[s] || ''}">${esc(s)}</span>`;

/** The budget bar: filled to the share of the budget used (capped at 100 %), in the bad colour
 *  past it, with the uncapped percentage beneath; a muted dash without a budget. */
export function pbar(used, budget) {
  if (!(budget > 0)) return '<span class="mut">—</span>';
  const pct = Math.round((used / budget) * 100);
  const over = used > budget;
  return `<div class="budget" title="${money(used)} of ${money(budget)}">` +
    `<i class="${over ? 'over' : ''}" style="width:${Math.max(0, Math.min(100, pct))}%"></i></div>` +
    `<div class="small mut">${pct}% of ${money(budget)}</div>`;
}

const openLink = (p, inner) => `<a href="#" data-act="go" data-v="project" data-id="${esc(p.id)}">${inner}</a>`;

function projRow(p, s, on) {
  const done = s.tasks.filter((t) => t.status === 'done').length;
  return `<tr><td>${openLink(p, `<b>${esc(p.name)}</b>`)}<div class="small mut">${esc(pFor(p))}</div></td>` +
    `<td>${pBadge(p.status)}</td>` +
    `<td${pLate(p, on) ? ' class="neg">Overdue · ' : '>'}${p.due ? fmtDate(p.due) : '—'}</td>` +
    `<td>${s.tasks.length ? `${done} of ${s.tasks.length}` : '—'}</td>` +
    `<td class="num">${fmtH(s.hours)}</td><td class="num">${some(s.unbilled) ? money(s.unbilled) : '—'}</td>` +
    `<td class="pbar">${pbar(s.used, p.budget)}</td>` +
    `<td class="num"><button class="btn sm" data-act="go" data-v="project" data-id="${esc(p.id)}">Open</button></td></tr>`;
}

VIEWS.projects = () => {
  const list = projectList(pjFilter);
  const { rows, more } = bounded('projects', list, 8);
  const stats = statsOf(rows);
  const on = today();
  const chips = PJ_FILTERS.map((f) => chip('pjFilter', f, f, f === pjFilter)).join('');
  const empty = db.projects.length ? 'No projects here.'
    : 'No projects yet. Click <b>+ New project</b> to add your first one.';
  return `<div class="head"><div><h1>Projects</h1>
    <p class="sub">Jobs you do for customers: track tasks and hours, then bill the time.</p></div>
    <div class="row"><button class="btn primary" data-act="projForm">+ New project</button></div></div>
  <div class="card"><div class="chips" style="margin-bottom:12px">${chips}</div>
    <div class="wrap"><table><thead><tr><th>Project</th><th>Status</th><th>Due</th><th>Tasks done</th>
      <th class="num">Hours</th><th class="num">Not yet billed</th><th>Budget used</th><th></th></tr></thead>
      <tbody>${list.length ? rows.map((p) => projRow(p, stats.get(p.id), on)).join('') + more
        : `<tr><td class="empty" colspan="8">${empty}</td></tr>`}</tbody></table></div></div>`;
};

function taskGroups(tasks) {
  if (!tasks.length) return '<p class="mut">No tasks yet.</p>';
  return Object.entries(TSTAT).map(([k, label]) => {
    const list = tasks.filter((t) => t.status === k);
    if (!list.length) return '';
    return `<div class="tgrp"><div class="small mut">${label}</div>${list.map((t) =>
      `<label class="tline"><input type="checkbox" data-act="taskDone" data-id="${esc(t.id)}"${t.status === 'done' ? ' checked' : ''}>` +
      `<span>${esc(t.title)}</span><span class="sp small mut">${fmtDate(t.due)}</span></label>`).join('')}</div>`;
  }).join('');
}

const kpi = (label, val, extra = '') => `<div class="kpi"><div class="lbl">${label}</div><div class="val">${val}</div>${extra}</div>`;

VIEWS.project = () => {
  const p = proj(vp.id);
  if (!p) {
    setView('projects');
    return VIEWS.projects();
  }
  const s = pStats(p);
  const id = esc(p.id);
  const line = [p.clientId ? cName(p.clientId) : 'Internal project', p.status].join(' · ') +
    (p.due ? ` · due ${fmtDate(p.due)}` : '') + (Number(p.rate) ? ` · ${money(p.rate)}/hr` : '');
  const entries = db.time.filter((te) => te.projectId === p.id).sort(newestEntryFirst);
  return `<p><a href="#" class="mut" data-act="go" data-v="projects">Projects</a><span class="mut"> ›</span></p>
  <div class="head"><div><h1>${esc(p.name)}</h1><p class="sub">${esc(line)}</p></div>
    <div class="row"><button class="btn" data-act="projForm" data-id="${id}">Edit</button>
      <button class="btn" data-act="taskForm" data-p="${id}">+ Task</button>
      <button class="btn" data-act="timeForm" data-p="${id}">+ Time</button>
      <button class="btn primary" data-act="invTime" data-id="${id}"${s.unbilledCount ? '' : ' disabled'}>Invoice unbilled time` +
      `${s.unbilledCount ? ` (${money(s.unbilled)})` : ''}</button></div></div>
  <div class="kpis">${kpi('Hours logged', fmtH(s.hours))}${kpi('Not yet billed', money(s.unbilled))}` +
    `${kpi('Invoiced from time (before tax)', money(s.invoiced))}` +
    `${kpi('Budget', p.budget > 0 ? money(p.budget) : '—', p.budget > 0 ? pbar(s.used, p.budget) : '')}</div>
  <div class="two"><div class="card"><div class="row" style="justify-content:space-between;margin-bottom:8px"><h2>Tasks</h2>
      <button class="btn sm" data-act="go" data-v="tasks" data-id="${id}">Open board</button></div>${taskGroups(s.tasks)}</div>
    <div class="card"><h2>Notes</h2>${p.notes ? `<p>${br(p.notes)}</p>` : '<p class="mut">No notes.</p>'}</div></div>
  ${PROJECT_CARDS.map((card) => card(p)).join('')}
  <div class="card"><h2>Time entries</h2>${timeTable(entries, 'ptime')}</div>`;
};

A.pjFilter = (d) => {
  pjFilter = d.k;
  render();
};

/** The project form for p, or for a new project when p is nothing; a new project's page opens
 *  once it is saved. */
export function projForm(p) {
  const customers = sortedBy(db.clients, byName).map((c) => [c.id, cName(c.id)]);
  formModal(p ? 'Edit project' : 'New project', [
    { k: 'name', label: 'Project name', req: true },
    { k: 'clientId', label: 'Customer', type: 'select', half: true, options: [['', 'Internal (no customer)'], ...customers] },
    { k: 'status', label: 'Status', type: 'select', half: true, options: PSTAT.map((x) => [x, x]) },
    { k: 'start', label: 'Start date', type: 'date', half: true },
    { k: 'due', label: 'Due date', type: 'date', half: true },
    { k: 'rate', label: 'Hourly rate', type: 'number', half: true, hint: 'Used for new time entries' },
    { k: 'budget', label: 'Budget', type: 'number', half: true, hint: 'Optional: total you expect to bill' },
    { k: 'notes', label: 'Notes', type: 'textarea' },
  ], p || { name: '', clientId: '', status: 'Active', start: today(), due: '', rate: 0, budget: 0, notes: '' }, (v) => {
    const saved = saveProject(p ? p.id : '', v);
    if (!p) go('project', { id: saved.id });
    toast('Project saved');
  });
}

A.projForm = (d) => {
  const p = d.id ? proj(d.id) : null;
  if (d.id && !p) return;
  projForm(p);
};

// The customer's projects, which also keep it from being deleted; nothing when it has none.
CUSTOMER_CARDS.push((c) => {
  const list = clientProjects(c.id);
  if (!list.length) return '';
  return `<div class="card"><h2>Projects</h2><div class="wrap"><table><thead><tr><th>Project</th><th>Status</th><th>Due</th>
    </tr></thead><tbody>${list.map((p) => `<tr><td><a href="#" data-act="go" data-v="project" data-id="${esc(p.id)}">` +
      `${esc(p.name)}</a></td><td>${pBadge(p.status)}</td><td>${p.due ? fmtDate(p.due) : '—'}</td></tr>`).join('')}</tbody></table></div></div>`;
});

recordKind('projects', { open: opens('projects', (id) => go('project', { id })) });
