// The dialogs that ask for the closing password: the one the settings card opens before a change
// that needs it, and the exception dialog the page shows when a change was refused because its
// records are dated in the closed period. The exception dialog sits over whatever dialog the
// refused change came from (an invoice form with everything typed), which Cancel gives back as it
// was. Importing this module offers the exception dialog (CLOSED_OFFER). DOM only at call time.
import { db, esc, longDate } from '../core/books.js';
import { CLOSED_OFFER } from '../core/closing.js';
import { save } from '../core/save.js';
import { A, closeModal, go, openOver, render, toast } from '../core/shell.js';
import { closingPassword } from './closing-password.js';

/** Opens a dialog (over any dialog open) titled `title`, with the markup `intro`, a field for the
 *  closing password and the buttons Cancel and `allow`. Once the password is right, `onRight()`
 *  runs (it may be async); a refusal, or an error it throws, shows in the dialog with the password
 *  kept. After it the dialogs close, the books are saved, the view is drawn again and `done`
 *  shows in a notice. */
export function askClosingPassword({ title, intro, allow, onRight, done }) {
  openOver(`<h2>${esc(title)}</h2>${intro}<form id="closePwForm">` +
    '<div class="fld"><label for="closePwAsk">Closing password</label>' +
    '<input id="closePwAsk" type="password" autocomplete="current-password"></div>' +
    '<div class="err" id="closePwErr" role="alert"></div><div class="btns">' +
    '<button type="button" class="btn" data-act="closeOver">Cancel</button>' +
    `<button type="submit" class="btn primary">${esc(allow)}</button></div></form>`);
  const form = document.getElementById('closePwForm');
  const line = document.getElementById('closePwErr');
  let busy = false;
  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    // Checking takes a moment; a second press meanwhile would count as a second try.
    if (busy) return;
    busy = true;
    line.textContent = '';
    try {
      await closingPassword.check(form.elements.closePwAsk.value, db.closing);
      // Cancelled while the password was being checked: the owner has taken the change back.
      if (!form.isConnected) return;
      await onRight();
    } catch (e) {
      line.textContent = e.message || String(e);
      return;
    } finally {
      busy = false;
    }
    closeModal();
    save();
    render();
    toast(done);
  });
}

// Shows the refusal `err` (a ClosedError) and lets the owner make the change all the same with the
// closing password: the change is then marked in the history as made in a closed period.
function offerException(err) {
  const title = `The books are closed through ${longDate(err.closing)}`;
  const said = `<p>${esc(err.message)}</p>`;
  if (!db.closing?.hash) {
    openOver(`<h2>${esc(title)}</h2>${said}<p>No closing password is set, so this change cannot be allowed here. ` +
      'To make it, move the closing date under <a href="#" data-act="closingSettings">Settings &amp; Backup</a> first.</p>' +
      '<div class="btns"><button type="button" class="btn primary" data-act="closeOver">Cancel</button></div>');
    return;
  }
  askClosingPassword({
    title,
    intro: `${said}<p class="sub">Type the closing password to allow this one change.</p>`,
    allow: 'Allow this change',
    onRight: () => err.redo(),
    done: 'Changed in a closed period: marked in the history.',
  });
}

CLOSED_OFFER.show = offerException;

// From the exception dialog to the closing date on the settings view; the refused change is dropped.
A.closingSettings = () => {
  closeModal();
  go('settings');
  const box = document.getElementById('closeDate');
  box?.scrollIntoView({ block: 'center' });
  box?.focus();
};
