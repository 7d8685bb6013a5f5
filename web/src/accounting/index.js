// Registers this folder's views and actions with the shell.
import './journal-views.js';
import './accounts-view.js';
import './gl-view.js';
import './reports-view.js';
import './history-view.js';
