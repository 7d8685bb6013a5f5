// Registers this folder's views and actions with the shell.
import './setup-view.js';
import './guide-view.js';
import './settings-view.js';
