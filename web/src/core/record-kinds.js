// How the page names the records of each list when it speaks of them (the history of changes, a
// refusal in a closed period), and how it opens one. Features fill in their lists' entries; a list
// without one is named by its key.

/** List key → { noun, plural, label(record) → text naming the record, open(id) → false when the
 *  record no longer exists }. Fill it through `recordKind`. */
export const RECORD_KINDS = {};

/** Adds to what the page knows of the records of `list`. */
export function recordKind(list, kind) {
  RECORD_KINDS[list] = { ...RECORD_KINDS[list], ...kind };
}

/** "Invoice", or the list key for a list nobody named. */
export const nounOf = (list) => RECORD_KINDS[list]?.noun || list;

/** "Invoices", or the list key. */
export const pluralOf = (list) => RECORD_KINDS[list]?.plural || list;

/** The words naming one record ("INV-1042"), or '' when there are none. */
export function labelOf(list, rec) {
  if (!rec || typeof rec !== 'object') return '';
  const own = RECORD_KINDS[list]?.label;
  const text = own ? own(rec) : rec.num || rec.name || rec.title || rec.ref || rec.payee || '';
  return String(text ?? '');
}

/** "Invoice INV-1042", or just the noun when the record has no words of its own. */
export function recordWords(list, rec) {
  const label = labelOf(list, rec);
  return label ? `${nounOf(list)} ${label}` : nounOf(list);
}
