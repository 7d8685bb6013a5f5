// The project screens' markup, drawn in Node: which view stands when a project is gone, the board
// filter handed over by "Open board", the list's empty texts and the time table's states.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, fmtDate, seed, setDb, today, upgrade } from '../src/core/books.js';
import { VIEWS, setView, view, vp } from '../src/core/shell.js';
import { saveClient } from '../src/sales/customers.js';
import '../src/projects/index.js';
import { saveProject } from '../src/projects/projects.js';
import { saveTask } from '../src/projects/tasks.js';
import { invoiceTime, saveTime } from '../src/projects/time.js';
import { timeTable } from '../src/projects/time-views.js';

const T = today();
const D = fmtDate(T);
const proj = (v) => saveProject('', { name: 'Kitchen', clientId: '', status: 'Active', start: '', due: '', rate: 40, budget: 0, notes: '', ...v });
const text = (html) => html.replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ').trim();

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
});

test('the page of a project that no longer exists draws the list, which becomes the current view', () => {
  setView('project', { id: 'gone' });
  const html = VIEWS.project();
  assert.equal(view, 'projects');
  assert.match(html, /<h1>Projects<\/h1>/);
  assert.match(html, /No projects yet\. Click <b>\+ New project<\/b> to add your first one\./);
  proj({ status: 'Done' });
  assert.match(VIEWS.projects(), /No projects here\./);
});

test('"Open board" filters the board once and later draws keep the filter; a Done filter keeps its chip', () => {
  const p = proj({ name: 'Porch' });
  proj({ name: 'Attic' });
  saveTask('', { title: 'Sand deck', projectId: p.id, status: 'todo' }, []);
  saveTask('', { title: 'Insulate', projectId: db.projects[1].id, status: 'todo' }, []);
  setView('tasks', { id: p.id });
  const first = VIEWS.tasks();
  assert.equal(vp.id, undefined);
  assert.match(first, /class="chip on" data-act="tbProj" data-k="[^"]+" aria-pressed="true">Porch</);
  assert.doesNotMatch(first, /Insulate/);
  saveProject(p.id, { ...p, status: 'Done' });
  const again = VIEWS.tasks();
  assert.match(again, /class="chip on" data-act="tbProj" data-k="[^"]+" aria-pressed="true">Porch</);
  assert.match(again, /Sand deck/);
  assert.doesNotMatch(again, /Tip: create a project first/);
  setDb(upgrade(seed()));
  assert.match(VIEWS.tasks(), /Tip: create a project first, then add its tasks\. Tasks can also stand alone\./);
});

test('the time table: not billable, invoiced (locked) and unbilled entries, and the total of them all', () => {
  const acme = saveClient('', { name: 'Acme Corp' }).id;
  const p = proj({ clientId: acme });
  const t = saveTask('', { title: 'Tiling', projectId: p.id, status: 'todo' }, []);
  const log = (v) => saveTime('', { projectId: p.id, taskId: '', date: T, desc: '', billable: true, rate: 0, ...v });
  log({ hours: '1:30', taskId: t.id, desc: 'walls & <floor>' });
  const { inv } = invoiceTime(p.id, { group: 'entry', date: T, terms: 0, tax: false });
  log({ hours: '2' });
  log({ hours: '0.25', billable: false });
  const rows = timeTable(db.time, 'test').split('</tr>').map(text);
  assert.deepEqual(rows.slice(1, 5), [
    `${D} Kitchen Tiling walls &amp; &lt;floor&gt; 1:30 $40.00 $60.00 Invoiced ${inv.num}`,
    `${D} Kitchen 2:00 $40.00 $80.00 Unbilled Edit Delete`,
    `${D} Kitchen 0:15 — — Not billable Edit Delete`,
    'Total 3:45 $140.00',
  ]);
  assert.match(timeTable([], 'test'), /No time recorded\./);
});

test('a long time table opens with twenty-five rows and a total of every entry', () => {
  const p = proj();
  for (let i = 0; i < 30; i++) saveTime('', { projectId: p.id, taskId: '', date: T, hours: '1', desc: `job ${i}`, billable: true, rate: 0 });
  const html = timeTable(db.time, 'long');
  assert.equal((html.match(/data-act="timeDel"/g) || []).length, 25);
  assert.match(text(html), /Show more 5 more not shown Total 30:00 \$1,200\.00$/);
});

test('a long board column opens with a dozen cards and offers the rest', () => {
  for (let i = 0; i < 25; i++) saveTask('', { title: `Step ${i}`, projectId: '', status: 'doing' }, []);
  setView('tasks', { id: '' });
  const html = VIEWS.tasks();
  assert.equal((html.match(/class="tcard"/g) || []).length, 12);
  assert.match(text(html), /Doing 25 Step 0 .* Step 11 ◀ ▶ Show more 13 more not shown Done 0/);
});
