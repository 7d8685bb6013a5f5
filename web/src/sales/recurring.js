// Recurring billing: schedules that turn a saved sale into an invoice every period. Invoices are
// generated only when the user asks. No DOM here; the screen lives in recurring-view.js.
import { addDays, addMonths, change, client, db, today } from '../core/books.js';
import { closedThrough } from '../core/closing.js';
import { createInvoice } from './invoices.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('recurring', { noun: 'Recurring schedule', plural: 'Recurring schedules', label: (r) => client(r.clientId)?.name || '' });

// One run never makes more than this many invoices for one schedule; a later run continues.
export const RUN_CAP = 60;

/** The date one period after d. Month steps clamp the day, and the clamped date is what a
 *  schedule keeps, so a chain started on the 31st settles on the shorter day. */
export function advance(d, f) {
  if (f === 'weekly') return addDays(d, 7);
  if (f === 'quarterly') return addMonths(d, 3);
  if (f === 'yearly') return addMonths(d, 12);
  return addMonths(d, 1);
}

/** Active and dated on or before the day. */
export const isDue = (s, on) => !!s.active && s.next <= on;

/** Number of schedules due on the day (today unless given). */
export const recurringDue = (on = today()) => db.recurring.filter((s) => isDue(s, on)).length;

/** Creates every due invoice, each dated at its own period date, at most RUN_CAP per schedule,
 *  and gives the number created. A period date inside the closed books gives an invoice dated on
 *  the first open day instead, listed in `moved` as { num, due } (the period date). Each invoice is
 *  all or nothing on its own: when the ledger refuses one, generation stops there with the ledger's
 *  error, the invoices made before it stay and the refused schedule keeps its `next`. */
export function runRecurring(on = today(), moved = []) {
  let count = 0;
  const through = closedThrough(db);
  for (let i = 0; i < db.recurring.length; i++) {
    let s = db.recurring[i];
    for (let made = 0; made < RUN_CAP && isDue(s, on); made++) {
      const closed = through && s.next <= through;
      const inv = createInvoice({
        clientId: s.clientId, date: closed ? addDays(through, 1) : s.next, terms: s.terms, lines: s.lines,
        taxRate: s.taxRate, notes: s.notes, kind: 'invoice',
      });
      if (closed) moved.push({ num: inv.num, due: s.next });
      s = change('recurring', s, { next: advance(s.next, s.freq) });
      count++;
    }
  }
  return count;
}
