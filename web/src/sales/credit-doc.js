// The printed credit memo, or the refund receipt of a return made at the register: the selling
// document of invoice-doc.js with the memo's lines, totals, refunds and applications.
import { esc, fmtDate } from '../core/books.js';
import { invoice } from './invoices.js';
import { applications, creditTotals } from './credits.js';
import { HEAD, lineRows, saleDoc, stampOf, totalRows } from './invoice-doc.js';

/** The rows under the memo's lines: its totals, each refund and application, and what is left.
 *  [label, amount, strong]. */
export function creditDocTotals(memo, apps = applications()) {
  const t = creditTotals(memo, apps);
  return [
    ...totalRows(memo, t, 'Total credit'),
    ...(memo.refunds || []).map((r) => [`Refunded ${fmtDate(r.date)} · ${r.method}`, -r.amount]),
    ...(apps.get(memo.id) || []).map(({ inv, app }) => [`Applied to ${inv.num}`, -app.amount]),
    ['Credit left', t.left, true],
  ];
}

/** The markup of the printed memo; pass `apps` (applications()) when it is at hand. */
export function creditDoc(memo, apps = applications()) {
  const sale = memo.invoiceId ? invoice(memo.invoiceId) : null;
  const ret = memo.kind === 'return';
  return saleDoc({
    title: ret ? 'REFUND RECEIPT' : 'CREDIT MEMO',
    meta: [['Number', esc(memo.num)], ['Date', fmtDate(memo.date)],
      ...(sale ? [[ret ? 'For sale' : 'For invoice', esc(sale.num)]] : [])],
    stamp: memo.void ? stampOf('Void') : '',
    clientId: memo.clientId,
    to: 'Customer',
    head: HEAD,
    rows: lineRows(memo.lines),
    note: '',
    notes: memo.notes,
    totals: creditDocTotals(memo, apps),
  });
}
