// What matching reads of a register row's record: how a reason names it, its payee's words, the
// check number written on it, the document it settles and whether it was a card sale.
import { paymentOf, rowPayee } from './register.js';
import { cleanPayee, digitsOf, wordsOf } from './payee.js';

/** A reader of row facts for one matching run: row → { what ("the bill payment to Acme Supply"),
 *  words (of its payee), ref (check number digits), doc (invoice number or bill ref it settles),
 *  card (a customer payment taken by card) }. Payments are found through the registers' own
 *  index of invoices and bills. */
export function rowFacts() {
  const kept = new Map();
  return (row) => {
    let f = kept.get(row);
    if (f) return f;
    const t = row.entry.src?.t;
    const paid = t === 'pay' || t === 'billpay' ? paymentOf(row.entry.src.id) : undefined;
    const payee = String(rowPayee(row) ?? '');
    const doc = (t === 'pay' ? paid?.doc.num : t === 'billpay' ? paid?.doc.ref : '') || '';
    // A payment's entry carries its document's number as its ref: the check is the payment's own.
    const ref = paid ? paid.pay.ref : t === 'exp' || t === 'pay' || t === 'billpay' ? '' : row.entry.ref;
    f = {
      what: t === 'exp' ? `the expense to ${payee}`
        : t === 'pay' ? `the payment from ${payee}${doc ? ` for ${doc}` : ''}`
          : t === 'billpay' ? `the bill payment to ${payee}`
            : t === 'open' ? 'the opening balance' : `the entry "${payee}"`,
      words: wordsOf(cleanPayee(payee)),
      ref: digitsOf(ref),
      doc,
      card: t === 'pay' && paid?.pay.method === 'Card',
    };
    kept.set(row, f);
    return f;
  };
}
