// Date boxes whose date redraws their view (a report's period, the ledger's, the import's start
// date). The browser's date box makes a whole date of the first keys typed into it (a 3 typed into
// the month of 01/01/2026 gives 03/01/2026) and reports a change for each key; a redraw there would
// put a new box in its place and drop the rest of the owner's typing. So a typed date counts once
// the owner presses Enter or leaves the box, and a date chosen from the calendar counts at once.
// DOM only at call time.
import { toast } from './shell.js';

// Keys that edit a date box's text (printable keys besides these: digits, the separator).
const EDITS = new Set(['ArrowUp', 'ArrowDown', 'Backspace', 'Delete', 'PageUp', 'PageDown']);
const edits = (ev) => !ev.altKey && !ev.ctrlKey && !ev.metaKey && (ev.key.length === 1 || EDITS.has(ev.key));

/** Calls set(value) with the date of the date box `el` (yyyy-mm-dd, or '' when emptied) once the
 *  owner has set it: at once for a date chosen from the calendar; for a typed one on Enter or on
 *  leaving the box. A date left incomplete is not set: the box keeps it and a notice says so. */
export function onDateSet(el, set) {
  let typing = false;
  const give = () => {
    typing = false;
    if (el.validity.badInput) toast('Enter the whole date: month, day and year.', true);
    else set(el.value);
  };
  el.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && typing) give();
    else if (edits(ev)) typing = true;
  });
  el.addEventListener('change', () => { if (!typing) give(); });
  // Left for another control: given once the focus is there, so a redraw keeps it on that control.
  el.addEventListener('blur', () => setTimeout(() => { if (typing) give(); }));
}
