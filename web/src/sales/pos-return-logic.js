// A return at the point of sale before it is made: the sale's lines that can still come back, and
// the money a choice of quantities comes to — what comes off the sale's balance, what goes back by
// its last payment's method, what stays as the customer's credit. The figures are the ones
// returnSale (credits.js) books; what they need from the books is read once, when the dialog
// opens, so a keystroke never scans the credit memos of a large book. No DOM here: the dialog is
// pos-return.js.
import { r2 } from '../core/books.js';
import { invTotals } from './invoices.js';
import { refundable, returnable } from './credits.js';
import { num } from './pos-logic.js';

/** The sale's lines with something left to return: [{ line (its index on the sale), l (the line),
 *  sold, returned, left }]. */
export function returnLines(inv) {
  const room = returnable(inv);
  return inv.lines.map((l, line) => ({ line, l, ...room[line] })).filter((x) => x.left > 0);
}

/** Gives preview(picks), picks = [{ line, qty }] as returnSale takes them, which works out
 *  { sub, taxable, tax, total, applied (off the sale's balance), refund (paid back by `pay`),
 *  kept (left as the customer's credit), pay (the sale's last payment, or undefined) } from the
 *  sale as it stands now. */
export function returnPreview(inv) {
  const { due } = invTotals(inv);
  const pay = (inv.payments || []).at(-1);
  const paidBack = pay ? refundable(inv) : 0;
  return (picks) => {
    const lines = picks.filter((p) => num(p.qty) !== 0).map((p) => ({ ...inv.lines[p.line], qty: num(p.qty) }));
    const t = invTotals({ lines, taxRate: inv.taxRate });
    const applied = due > 0.004 ? Math.min(t.total, due) : 0;
    const back = pay ? Math.min(r2(t.total - applied), paidBack) : 0;
    const refund = back > 0.004 ? back : 0;
    return {
      sub: t.sub, taxable: t.taxable, tax: t.tax, total: t.total, applied: r2(applied), refund,
      kept: r2(t.total - applied - refund), pay,
    };
  };
}
