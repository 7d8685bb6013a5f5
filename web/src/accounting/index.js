// Registers this folder's views and actions with the shell.
import './journal-views.js';
