// Starting the page once every feature has registered: listeners, the books, the host's state,
// the first view, then the liveness timers.
import './support.js';
import { listenErrors, load, refreshSys, startTimers, turnedAway } from './host.js';
import { go, homeView, startShell } from './shell.js';

export async function start() {
  listenErrors();
  startShell();
  await load();
  if (turnedAway) return;
  await refreshSys();
  go(homeView());
  startTimers();
}
