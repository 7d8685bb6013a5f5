// Page start-up: register every feature with the shell, then load the books and draw the page.
import './settings/index.js';
import './sales/index.js';
import './purchases/index.js';
import './projects/index.js';
import './accounting/index.js';
import './import/index.js';
import './banking/index.js';
import './dashboard/index.js';
import { start } from './core/start.js';

start();
