// Page start-up: register every feature with the shell, then load the books and draw the page.
import './settings/index.js';
import './sales/index.js';
import './purchases/index.js';
import './accounting/index.js';
import './core/support.js';
import { listenErrors, load, refreshSys, startTimers } from './core/host.js';
import { go, homeView, startShell } from './core/shell.js';

async function start() {
  listenErrors();
  startShell();
  await load();
  await refreshSys();
  go(homeView());
  startTimers();
}

start();
