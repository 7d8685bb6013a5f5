import { test, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { db, seed, setDb, upgrade } from '../src/core/books.js';
import { saveProject } from '../src/projects/projects.js';
import {
  boardTasks, deleteTask, dropTask, moveTask, openProjects, saveTask, stepsDone, taskLate, tickTask,
} from '../src/projects/tasks.js';
import { saveTime, startTimer } from '../src/projects/time.js';

const form = (v) => ({ title: 'Fit sink', projectId: '', status: 'todo', due: '', who: '', notes: '', ...v });
// Fixes the clock at a local time of that day.
function onDay(iso) {
  mock.timers.reset();
  mock.timers.enable({ apis: ['Date'], now: new Date(`${iso}T12:00:00`) });
}
let job;

beforeEach(() => {
  mock.timers.reset();
  setDb(upgrade(seed()));
  db.setup = true;
  job = saveProject('', { name: 'Kitchen', clientId: '', status: 'Active', start: '', due: '', rate: 50, budget: 0, notes: '' });
});

test('moving a card stamps the day it enters Done and empties it when it leaves', () => {
  onDay('2025-06-02');
  const t = saveTask('', form({ status: 'done' }), []);
  assert.equal(t.done, '2025-06-02');
  onDay('2025-06-05');
  assert.equal(moveTask(t.id, 'doing').done, '');
  assert.equal(moveTask(t.id, 'done').done, '2025-06-05');
  assert.deepEqual([tickTask(t.id).status, db.tasks[0].done], ['todo', '']);
  assert.deepEqual([tickTask(t.id).status, db.tasks[0].done], ['done', '2025-06-05']);
  assert.throws(() => moveTask(t.id, 'later'), { message: 'There is no such column.' });
});

test('the form keeps an earlier done date for a task saved again as done', () => {
  onDay('2025-06-02');
  const t = saveTask('', form(), []);
  assert.equal(t.done, '');
  assert.equal(saveTask(t.id, form({ status: 'done' }), []).done, '2025-06-02');
  onDay('2025-06-09');
  assert.equal(saveTask(t.id, form({ status: 'done', title: 'Fit sink and tap' }), []).done, '2025-06-02');
  assert.equal(saveTask(t.id, form({ status: 'doing' }), []).done, '');
});

test('the form trims, drops blank steps, refuses an empty title and keeps the rest', () => {
  const t = saveTask('', form({ title: ' Order tiles ', projectId: job.id, who: ' Ana ', notes: ' grey \n' }),
    [{ t: ' measure ', done: true }, { t: '   ', done: true }, { t: 'order', done: false }]);
  assert.deepEqual({ ...t, id: 0, created: 0 }, {
    id: 0, created: 0, title: 'Order tiles', projectId: job.id, status: 'todo', due: '', who: 'Ana', notes: 'grey',
    checklist: [{ t: 'measure', done: true }, { t: 'order', done: false }], done: '',
  });
  assert.deepEqual(stepsDone(t), [1, 2]);
  assert.deepEqual(stepsDone(saveTask('', form(), [{ t: '', done: false }])), [0, 0]);
  const before = JSON.stringify(db);
  assert.throws(() => saveTask(t.id, form({ title: '  ' }), []), { message: 'Enter the task.' });
  assert.throws(() => saveTask('', form({ projectId: 'gone' }), []), { message: 'That project no longer exists.' });
  assert.equal(JSON.stringify(db), before);
});

test('a card dropped on its own column changes nothing; on another it moves', () => {
  const t = saveTask('', form({ status: 'doing' }), []);
  assert.equal(dropTask(t.id, 'doing'), false);
  assert.equal(db.tasks[0], t, 'the same record stands: nothing changed');
  assert.equal(dropTask(t.id, 'todo'), true);
  assert.equal(db.tasks[0].status, 'todo');
});

test('deleting a task keeps its time, which then names no task, and a timer on it runs on', () => {
  const t = saveTask('', form({ projectId: job.id }), []);
  const keep = saveTask('', form({ title: 'Other', projectId: job.id }), []);
  saveTime('', { projectId: job.id, taskId: t.id, date: '2025-06-02', hours: '1', billable: true, rate: 0 });
  saveTime('', { projectId: job.id, taskId: keep.id, date: '2025-06-02', hours: '2', billable: true, rate: 0 });
  startTimer({ projectId: job.id, taskId: t.id, desc: '' });
  deleteTask(t.id);
  assert.deepEqual(db.tasks.map((x) => x.title), ['Other']);
  assert.deepEqual(db.time.map((te) => [te.hours, te.taskId]), [[1, ''], [2, keep.id]]);
  assert.deepEqual([db.timer.projectId, db.timer.taskId], [job.id, '']);
});

test('overdue once the due date has passed, never in the Done column', () => {
  onDay('2025-06-10');
  const cases = [
    ['2025-06-10', 'todo', false],
    ['2025-06-09', 'todo', true],
    ['2025-06-09', 'doing', true],
    ['2025-06-09', 'done', false],
    ['', 'todo', false],
  ];
  for (const [due, status, late] of cases) assert.equal(taskLate({ due, status }), late, `${due} ${status}`);
});

test('the board: columns by status, earliest due first, filtered by project; a done filter keeps its chip', () => {
  const add = (title, status, due, projectId = job.id) => saveTask('', form({ title, status, due, projectId }), []);
  add('undated', 'todo', '');
  add('later', 'todo', '2025-07-01');
  add('sooner', 'todo', '2025-06-01');
  add('alone', 'doing', '', '');
  add('shipped', 'done', '2025-05-01');
  const titles = (cols) => Object.fromEntries(Object.entries(cols).map(([k, l]) => [k, l.map((t) => t.title)]));
  assert.deepEqual(titles(boardTasks('')), { todo: ['sooner', 'later', 'undated'], doing: ['alone'], done: ['shipped'] });
  assert.deepEqual(titles(boardTasks(job.id)), { todo: ['sooner', 'later', 'undated'], doing: [], done: ['shipped'] });

  const old = saveProject('', { name: 'Old', clientId: '', status: 'Done', start: '', due: '', rate: 0, budget: 0, notes: '' });
  assert.deepEqual(openProjects('').map((p) => p.name), ['Kitchen']);
  assert.deepEqual(openProjects(old.id).map((p) => p.name), ['Kitchen', 'Old']);
});
