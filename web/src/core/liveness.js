// Under the host the page tells it that it is still open: a ping every minute, the host's state
// refreshed every five, and a goodbye as the page closes.
import { drain, hostHeaders, io, refreshSys, serverMode, sessionKey } from './host-link.js';
import { leavePage, returnToPage } from './save.js';
import { stat } from './save-status.js';

/** Starts the ping, the state refresh and the goodbye on leaving; nothing without a host. */
export function startTimers() {
  if (!serverMode) return;
  setInterval(() => { io.fetch('/api/ping', { headers: hostHeaders() }).then(drain, () => {}); }, 60000);
  setInterval(() => { refreshSys().then(() => stat()); }, 300000);
  window.addEventListener('pagehide', () => {
    leavePage();
    // A beacon cannot carry headers: its body is the key (never the address, which ends up in logs).
    try { navigator.sendBeacon('/api/bye', sessionKey()); } catch { /* nothing to do while leaving */ }
  });
  // A page kept by the browser's back-forward cache comes back to life.
  window.addEventListener('pageshow', returnToPage);
}
