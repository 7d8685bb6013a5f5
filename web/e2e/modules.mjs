// Runs the page's own modules in Chromium without the host, for code that needs the browser's XML
// parser and decompressor (the import readers): files of this repository are served from a made-up
// origin, so a test can import('/web/src/...') in the page and hand it files' bytes.
import { readFileSync } from 'node:fs';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const ORIGIN = 'http://tw.test';
const TYPES = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.html': 'text/html' };

/** A browser and a blank page at ORIGIN that can import this repository's files by path. */
export async function openModules() {
  const browser = await launchBrowser();
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.route(`${ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === '/') return route.fulfill({ body: '<!doctype html><title>modules</title>', contentType: 'text/html' });
    try {
      return route.fulfill({ body: readFileSync(join(root, path)), contentType: TYPES[extname(path)] || 'application/octet-stream' });
    } catch {
      return route.fulfill({ status: 404, body: '' });
    }
  });
  await page.goto(ORIGIN + '/');
  return { browser, page, close: () => browser.close() };
}

/** Reads a file of this machine with readImportFile inside the page; gives the result, or
 *  { error } with the message it failed with. */
export function readInPage(page, path, name = path.split('/').pop()) {
  const bytes = [...readFileSync(path)];
  return page.evaluate(async ([bytes, name]) => {
    const { readImportFile } = await import('/web/src/import/read.js');
    try {
      return await readImportFile(new File([new Uint8Array(bytes)], name));
    } catch (e) {
      return { error: e.message };
    }
  }, [bytes, name]);
}
