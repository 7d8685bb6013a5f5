// Starting the page once every feature has registered: listeners, the books, the host's state,
// the first view, then the liveness timers.
import './support.js';
import { listenErrors } from './errors.js';
import { load } from './load.js';
import { turnedAway } from './host-link.js';
import { startTimers } from './liveness.js';
import { go, homeView, render, startShell } from './shell.js';

export async function start() {
  listenErrors();
  startShell();
  // The kept first screen of a large book is drawn as soon as it is in, the whole books after.
  const shown = await load(() => go(homeView()));
  if (turnedAway) return;
  // A view asked for while the books opened is the one drawn now.
  if (shown) render();
  else go(homeView());
  startTimers();
}
