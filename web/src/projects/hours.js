// Hours as people type and read them, an entry's amount, and the calendar week. Pure: nothing
// here reads the books.
import { addDays, pad, r2 } from '../core/books.js';

/** Typed text to hours: "" → 0; "1:30" → 1.5 (minutes past 59 carry over, "1:90" → 2.5); any
 *  other text → its leading decimal number ("2h" → 2), to two decimals; NaN when the text does
 *  not start with a number. */
export function parseHours(text) {
  const t = String(text ?? '').trim();
  if (!t) return 0;
  const hm = /^(\d+):(\d{1,2})$/.exec(t);
  if (hm) return r2(Number(hm[1]) + Number(hm[2]) / 60);
  // A decimal comma ("1,5") is read as the point it stands for, never dropped to make 1 or 15.
  const lead = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)/.exec(t);
  return lead ? r2(Number(lead[0].replace(',', '.'))) : NaN;
}

/** Hours shown in whole minutes as h:mm (1.5 → "1:30", 0.01 → "0:01"). */
export function fmtH(hours) {
  const min = Math.round((Number(hours) || 0) * 60);
  return `${Math.floor(min / 60)}:${pad(min % 60)}`;
}

/** What a time entry bills: hours × rate to the cent when billable (no rate counts as 0), else 0. */
export const tAmt = (te) => (te.billable ? r2(Number(te.hours) * (Number(te.rate) || 0)) : 0);

/** Billable and on no invoice yet. */
export const unbilled = (te) => !!te.billable && !te.invoiceId;

/** The Monday on or before the ISO date (weeks run Monday to Sunday). */
export function weekStart(iso) {
  const [y, m, d] = String(iso).split('-').map(Number);
  const dow = new Date(y, m - 1, d).getDay(); // 0 is Sunday
  return addDays(iso, -((dow + 6) % 7));
}

/** Time entries newest first: by date, then the most recently made first. */
export const newestEntryFirst = (a, b) =>
  (a.date < b.date ? 1 : a.date > b.date ? -1 : (b.created || 0) - (a.created || 0));
