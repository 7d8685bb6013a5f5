// Customers (clients in the stored books) and the ongoing records kept for each: balances, the
// list search, saving from the dialogs and the rules for deleting. Pure over `db`, no DOM; the
// screens live in customer-views.js.
import { byName, change, client, db, r2, sortedBy, sum, uid } from '../core/books.js';
import { invTotals } from './invoices.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('clients', { noun: 'Customer', plural: 'Customers', label: (r) => r.name });

/** Statuses of a customer record, in the order offered; new records start "Active". */
export const SITE_STATUSES = ['Proposed', 'Active', 'On hold', 'Ended'];

const CLIENT_FIELDS = ['name', 'contact', 'phone', 'email', 'address', 'notes'];
const SITE_FIELDS = ['domain', 'status', 'platform', 'host', 'launch', 'domainRenew', 'notes'];
const pick = (v, keys) => Object.fromEntries(keys.map((k) => [k, v[k] ?? '']));

const liveInvoices = (id) => db.invoices.filter((i) => i.clientId === id && !i.void);

/** What the customer owes: the balance due over its invoices that are not void. */
export const clientBal = (id) => sum(liveInvoices(id), (i) => invTotals(i).due);

/** What every customer owes, by customer id, from one pass over the invoices (as `clientBal`). */
export function clientBals() {
  const raw = new Map();
  for (const i of db.invoices) {
    if (!i.void) raw.set(i.clientId, (raw.get(i.clientId) || 0) + invTotals(i).due);
  }
  return new Map([...raw].map(([id, v]) => [id, r2(v)]));
}

/** Everything billed to the customer on invoices that are not void. */
export const clientBilled = (id) => sum(liveInvoices(id), (i) => invTotals(i).total);

/** Customers whose name, contact and record names contain q (any case), by name. */
export function clientList(q = '') {
  const needle = q.toLowerCase();
  return sortedBy(db.clients, byName)
    .filter((c) => `${c.name ?? ''} ${c.contact ?? ''} ${(c.sites || []).map((s) => s.domain ?? '').join(' ')}`
      .toLowerCase().includes(needle));
}

/** Saves the customer dialog's values onto the customer `id`, or as a new customer when id is
 *  empty; gives the customer. A name of nothing but spaces is refused. */
export function saveClient(id, v) {
  if (!String(v.name ?? '').trim()) throw new Error("Enter the customer's name.");
  if (id) {
    const c = client(id);
    if (!c) throw new Error('That customer no longer exists.');
    return change('clients', c, pick(v, CLIENT_FIELDS));
  }
  const c = { id: uid(), ...pick(v, CLIENT_FIELDS), sites: [] };
  db.clients.push(c);
  return c;
}

/** Why the customer cannot be deleted, or empty text when it can. */
export function clientDelRefusal(id) {
  if (db.invoices.some((i) => i.clientId === id)) return 'This customer has invoices, so it cannot be deleted.';
  if ((db.projects || []).some((p) => p.clientId === id)) return 'This customer has projects, so it cannot be deleted.';
  return '';
}

/** Removes the customer with its records and its recurring schedules; others' schedules stay. */
export function deleteClient(id) {
  db.clients = db.clients.filter((c) => c.id !== id);
  db.recurring = db.recurring.filter((r) => r.clientId !== id);
}

/** Saves the record dialog's values onto record i of the customer, or appends a new record
 *  when i is absent. */
export function saveSite(id, i, v) {
  const c = client(id);
  if (!c) throw new Error('That customer no longer exists.');
  const sites = [...(c.sites || [])];
  if (i == null) sites.push(pick(v, SITE_FIELDS));
  else if (sites[i]) sites[i] = { ...sites[i], ...pick(v, SITE_FIELDS) };
  else throw new Error('That record no longer exists.');
  change('clients', c, { sites });
}

/** Removes record i of the customer. */
export function removeSite(id, i) {
  const c = client(id);
  if (c?.sites?.[i]) change('clients', c, { sites: c.sites.filter((_, j) => j !== Number(i)) });
}
