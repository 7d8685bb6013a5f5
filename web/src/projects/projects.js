// Projects: jobs done for a customer (or internal ones) that gather tasks and logged hours, with
// an optional hourly rate, due date and budget. Projects are never deleted; a finished one is set
// to "Done". Their figures are computed on every draw, never stored. Pure over `db`, no DOM; the
// screens live in project-views.js.
import { FIRST_SCREEN, change, client, cName, db, r2, today, uid } from '../core/books.js';
import { invTotals } from '../sales/invoices.js';
import { tAmt, unbilled } from './hours.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('projects', { noun: 'Project', plural: 'Projects', label: (r) => r.name });

// No first screen shows projects: its kept copy leaves them out (first-screen.js).
FIRST_SCREEN.projects = () => [];

/** Project statuses, in the order offered. */
export const PSTAT = ['Active', 'On hold', 'Done'];
/** The chips of the Projects view: a status, or every project. */
export const PJ_FILTERS = [...PSTAT, 'All'];

/** The project with that id, or nothing. */
export const proj = (id) => (id ? db.projects.find((p) => p.id === id) : undefined);
/** That project's name, or "(no project)". */
export const pName = (id) => proj(id)?.name ?? '(no project)';
/** Who the project is for: the customer's name, or "Internal". */
export const pFor = (p) => (p.clientId ? cName(p.clientId) : 'Internal');
/** A project as choices name it: its name, then " — " and the customer's name when it has one. */
export const pLabel = (p) => (p.clientId ? `${p.name} — ${cName(p.clientId)}` : p.name);

/** The project with that id; a user-facing error when it is gone. */
export function projById(id) {
  const p = proj(id);
  if (!p) throw new Error('That project no longer exists.');
  return p;
}

/** Order by due date, earliest first, records without a due date last (stored order otherwise). */
export const byDue = (a, b) => (!a.due - !b.due) || (a.due < b.due ? -1 : a.due > b.due ? 1 : 0);

/** Due before `on` (today) and not finished: shown in the bad colour. */
export const pLate = (p, on = today()) => !!p.due && p.due < on && p.status !== 'Done';

/** The figures of each given project, by id, from one pass over time, invoices and tasks:
 *  hours (all its time), unbilled and unbilledCount (billable time on no invoice), invoiced (the
 *  subtotals before tax of its invoices that are not void), used (invoiced + unbilled: what the
 *  budget is measured against) and tasks (its tasks in stored order). */
export function statsOf(projects) {
  const out = new Map();
  for (const p of projects) out.set(p.id, { hours: 0, unbilled: 0, unbilledCount: 0, invoiced: 0, used: 0, tasks: [] });
  for (const te of db.time) {
    const s = out.get(te.projectId);
    if (!s) continue;
    s.hours += Number(te.hours) || 0;
    if (unbilled(te)) {
      s.unbilled += tAmt(te);
      s.unbilledCount++;
    }
  }
  for (const inv of db.invoices) {
    const s = inv.projectId && !inv.void && out.get(inv.projectId);
    if (s) s.invoiced += invTotals(inv).sub;
  }
  for (const t of db.tasks) out.get(t.projectId)?.tasks.push(t);
  for (const s of out.values()) {
    s.hours = r2(s.hours);
    s.unbilled = r2(s.unbilled);
    s.invoiced = r2(s.invoiced);
    s.used = r2(s.invoiced + s.unbilled);
  }
  return out;
}

/** One project's figures (see statsOf). */
export const pStats = (p) => statsOf([p]).get(p.id);

/** The projects under a chip ("All" or a status), earliest due date first, undated last. */
export const projectList = (filter = 'Active') =>
  db.projects.filter((p) => filter === 'All' || p.status === filter).sort(byDue);

/** The customer's projects, in stored order. */
export const clientProjects = (clientId) => db.projects.filter((p) => p.clientId === clientId);

const text = (x) => String(x ?? '').trim();
const num = (x) => (Number.isFinite(Number(x)) ? Number(x) : 0);

/** Saves the project form's values onto project `id`, or as a new project when id is empty;
 *  gives the project. Refuses, in this order, an empty name, a due date before the start date
 *  and a negative rate or budget. Rates of time already logged never change. */
export function saveProject(id, v) {
  const vals = {
    name: text(v.name), clientId: v.clientId || '', status: v.status, start: v.start || '', due: v.due || '',
    rate: num(v.rate), budget: num(v.budget), notes: text(v.notes),
  };
  if (!vals.name) throw new Error('Enter a project name.');
  if (vals.start && vals.due && vals.due < vals.start) throw new Error('The due date is before the start date.');
  if (vals.rate < 0 || vals.budget < 0) throw new Error('Rate and budget cannot be negative.');
  if (!PSTAT.includes(vals.status)) throw new Error('Choose a status.');
  if (vals.clientId && !client(vals.clientId)) throw new Error('That customer no longer exists.');
  if (id) return change('projects', projById(id), vals);
  const p = { id: uid(), created: Date.now(), ...vals };
  db.projects.push(p);
  return p;
}
