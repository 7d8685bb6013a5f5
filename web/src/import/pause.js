// Long reading loops give the page a turn now and then, so the window never stands still for more
// than a moment while a large file is read.

/** A loop's pauses: `due()` once 40 ms of work have passed since the last pause, `now()` lets the
 *  page paint and handle input before the loop goes on. */
export function pauser() {
  let last = performance.now();
  return {
    due: () => performance.now() - last > 40,
    now: () => new Promise((resolve) => setTimeout(() => { last = performance.now(); resolve(); }, 0)),
  };
}
