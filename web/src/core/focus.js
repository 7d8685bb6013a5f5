// Where the keyboard focus goes when markup is replaced: views and dialogs are redrawn from their
// markup, so the focused element is found again by what it does (its id, its action and
// parameters), and a dialog keeps Tab inside itself. Also ties form captions to their controls.
// DOM only at call time.

/** The open dialog (the #modal layer's dialog), or null. */
export const openDialog = () => document.querySelector('#modal:not(.hidden) > .dialog');

/** A selector that finds the element's equivalent after a redraw: its id, else its tag with its
 *  data attributes (the action and its parameters) or its form name. Empty when it has none. */
export function focusKey(el) {
  if (!el || el === document.body) return '';
  if (el.id) return `#${CSS.escape(el.id)}`;
  const data = Object.entries(el.dataset || {})
    .map(([k, v]) => `[data-${k.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}="${CSS.escape(v)}"]`).join('');
  if (data) return el.tagName.toLowerCase() + data;
  return el.name ? `${el.tagName.toLowerCase()}[name="${CSS.escape(el.name)}"]` : '';
}

/** Focuses the element `key` finds (focusKey): in the open dialog while there is one, else in the
 *  application frame. When there is none, the dialog itself, or the current view's main heading. */
export function focusBack(key) {
  const dialog = openDialog();
  const el = key ? (dialog || document.getElementById('app')).querySelector(key) : null;
  if (el && el.getClientRects().length) { el.focus(); return; }
  if (dialog) { dialog.focus(); return; }
  const h = document.querySelector('#main h1');
  if (!h) return;
  h.tabIndex = -1;
  h.focus();
}

/** Runs redraw, which replaces markup, and keeps the focus on the equivalent element of the new
 *  markup, so a keyboard user keeps their place: when that element is gone, the focus goes to the
 *  open dialog, else to the view's heading. */
export function keepFocus(redraw) {
  const active = document.activeElement;
  const key = active && active !== document.body ? focusKey(active) : null;
  redraw();
  const now = document.activeElement;
  if (key !== null && (!now || now === document.body || !now.isConnected)) focusBack(key);
}

const TABBABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** For a Tab keydown in `dialog`: moves the focus round from its last control to its first (and
 *  back with Shift), and into it when the focus is outside. */
export function keepTabIn(dialog, ev) {
  const list = [...dialog.querySelectorAll(TABBABLE)].filter((el) => el.getClientRects().length);
  const at = document.activeElement;
  let to = null;
  if (!list.length) to = dialog;
  else if (!dialog.contains(at)) to = ev.shiftKey ? list.at(-1) : list[0];
  else if (ev.shiftKey && (at === list[0] || at === dialog)) to = list.at(-1);
  else if (!ev.shiftKey && at === list.at(-1)) to = list[0];
  if (!to) return;
  ev.preventDefault();
  to.focus();
}

let fieldSeq = 0;
/** Ties each form field's caption to its control: fields are written as a caption followed by a
 *  control inside .fld, and a caption without `for` is given one (and the control an id). */
export function labelFields(root) {
  for (const label of root.querySelectorAll('.fld > label:not([for])')) {
    if (label.querySelector('input, select, textarea')) continue;
    const ctl = label.parentElement.querySelector('input:not([type=hidden]), select, textarea');
    if (!ctl) continue;
    if (!ctl.id) ctl.id = `fld${++fieldSeq}`;
    label.htmlFor = ctl.id;
  }
}
