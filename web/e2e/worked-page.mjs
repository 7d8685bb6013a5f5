// The worked book (test/fixtures/worked-book.mjs) opened in the real host and Chromium, for the
// browser tests that read its screens.
import { CLOCK, workedBook } from '../test/fixtures/worked-book.mjs';
import { launchBrowser, startHost } from './harness.mjs';

/** The worked book (test/fixtures/worked-book.mjs) on a host of its own, in a page whose clock
 *  stands at the book's today from before its first draw, once the dashboard's figures are on
 *  screen: { host, browser, page, close }. pageOpts are the page's own (viewport, scale). */
export async function openWorkedBook(pageOpts = {}) {
  const host = await startHost({ books: JSON.parse(JSON.stringify(workedBook())) });
  const browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 1360, height: 880 }, ...pageOpts });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.clock.setFixedTime(new Date(CLOCK));
  await page.goto(host.url);
  await page.waitForSelector('#main .kpis');
  return { host, browser, page, async close() { await browser.close(); await host.stop(); } };
}
