// Registers this folder's views and actions with the shell.
import './pos.js';
import './pos-return.js';
import './recurring-view.js';
import './invoice-views.js';
import './estimate-views.js';
import './customer-views.js';
import './statement-views.js';
import './credit-views.js';
