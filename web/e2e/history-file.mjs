// The history of changes for the browser tests: history.jsonl written with the page's own
// chainLine, and the app opened on a host that has it in its data folder.
import { chainLine, readLine } from '../src/core/history-chain.js';
import { launchBrowser, startHost } from './harness.mjs';

const acme = ['clients', 'c1', 'Acme, Inc.'];
/** Five events of two users, as [user, event]: a customer made and edited (c1, Acme, Inc.), two
 *  invoices not in the books, a removed journal entry of a closed period, and an invoice voided
 *  with the closing password. */
export const EVENTS = [
  ['pat', { id: 'e1', at: '2026-11-30T17:00:00-05:00', do: 'created', act: 'Customer Acme, Inc. created', recs: [acme] }],
  ['sam', {
    id: 'e2', at: '2026-12-01T09:15:00-05:00', do: 'edited', act: 'Invoice INV-1001 edited', recs: [['invoices', 'i1', 'INV-1001']],
    ch: [{ k: 'invoices', id: 'i1', f: 'notes', was: 'Deliver Monday', now: 'Deliver Tuesday' }], on: '2026-11-20', closed: '2025-12-31',
  }],
  ['pat', {
    id: 'e3', at: '2026-12-02T10:00:00-05:00', do: 'removed', act: 'Journal entry removed', recs: [['journal', 'j1', '']],
    ch: [{ k: 'journal', id: 'j1', gone: { id: 'j1', date: '2025-06-30', memo: 'Rent for June' } }], on: '2025-06-30', closed: '2025-12-31',
  }],
  ['sam', {
    id: 'e4', at: '2026-12-03T11:00:00-05:00', do: 'voided', act: 'Invoice INV-1000 voided', recs: [['invoices', 'i0', 'INV-1000']],
    ch: [{ k: 'invoices', id: 'i0', f: 'void', was: false, now: true }], on: '2026-01-15', closed: '2025-12-31', ex: 1,
  }],
  ['pat', {
    id: 'e5', at: '2026-12-04T16:45:30-05:00', do: 'edited', act: 'Customer Acme, Inc. edited', recs: [acme],
    ch: [{ k: 'clients', id: 'c1', f: 'phone', was: '', now: '555-0100' }],
  }],
];

/** The text of history.jsonl holding `events` ([user, event] pairs) as lines 1, 2, 3 … */
export function historyText(events) {
  let prev = '';
  return events.map(([user, ev], k) => {
    const line = chainLine(prev, k + 1, user, JSON.stringify(ev));
    prev = readLine(line).hash;
    return `${line}\n`;
  }).join('');
}

/** The app on a host whose data folder holds `books` and the history text `history`, in a page of
 *  1360x880 once its first view is drawn: { host, browser, page, close }. */
export async function openWithHistory(books, history) {
  const host = await startHost({ books, files: { 'history.jsonl': history } });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1360, height: 880 }, acceptDownloads: true });
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
    return { host, browser, page, async close() { await browser.close(); await host.stop(); } };
  } catch (e) {
    await browser.close();
    await host.stop();
    throw e;
  }
}
