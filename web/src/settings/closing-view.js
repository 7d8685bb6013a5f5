// The "Closing the books" card of the Settings & Backup view: the date through which the books are
// closed, the optional password that guards opening them again, and the state in words. A change
// that opens closed dates, or touches the password, asks for the current one first; a date in the
// future is allowed once the owner confirms it. DOM only at call time.
import { db, esc, longDate, today, tx } from '../core/books.js';
import { closedThrough } from '../core/closing.js';
import { onDateSet } from '../core/date-box.js';
import { save } from '../core/save.js';
import { ask, render, toast } from '../core/shell.js';
import { closingChange, closingState, hasPassword } from './closing-change.js';
import { askClosingPassword } from './closing-dialog.js';
import { makePassword } from './closing-password.js';

const futureWarning = (date) => `${longDate(date)} is in the future. Closing through it locks today's work too: ` +
  'nothing dated on or before it can be entered, changed or removed until you move the date back.';

/** Markup of the "Closing the books" card. */
export function closingCard() {
  const c = db.closing;
  const had = hasPassword(c);
  return '<form id="closingForm" class="card"><h2>Closing the books</h2>' +
    '<p class="mut">Nothing dated on or before the closing date can be entered, changed, voided or removed, ' +
    'so the figures you have reported stay as they are.</p>' +
    `<p id="closingState"><b>${esc(closingState(c))}</b></p><div class="grid">` +
    '<div class="fld"><label for="closeDate">Books closed through</label>' +
    `<input id="closeDate" type="date" value="${esc(closedThrough(db))}">` +
    '<div class="hint" id="closeDateHint"></div></div>' +
    `<div class="fld half"><label for="closePw">${had ? 'New password' : 'Password (optional)'}</label>` +
    '<input id="closePw" type="password" autocomplete="new-password"></div>' +
    '<div class="fld half"><label for="closePw2">Confirm the password</label>' +
    '<input id="closePw2" type="password" autocomplete="new-password"></div>' +
    (had ? '<div class="fld chk"><label><input type="checkbox" id="closeNoPw"> Remove the password</label></div>' : '') +
    `</div><p class="mut small">${had ? 'Leave the password empty to keep the one set. ' : ''}` +
    'With a password, moving the date earlier, clearing it or changing the password asks for it.</p>' +
    '<div class="err" id="closingErr" role="alert"></div>' +
    '<div class="btns"><button type="submit" class="btn primary">Save closing</button></div></form>';
}

// What the card asks for: { date, password: 'keep' | 'new' | 'remove', text }, or a user-facing
// Error for an incomplete date or passwords that do not agree.
function wanted(form) {
  const el = form.elements;
  if (el.closeDate.validity.badInput) throw new Error('Enter the whole date: month, day and year.');
  const text = el.closePw.value;
  if (text !== el.closePw2.value) throw new Error('The two passwords differ: type the same password in both.');
  const remove = !!el.closeNoPw?.checked;
  if (remove && text) throw new Error('Either remove the password or type a new one, not both.');
  return { date: el.closeDate.value, password: remove ? 'remove' : text ? 'new' : 'keep', text };
}

// The closing record the books keep after the change: the password's hash made anew, dropped or kept.
async function nextClosing(want) {
  const kept = db.closing || {};
  const pw = want.password === 'new' ? await makePassword(want.text)
    : want.password === 'remove' ? { salt: '', hash: '', iter: 0 }
      : { salt: kept.salt || '', hash: kept.hash || '', iter: kept.iter || 0 };
  return { date: want.date, ...pw };
}

// Saves what the card asks for, once confirmed and, where it needs it, the password given; a
// refusal is thrown as a user-facing Error.
async function saveClosing(form) {
  document.getElementById('closingErr').textContent = '';
  const want = wanted(form);
  const step = closingChange(db.closing, want, today());
  if (!step) {
    toast('Nothing to change.');
    return;
  }
  if (step.future && !ask(`${futureWarning(want.date)}\n\nClose the books through ${longDate(want.date)}?`)) return;
  // Replaced whole, never edited: the change and the history's words are one step.
  const apply = async () => {
    const next = await nextClosing(want);
    tx(() => { db.closing = next; }, { do: 'closed', act: step.act });
  };
  if (step.asks) {
    askClosingPassword({
      title: 'Closing password',
      intro: `<p class="sub">This change needs the closing password:</p><p><b>${esc(step.act)}</b></p>`,
      allow: 'Save closing',
      onRight: apply,
      done: step.act,
    });
    return;
  }
  await apply();
  save();
  render();
  toast(step.act);
}

/** Wires the card once the settings view is in place. */
export function wireClosing() {
  const form = document.getElementById('closingForm');
  const box = document.getElementById('closeDate');
  const hint = document.getElementById('closeDateHint');
  // Warned as soon as the date is set; Save asks again before it counts.
  const warn = (date) => { hint.textContent = date > today() && date !== closedThrough(db) ? futureWarning(date) : ''; };
  onDateSet(box, warn);
  let busy = false;
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    // Making a password's hash takes a moment; a second press meanwhile would save the change twice.
    if (busy) return;
    busy = true;
    saveClosing(form)
      .catch((e) => { document.getElementById('closingErr').textContent = e.message || String(e); })
      .finally(() => { busy = false; });
  });
}
