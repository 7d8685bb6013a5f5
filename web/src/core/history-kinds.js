// The kinds of record the history of changes names and opens: list key → { noun: 'Invoice',
// plural: 'Invoices', open(id) }, where open shows the record (its view or dialog) and gives false
// when it is no longer in the books. Each feature registers the lists whose screens it owns.
import { db } from './books.js';

export const RECORD_KINDS = {};

/** Registers the records of list db[list] as `noun` (`plural`), opened by show(id, record). */
export function recordKind(list, noun, plural, show) {
  RECORD_KINDS[list] = {
    noun,
    plural,
    open(id) {
      const rec = db[list]?.find((r) => r.id === id);
      if (rec) show(id, rec);
      return !!rec;
    },
  };
}
