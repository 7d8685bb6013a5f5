// Opening a record the page speaks of (a record the history of changes names): the `open` of a
// list's entry in RECORD_KINDS (record-kinds.js), which the feature owning the list's screen gives.
import { db } from './books.js';

/** An `open` for the records of `list`: finds the record in the books and shows it through
 *  show(id, record), or gives false when it is no longer there. */
export const opens = (list, show) => (id) => {
  const rec = db[list]?.find((r) => r.id === id);
  if (rec) show(id, rec);
  return !!rec;
};
