// The task board (three columns, cards moved by dragging or with the arrow buttons), its project
// chips, and the task form with its working checklist. The rules live in tasks.js.
import { db, esc, fmtDate, optList, today } from '../core/books.js';
import { save } from '../core/save.js';
import { icon } from '../core/icons.js';
import {
  A, VIEWS, ask, bounded, chip, closeModal, keepFocus, moreBtn, onDialogSubmit, openModal, render, setAfter, toast, vp,
} from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { pName, proj } from './projects.js';
import {
  TSTAT, boardTasks, deleteTask, dropTask, moveTask, openProjects, saveTask, stepsDone, task, taskLate, tickTask,
} from './tasks.js';

// The board's project filter: empty for every task, else a project id. Lives while the page does.
let tbProj = '';
// The open task form's checklist; the task itself changes only on Save.
let steps = [];

const $ = (id) => document.getElementById(id);
const COLS = Object.keys(TSTAT);

function card(t, on) {
  const i = COLS.indexOf(t.status);
  const [ticked, all] = stepsDone(t);
  const late = taskLate(t, on);
  // Each piece stays on one line; a narrow column wraps between them.
  const meta = [
    t.projectId ? `<span>${esc(pName(t.projectId))}</span>` : '',
    t.due ? `<span${late ? ' class="late"' : ''}>${late ? 'Overdue · ' : ''}${fmtDate(t.due)}</span>` : '',
    t.who ? `<span><span aria-hidden="true">${icon('person')}</span> ${esc(t.who)}</span>` : '',
    all ? `<span>☑ ${ticked}/${all}</span>` : '',
  ].filter(Boolean).join(' · ');
  const arrow = (to, sign, cls) => `<button class="btn sm ghost${cls}" data-act="taskMove" data-id="${esc(t.id)}" ` +
    `data-k="${to}" aria-label="Move to ${TSTAT[to]}">${sign}</button>`;
  return `<div class="tcard" draggable="true" data-id="${esc(t.id)}">` +
    `<a href="#" class="ttl" data-act="taskForm" data-id="${esc(t.id)}">${esc(t.title)}</a>` +
    (meta ? `<div class="small mut meta">${meta}</div>` : '') +
    (all ? `<div class="budget"><i style="width:${Math.round((ticked / all) * 100)}%"></i></div>` : '') +
    `<div class="arrows">${i > 0 ? arrow(COLS[i - 1], '◀', '') : ''}` +
    `${i < COLS.length - 1 ? arrow(COLS[i + 1], '▶', ' sp') : ''}</div></div>`;
}

function column(k, list, on) {
  const key = `board-${k}`;
  // A dozen cards fill a column on screen; every card drawn costs time when the board opens.
  const { rows, left } = bounded(key, list, 1, 12);
  const cards = list.length ? rows.map((t) => card(t, on)).join('') : '<p class="mut small">Nothing here</p>';
  const more = left ? `<div class="more">${moreBtn(key, left)}</div>` : '';
  return `<div class="col" data-k="${k}"><div class="col-h"><span>${TSTAT[k]}</span><span>${list.length}</span></div>` +
    `${cards}${more}</div>`;
}

VIEWS.tasks = () => {
  // "Open board" on a project page filters the board once; later draws keep the filter.
  if (vp.id !== undefined) {
    tbProj = vp.id;
    delete vp.id;
  }
  if (tbProj && !proj(tbProj)) tbProj = '';
  const on = today();
  const cols = boardTasks(tbProj);
  const pick = (k, label) => chip('tbProj', k, label, k === tbProj);
  const chips = pick('', 'All projects') + openProjects(tbProj).map((p) => pick(p.id, p.name)).join('');
  setAfter(wireBoard);
  return `<div class="head"><div><h1>Tasks</h1>
    <p class="sub">Drag cards between columns, or use the arrows. Click a task to open it.</p></div>
    <div class="row"><button class="btn primary" data-act="taskForm" data-p="${esc(tbProj)}">+ New task</button></div></div>
  <div class="chips" style="margin-bottom:14px">${chips}</div>
  ${db.projects.length ? '' : '<div class="card">Tip: create a project first, then add its tasks. Tasks can also stand alone.</div>'}
  <div class="board" id="board">${COLS.map((k) => column(k, cols[k], on)).join('')}</div>`;
};

// Drag and drop: the card carries its task id as plain text; while it is dragged it is faded and
// the column under the pointer is outlined. A drop on the card's own column changes nothing.
function wireBoard() {
  const board = $('board');
  const clear = () => board.querySelectorAll('.over').forEach((c) => c.classList.remove('over'));
  board.addEventListener('dragstart', (ev) => {
    const c = ev.target.closest?.('.tcard');
    if (!c) return;
    ev.dataTransfer.setData('text/plain', c.dataset.id);
    ev.dataTransfer.effectAllowed = 'move';
    c.classList.add('dragging');
  });
  board.addEventListener('dragend', (ev) => {
    ev.target.closest?.('.tcard')?.classList.remove('dragging');
    clear();
  });
  board.addEventListener('dragover', (ev) => {
    const col = ev.target.closest?.('.col');
    if (!col) return;
    ev.preventDefault();
    ev.dataTransfer.dropEffect = 'move';
    if (!col.classList.contains('over')) {
      clear();
      col.classList.add('over');
    }
  });
  board.addEventListener('dragleave', (ev) => {
    const col = ev.target.closest?.('.col');
    if (col && !col.contains(ev.relatedTarget)) col.classList.remove('over');
  });
  board.addEventListener('drop', (ev) => {
    const col = ev.target.closest?.('.col');
    if (!col) return;
    ev.preventDefault();
    clear();
    const id = ev.dataTransfer.getData('text/plain');
    if (!task(id) || !dropTask(id, col.dataset.k)) return;
    save();
    render();
  });
}

A.tbProj = (d) => {
  tbProj = d.k || '';
  render();
};

A.taskMove = (d) => {
  moveTask(d.id, d.k);
  save();
  render();
};

A.taskDone = (d) => {
  tickTask(d.id);
  save();
  render();
};

// The checklist rows of the open task form, drawn from `steps`.
function stepsUI() {
  const rows = steps.length ? steps.map((s, i) =>
    `<li class="${s.done ? 'done' : ''}"><input type="checkbox" data-i="${i}" aria-label="Done"${s.done ? ' checked' : ''}>` +
    `<input class="stept" data-i="${i}" value="${esc(s.t)}" placeholder="Step" aria-label="Step">` +
    `<button type="button" class="btn sm ghost" data-rm="${i}" aria-label="Remove step">✕</button></li>`).join('')
    : '<li class="mut">No steps yet.</li>';
  keepFocus(() => { $('steps').innerHTML = rows; });
}

// Ticks, typing and removals change the working checklist at once.
function wireSteps() {
  const list = $('steps');
  list.addEventListener('input', (ev) => {
    const i = ev.target.dataset.i;
    if (i === undefined) return;
    if (ev.target.type === 'checkbox') {
      steps[i].done = ev.target.checked;
      ev.target.closest('li').classList.toggle('done', ev.target.checked);
    } else steps[i].t = ev.target.value;
  });
  list.addEventListener('click', (ev) => {
    const rm = ev.target.closest('[data-rm]');
    if (!rm) return;
    steps.splice(Number(rm.dataset.rm), 1);
    stepsUI();
  });
  $('stepAdd').addEventListener('click', () => {
    steps.push({ t: '', done: false });
    stepsUI();
    list.querySelector('li:last-child .stept').focus();
  });
}

const fld = (label, input, half) => `<div class="fld${half ? ' half' : ''}"><label>${label}</label>${input}</div>`;

/** The task form for t, or for a new task of project `projectId` (may be empty) when t is nothing. */
export function taskForm(t, projectId = '') {
  const v = t || { title: '', projectId, status: 'todo', due: '', who: '', notes: '' };
  steps = t ? (t.checklist || []).map((s) => ({ ...s })) : [];
  const projects = [['', '(no project)'], ...openProjects(v.projectId).map((p) => [p.id, p.name])];
  const id = t ? esc(t.id) : '';
  openModal(`<h2>${t ? 'Edit task' : 'New task'}</h2><form id="taskF"><div class="grid">
    ${fld('Task', `<input name="title" required value="${esc(v.title)}">`)}
    ${fld('Project', `<select name="projectId">${optList(projects, v.projectId)}</select>`, true)}
    ${fld('Status', `<select name="status">${optList(Object.entries(TSTAT), v.status)}</select>`, true)}
    ${fld('Due date', `<input name="due" type="date" value="${esc(v.due)}">`, true)}
    ${fld('Assigned to', `<input name="who" value="${esc(v.who)}" placeholder="Name (optional)">`, true)}
    ${fld('Notes', `<textarea name="notes" rows="3">${esc(v.notes)}</textarea>`)}</div>
    <h3 style="margin-top:16px">Checklist</h3><ul class="check" id="steps"></ul>
    <button type="button" class="btn sm" id="stepAdd">+ Add step</button>
    <div class="err" id="taskErr" role="alert"></div><div class="btns">
      ${t ? `<button type="button" class="btn danger" data-act="taskDel" data-id="${id}">Delete</button>` +
        `<button type="button" class="btn" data-act="timeForm" data-p="${esc(t.projectId)}" data-t="${id}">+ Log time</button>` +
        '<span class="sp"></span>' : ''}
      <button type="button" class="btn" data-act="closeModal">Cancel</button>
      <button type="submit" class="btn primary">Save task</button></div></form>`, true);
  stepsUI();
  wireSteps();
  const form = $('taskF');
  const val = (k) => form.elements.namedItem(k).value;
  onDialogSubmit(form, 'taskErr', () => saveTask(t ? t.id : '', {
    title: val('title'), projectId: val('projectId'), status: val('status'), due: val('due'),
    who: val('who'), notes: val('notes'),
  }, steps), 'Task saved');
}

A.taskForm = (d) => {
  const t = d.id ? task(d.id) : null;
  if (d.id && !t) return;
  taskForm(t, d.p || '');
};

A.taskDel = (d) => {
  if (!task(d.id) || !ask('Delete this task? Time already logged against it is kept.')) return;
  deleteTask(d.id);
  closeModal();
  save();
  render();
  toast('Task deleted');
};

recordKind('tasks', { open: opens('tasks', (id) => A.taskForm({ id })) });
