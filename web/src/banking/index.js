// Registers the banking views and actions with the shell.
import { FIRST_SCREEN } from '../core/books.js';
import './register-view.js';
import './import-view.js';
import './rules-view.js';
import './recon-view.js';

// No first screen shows statement lines: its kept copy leaves them out.
FIRST_SCREEN.bankLines = () => [];
