import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { addDays, db, seed, setDb, today, upgrade } from '../src/core/books.js';
import { saveClient } from '../src/sales/customers.js';
import { invoice, voidInvoice } from '../src/sales/invoices.js';
import {
  clientProjects, pLate, pName, pStats, projectList, saveProject, statsOf,
} from '../src/projects/projects.js';
import { pbar } from '../src/projects/project-views.js';
import { invoiceTime, saveTime } from '../src/projects/time.js';

const T = today();
const form = (v) => ({ name: 'Kitchen', clientId: '', status: 'Active', start: T, due: '', rate: 0, budget: 0, notes: '', ...v });
const snapshot = () => JSON.stringify(db);
let acme;

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
  acme = saveClient('', { name: 'Acme Corp' }).id;
});

test('the project form refuses in its order and changes nothing', () => {
  const cases = [
    [{ name: '  ', due: addDays(T, -1), rate: -1 }, 'Enter a project name.'],
    [{ due: addDays(T, -1), rate: -1 }, 'The due date is before the start date.'],
    [{ rate: -0.01 }, 'Rate and budget cannot be negative.'],
    [{ budget: -5 }, 'Rate and budget cannot be negative.'],
    [{ clientId: 'gone' }, 'That customer no longer exists.'],
  ];
  for (const [v, msg] of cases) {
    const before = snapshot();
    assert.throws(() => saveProject('', form(v)), { message: msg });
    assert.equal(snapshot(), before, msg);
  }
  // Either date alone is fine; so is a due date on the start date.
  assert.doesNotThrow(() => saveProject('', form({ start: '', due: addDays(T, -9) })));
  assert.doesNotThrow(() => saveProject('', form({ due: T })));
});

test('a new project gets an id and creation time, an edit replaces the eight values and leaves logged rates alone', () => {
  const p = saveProject('', form({ name: ' Kitchen ', clientId: acme, rate: 80, notes: ' tiles \n' }));
  assert.ok(p.id && p.created > 0);
  assert.deepEqual({ ...p, id: 0, created: 0 }, {
    id: 0, created: 0, name: 'Kitchen', clientId: acme, status: 'Active', start: T, due: '', rate: 80, budget: 0, notes: 'tiles',
  });
  saveTime('', { projectId: p.id, date: T, hours: '2', billable: true, rate: 0 });
  const edited = saveProject(p.id, form({ name: 'Kitchen refit', status: 'On hold', rate: 95, budget: 2000 }));
  assert.equal(db.projects.length, 1);
  assert.deepEqual([edited.id, edited.created, edited.name, edited.clientId, edited.rate], [p.id, p.created, 'Kitchen refit', '', 95]);
  assert.equal(db.time[0].rate, 80);
  assert.equal(pName(p.id), 'Kitchen refit');
  assert.equal(pName('nope'), '(no project)');
  assert.deepEqual(clientProjects(acme), []);
});

test('the list: by status or all, earliest due date first, undated last', () => {
  const mk = (name, status, due) => saveProject('', form({ name, status, start: '', due }));
  mk('undated', 'Active', '');
  mk('late', 'Active', '2025-03-01');
  mk('held', 'On hold', '2025-01-01');
  mk('soon', 'Active', '2025-02-01');
  mk('finished', 'Done', '');
  const names = (f) => projectList(f).map((p) => p.name);
  assert.deepEqual(names('Active'), ['soon', 'late', 'undated']);
  assert.deepEqual(names('On hold'), ['held']);
  assert.deepEqual(names('All'), ['held', 'soon', 'late', 'undated', 'finished']);
});

test('a due date is late once it has passed, unless the project is done', () => {
  const cases = [
    [addDays(T, -1), 'On hold', true],
    [addDays(T, -1), 'Done', false],
    [T, 'Active', false],
    ['', 'Active', false],
  ];
  for (const [due, status, late] of cases) assert.equal(pLate({ due, status }), late, `${due} ${status}`);
});

test('figures: hours of all time, unbilled billable time, invoiced subtotals before tax, voids left out', () => {
  db.company.taxRate = 10;
  const p = saveProject('', form({ clientId: acme, rate: 100, budget: 1000 }));
  const other = saveProject('', form({ name: 'Other', clientId: acme, rate: 40 }));
  const log = (hours, extra = {}) => saveTime('', { projectId: p.id, date: T, hours, billable: true, rate: 0, ...extra });
  log('6');
  const { inv } = invoiceTime(p.id, { group: 'project', date: T, terms: 0, tax: true });
  log('2:30');
  log('2.5');
  log('1', { billable: false });
  saveTime('', { projectId: other.id, date: T, hours: '3', billable: true, rate: 0 });

  const s = pStats(p);
  assert.deepEqual([s.hours, s.unbilled, s.unbilledCount, s.invoiced, s.used], [12, 500, 2, 600, 1100]);
  // A budget of 1,000 with 600 invoiced (660 with tax) and 500 unbilled: a full bar in the bad colour.
  const bar = pbar(s.used, p.budget);
  assert.match(bar, /title="\$1,100\.00 of \$1,000\.00"/);
  assert.match(bar, /<i class="over" style="width:100%">/);
  assert.match(bar, />110% of \$1,000\.00</);
  assert.equal(statsOf([p, other]).get(other.id).unbilled, 120);

  voidInvoice(invoice(inv.id));
  const after = pStats(p);
  assert.deepEqual([after.unbilled, after.unbilledCount, after.invoiced, after.used], [1100, 3, 0, 1100]);
});

test('the budget bar below, at and without a budget', () => {
  assert.match(pbar(250, 1000), /<i class="" style="width:25%">.*>25% of \$1,000\.00</);
  assert.match(pbar(1000, 1000), /<i class="" style="width:100%">.*>100% of/);
  assert.equal(pbar(500, 0), '<span class="mut">—</span>');
});
