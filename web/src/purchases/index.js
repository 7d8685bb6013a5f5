// Registers this folder's views and actions with the shell.
import './item-views.js';
import './expense-views.js';
import './bill-views.js';
