// Work put off until the browser has painted, so what the user did shows first.

/** Runs fn after the browser's next paint; straight away in a later task when nothing paints
 *  (a hidden page, or no browser at all), and at the latest after 100 ms. fn may be called twice
 *  (after the paint and at 100 ms) and must do nothing the second time. */
export function afterPaint(fn) {
  const raf = globalThis.requestAnimationFrame;
  if (!raf || globalThis.document?.hidden) { setTimeout(fn, 0); return; }
  raf(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = fn;
    ch.port2.postMessage(0);
  });
  setTimeout(fn, 100);
}
