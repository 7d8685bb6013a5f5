// The page's error records: the last few kept for the support report, each sent whole to the
// host's log.
import { pad } from './util.js';
import { drain, io, jsonHeaders, serverMode } from './host-link.js';

/** The page's last 20 error messages, oldest first, each prefixed with the local time. */
export const ERRS = [];

const clock = (d) => `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

/** Records a page error (kept cut to 300 characters) and reports it whole to the host log. */
export function logErr(m) {
  const text = String(m);
  ERRS.push(`${clock(new Date())} ${text.slice(0, 300)}`);
  if (ERRS.length > 20) ERRS.shift();
  if (serverMode) {
    io.fetch('/api/log', { method: 'POST', headers: jsonHeaders(), body: JSON.stringify({ message: text }) })
      .then(drain, () => {});
  }
}

/** Sends uncaught errors and unhandled rejections to logErr. Call once, before loading. */
export function listenErrors() {
  window.addEventListener('error', (ev) => {
    logErr((ev.message || 'error') + (ev.filename ? ' @' + ev.lineno : ''));
  });
  window.addEventListener('unhandledrejection', (ev) => {
    logErr('promise: ' + (ev.reason?.message || ev.reason));
  });
}
