// Registers the banking views and actions with the shell.
import { FIRST_SCREEN, SEALED, db } from '../core/books.js';
import { buildSoon } from './register.js';
import './register-view.js';
import './import-view.js';
import './line-dialogs.js';
import './rules-view.js';
import './recon-view.js';

// No first screen shows statement lines: its kept copy leaves them out.
FIRST_SCREEN.bankLines = () => [];

// Once a journal is in the books (its entries are sealed in the background as it arrives), the
// registers' rows are built behind it, so Banking opens at once on a large book.
let warmFor = null;
SEALED.journal = () => {
  if (warmFor === db.journal) return;
  warmFor = db.journal;
  buildSoon();
};
