// The point-of-sale cart: an invoice under construction (a new sale, or an invoice loaded for
// editing) and the one all-or-nothing step that turns it into books. No DOM here, so Node tests
// import it; the screen lives in pos.js.
import { addDays, change, db, item, today, tx, uid } from '../core/books.js';
import { addPayment, createInvoice, invLine, invoice, invTotals, postInvoice, unpostInvoice } from './invoices.js';
import { advance } from './recurring.js';

/** The cart lives as long as the page and is never stored; null means none yet. */
export let cart = null;
export function setCart(c) { cart = c; }

/** A number, or 0 for anything that is not one (empty inputs included). */
export const num = (x) => (Number.isFinite(Number(x)) ? Number(x) : 0);

/** A fresh cart for a new sale, optionally already addressed to a customer. */
export function newCart(clientId = '') {
  return {
    id: '', clientId, date: today(), terms: num(db.company.terms), lines: [],
    taxRate: num(db.company.taxRate), notes: '', repeat: '', payMethod: 'Card', payAcct: db.sys.cash,
  };
}

/** A cart that edits an existing invoice: its content, no repeat, no payment choice. */
export function editCart(inv) {
  return {
    id: inv.id, clientId: inv.clientId || '', date: inv.date, terms: num(inv.terms),
    lines: inv.lines.map(invLine), taxRate: num(inv.taxRate), notes: inv.notes || '', repeat: '',
  };
}

/** Puts one of the item into the cart: a second tap raises the quantity of its line by 1. */
export function addItemLine(c, it) {
  const had = c.lines.find((l) => l.itemId === it.id);
  if (had) {
    had.qty = num(had.qty) + 1;
    return;
  }
  c.lines.push({
    itemId: it.id, desc: it.desc ? `${it.name} — ${it.desc}` : it.name,
    qty: 1, price: num(it.price), tax: !!it.taxable,
  });
}

/** A free-text line: no item, taxed, price to be typed. */
export function addCustomLine(c) {
  c.lines.push({ itemId: '', desc: '', qty: 1, price: 0, tax: true });
}

/** Drops lines left blank (no description and no price), as saving does. */
export function dropBlankLines(c) {
  c.lines = c.lines.filter((l) => String(l.desc ?? '').trim() !== '' || num(l.price) !== 0);
}

/** Names of tracked items the cart sells more of than is on hand. */
export function stockShort(c) {
  return c.lines
    .map((l) => ({ l, it: item(l.itemId) }))
    .filter(({ l, it }) => it && it.track && num(it.qty) < num(l.qty))
    .map(({ it }) => it.name);
}

/** The invoice an edit cart belongs to, or nothing when it was voided (or is gone) meanwhile:
 *  such an edit must never post again. */
export function editTarget(c) {
  const inv = db.invoices.find((x) => x.id === c.id);
  return inv && !inv.void ? inv : undefined;
}

export const VOIDED_EDIT = 'This invoice was voided while you were editing it, so your changes were not saved.';

/** Writes the cart into the books, all or nothing, and gives the invoice. An edit replaces the
 *  invoice's content and postings (number, kind and payments stay); a new sale creates it, with a
 *  payment in full when `paid`, and a schedule when the cart repeats. Throws the ledger's message,
 *  leaving `db` exactly as before. Expects blank lines already dropped. */
export function commitCart(c, paid) {
  return tx(() => (c.id ? commitEdit(c) : commitSale(c, paid)));
}

function commitEdit(c) {
  const inv = editTarget(c);
  if (!inv) throw new Error(VOIDED_EDIT);
  return postInvoice(change('invoices', unpostInvoice(inv), {
    clientId: c.clientId || '', date: c.date, terms: num(c.terms), due: addDays(c.date, num(c.terms)),
    lines: c.lines.map(invLine), taxRate: num(c.taxRate), notes: c.notes || '',
  }));
}

function commitSale(c, paid) {
  const inv = createInvoice({
    clientId: c.clientId, date: c.date, terms: paid ? 0 : c.terms, lines: c.lines,
    taxRate: c.taxRate, notes: c.notes, kind: paid ? 'receipt' : 'invoice',
  });
  const { due } = invTotals(inv);
  if (paid && due > 0) {
    addPayment(inv, { date: c.date, amount: due, method: c.payMethod, acct: c.payAcct, ref: '' });
  }
  if (c.repeat) {
    db.recurring.push({
      id: uid(), clientId: c.clientId || '', lines: inv.lines.map(invLine), taxRate: inv.taxRate,
      notes: c.notes || '', terms: num(c.terms), freq: c.repeat, next: advance(c.date, c.repeat), active: true,
    });
  }
  return invoice(inv.id);
}
