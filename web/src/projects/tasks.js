// Tasks: the to-dos of projects, or stand-alone ones, each on a three-column board (to do, doing,
// done) with an optional due date, assignee, notes and a checklist of steps. The checklist is part
// of the task record, so every change to a task, a ticked step included, replaces the task. Pure
// over `db`, no DOM; the board and the task form live in task-views.js.
import { change, db, today, tx, uid, FIRST_SCREEN } from '../core/books.js';
import { byDue, proj } from './projects.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('tasks', { noun: 'Task', plural: 'Tasks', label: (r) => r.title });

// No first screen shows tasks: its kept copy leaves them out (first-screen.js).
FIRST_SCREEN.tasks = () => [];

/** Task statuses in board order, with their labels. */
export const TSTAT = { todo: 'To do', doing: 'Doing', done: 'Done' };

/** The task with that id, or nothing. */
export const task = (id) => (id ? db.tasks.find((t) => t.id === id) : undefined);

function taskById(id) {
  const t = task(id);
  if (!t) throw new Error('That task no longer exists.');
  return t;
}

/** Puts the task in column k: entering "done" stamps today, any other column empties the date. */
export function moveTask(id, k) {
  if (!(k in TSTAT)) throw new Error('There is no such column.');
  return change('tasks', taskById(id), { status: k, done: k === 'done' ? today() : '' });
}

/** A card dropped on column k moves only when k is another column; true when it moved. */
export function dropTask(id, k) {
  if (taskById(id).status === k) return false;
  moveTask(id, k);
  return true;
}

/** The project page's tick box: a task not done becomes done today, a done one goes back to do. */
export function tickTask(id) {
  return moveTask(id, taskById(id).status === 'done' ? 'todo' : 'done');
}

const text = (x) => String(x ?? '').trim();

/** Saves the task form: v = {title, projectId, status, due, who, notes}, steps = the working
 *  checklist ({t, done}; blank steps are dropped). Edits task `id`, or adds a new one when id is
 *  empty; gives the task. A task saved again as done keeps the day it was first marked done. */
export function saveTask(id, v, steps) {
  const vals = {
    title: text(v.title), projectId: v.projectId || '', status: v.status, due: v.due || '', who: text(v.who),
    notes: text(v.notes), checklist: (steps || []).map((s) => ({ t: text(s.t), done: !!s.done })).filter((s) => s.t),
  };
  if (!vals.title) throw new Error('Enter the task.');
  if (!(vals.status in TSTAT)) throw new Error('Choose a status.');
  if (vals.projectId && !proj(vals.projectId)) throw new Error('That project no longer exists.');
  if (id) {
    const t = taskById(id);
    const done = vals.status !== 'done' ? '' : t.status === 'done' && t.done ? t.done : today();
    return change('tasks', t, { ...vals, done });
  }
  const t = { id: uid(), created: Date.now(), ...vals, done: vals.status === 'done' ? today() : '' };
  db.tasks.push(t);
  return t;
}

/** Removes the task. Time logged against it stays, naming no task; a running timer on it
 *  carries on without the task. */
export function deleteTask(id) {
  tx(() => {
    taskById(id);
    db.tasks = db.tasks.filter((t) => t.id !== id);
    for (const te of db.time) if (te.taskId === id) change('time', te, { taskId: '' });
    if (db.timer?.taskId === id) db.timer = { ...db.timer, taskId: '' };
  });
}

/** The board's cards: for each status, the tasks of project `projectId` (every task when
 *  empty), earliest due date first, undated last. */
export function boardTasks(projectId) {
  const cols = Object.fromEntries(Object.keys(TSTAT).map((k) => [k, []]));
  for (const t of db.tasks) if (!projectId || t.projectId === projectId) (cols[t.status] || cols.todo).push(t);
  for (const k in cols) cols[k].sort(byDue);
  return cols;
}

/** Projects a task may be given or the board filtered by: those not done, in stored order, plus
 *  project `keep` (the task's own, or the current filter) even when it is done. */
export const openProjects = (keep) => db.projects.filter((p) => p.status !== 'Done' || (keep && p.id === keep));

/** Late when its due date has passed and it is not in the done column. */
export const taskLate = (t, on = today()) => !!t.due && t.due < on && t.status !== 'done';

/** [ticked, steps] of the task's checklist. */
export const stepsDone = (t) => [(t.checklist || []).filter((s) => s.done).length, (t.checklist || []).length];
