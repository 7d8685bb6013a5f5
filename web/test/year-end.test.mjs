// A closed year's balance sheet and trial balance stay the same to the cent whatever is allowed
// after the closing date: new sales, late payments of that year's invoices and bills, draws,
// depreciation, stock counts, edits and voids of the new year's records.
import { test, before, after, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CLOCK, workedBook } from './fixtures/worked-book.mjs';
import { db, latest, tx } from '../src/core/books.js';
import { takeChange } from '../src/core/history.js';
import { ClosedError } from '../src/core/closing.js';
import { buildReport, rp } from '../src/accounting/reports.js';
import { addPayment, createInvoice, invTotals, voidInvoice } from '../src/sales/invoices.js';
import { commitCart, newCart } from '../src/sales/pos-logic.js';
import { saveExpense } from '../src/purchases/expenses.js';
import { adjustStock } from '../src/purchases/items.js';
import { billOwed, payBill, saveBill } from '../src/purchases/bills.js';
import { postManual, postQuick } from '../src/accounting/journal.js';

before(() => mock.timers.enable({ apis: ['Date'], now: new Date(CLOCK) }));
after(() => mock.timers.reset());

// The closed year's statements as the report screen builds them.
function closedYear() {
  const out = {};
  for (const [k, from, to] of [['bs', '', '2025-12-31'], ['tb', '', '2025-12-31'], ['pl', '2025-01-01', '2025-12-31']]) {
    Object.assign(rp, { k, from, to });
    out[k] = JSON.stringify(buildReport());
  }
  return out;
}

// One change as the page makes it: the action, then the change taken in.
const act = (fn) => { fn(); takeChange(db); };

test("a closed year's balance sheet and trial balance are identical after every allowed change", () => {
  workedBook();
  const product = db.items.find((i) => i.track);
  const client = db.clients[0].id;
  // December sales and costs still owed when the year is closed.
  const open2025 = createInvoice({ clientId: client, date: '2025-12-25', terms: 30, lines: [{ itemId: '', desc: 'Install', qty: 1, price: 400, tax: false }], taxRate: 8.25 });
  const bill2025 = saveBill({ vendor: 'Supplier', ref: 'D-9', date: '2025-12-28', due: '2026-01-27', memo: '' }, [{ acct: '6550', desc: 'Repair', amount: 260 }]);
  tx(() => { db.closing = { date: '2025-12-31' }; }, { do: 'closed', act: 'Books closed through December 31, 2025' });
  const was = closedYear();
  const jan = createInvoice({ clientId: client, date: '2026-06-01', terms: 15, lines: [{ itemId: product.id, desc: 'x', qty: 1, price: 50, tax: true }], taxRate: 8.25 });
  const exp = saveExpense(null, { date: '2026-06-02', amount: 80, payee: 'Office Depot', acct: '6200', paidFrom: '1000' });
  const allowed = [
    () => addPayment(open2025, { date: '2026-06-03', amount: invTotals(latest('invoices', open2025)).due, method: 'Check', acct: '1000' }),
    () => payBill(bill2025, { date: '2026-06-03', amount: billOwed(bill2025), acct: '1000' }),
    () => postQuick('draw', { date: '2026-06-04', amount: 300, acct: '1000' }),
    () => postQuick('contrib', { date: '2026-06-04', amount: 1000, acct: '1000' }),
    () => postManual('2026-06-05', 'Depreciation', [{ a: '6800', d: 120, c: 0 }, { a: '1510', d: 0, c: 120 }]),
    () => adjustStock(product, { newQty: Number(latest('items', product).qty) - 1, date: '2026-06-06', memo: 'count' }),
    () => saveExpense(exp, { ...exp, amount: 85 }),
    () => voidInvoice(jan),
    () => {
      const c = newCart(client);
      c.date = '2026-06-07';
      c.lines.push({ itemId: product.id, desc: product.name, qty: 1, price: 25, tax: true });
      commitCart(c, true);
    },
  ];
  for (const fn of allowed) act(fn);
  assert.equal(invTotals(latest('invoices', open2025)).due, 0, 'the late payment landed');
  // A change reaching into the closed year is refused and leaves the figures alone too.
  assert.throws(() => act(() => postManual('2025-12-31', 'Late accrual', [{ a: '6900', d: 10, c: 0 }, { a: '1000', d: 0, c: 10 }])), ClosedError);
  assert.deepEqual(closedYear(), was);
});
