// Items and their stock: the save and delete rules of the item form, and receipts and counts at
// a running average cost, each kept in step with the Inventory accounts through one journal entry.
// Pure logic over `db`; the view and its dialogs are in item-views.js.
import { change, db, item, latest, tx, uid, r2, sum, acct, invAcct, ITEM_TYPES, FIRST_SCREEN } from '../core/books.js';
import { post } from '../core/ledger.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('items', { noun: 'Item', plural: 'Items', label: (r) => r.name });
recordKind('stock', { noun: 'Stock movement', plural: 'Stock movements', label: (r) => item(r.itemId)?.name || '' });

// No first screen shows stock movements (low stock is read from the items): its kept copy leaves
// them out (first-screen.js).
FIRST_SCREEN.stock = () => [];

/** Quantities on hand and average costs are held to 4 decimals. */
export const r4 = (x) => Math.round(Number(x) * 1e4) / 1e4;

// The income account a sale credits when the form leaves it on "Automatic by type".
const AUTO_INCOME = { service: '4000', recurring: '4100', product: '4200', digital: '4300' };

/** The type a new item starts with: the given one when it is an item type, else a service. */
export const newItemType = (type) => (Object.hasOwn(ITEM_TYPES, String(type)) ? type : 'service');

/** The concrete income account for a chosen one (empty for automatic) and a type; the special
 *  income account when the resolved one does not exist. */
export function resolveIncome(chosen, type) {
  const id = chosen || AUTO_INCOME[type];
  return acct(id) ? id : db.sys.income;
}

/** Applies the item form's values v to the item `it` (an existing item) or appends a new item
 *  when `it` is absent. Gives the item; throws the message the form shows when refused. */
export function saveItem(it, v) {
  const name = String(v.name ?? '').trim();
  if (!name) throw new Error('Enter a name.');
  const type = newItemType(v.type);
  const vals = {
    name, type, sku: v.sku ?? '', desc: v.desc ?? '', price: Number(v.price) || 0,
    incomeAcct: resolveIncome(v.incomeAcct, type), taxable: !!v.taxable, track: !!v.track,
    reorder: Number(v.reorder) || 0,
  };
  if (!it) {
    const made = { id: uid(), cost: 0, qty: 0, ...vals };
    db.items.push(made);
    return made;
  }
  // A type change moves no value between the inventory accounts: later postings simply use
  // the accounts of the new type.
  it = latest('items', it);
  if (it.track && !vals.track && r4(it.qty)) throw new Error('Adjust stock to zero before turning off tracking.');
  return change('items', it, vals);
}

/** Why the item may not be deleted (a tracked item with stock on hand), or '' when it may. */
export const deleteRefusal = (it) => (it.track && r4(it.qty) ? 'Adjust stock to zero before deleting this item.' : '');

/** Removes an item unless refused. Invoice lines and stock movements that name it stay as they are. */
export function deleteItem(it) {
  it = latest('items', it);
  const why = deleteRefusal(it);
  if (why) throw new Error(why);
  db.items = db.items.filter((x) => x !== it);
}

function requireTracked(it) {
  if (!it || !it.track) throw new Error('This item does not track stock.');
}

const withMemo = (text, memo) => (memo ? `${text} – ${memo}` : text);

/** Receives stock: o = {date, qty, unitCost, paidFrom, memo}. Blends the average cost (the new
 *  cost alone when nothing is on hand), records a "Received" movement and debits the item's
 *  inventory account against paidFrom for the value. All or nothing; throws the form's message. */
export function receiveStock(it, o) {
  it = it && latest('items', it);
  requireTracked(it);
  const q = Number(o.qty);
  const uc = Number(o.unitCost);
  // Any unit cost is taken as entered, zero or negative included (a free or credited receipt).
  if (!(q > 0)) throw new Error('Quantity must be more than zero.');
  const memo = String(o.memo ?? '').trim();
  return tx(() => {
    const value = r2(q * uc);
    const qty = Number(it.qty) || 0;
    change('items', it, { cost: qty > 0 ? r4((qty * (Number(it.cost) || 0) + q * uc) / (qty + q)) : uc, qty: r4(qty + q) });
    const mv = { id: uid(), date: o.date, itemId: it.id, kind: 'Received', qty: q, unitCost: uc, memo };
    db.stock.push(mv);
    post(o.date, withMemo(`Stock received – ${it.name}`, memo),
      [{ a: invAcct(it), d: value, c: 0 }, { a: o.paidFrom, d: 0, c: value }], { t: 'stk', id: mv.id });
    return mv;
  });
}

/** Sets the counted quantity: o = {date, newQty, memo}. Records an "Adjusted" movement of the
 *  signed change and posts its value at the average cost between inventory and the adjustment
 *  account; a count equal to the books does nothing. All or nothing; throws the form's message. */
export function adjustStock(it, o) {
  it = it && latest('items', it);
  requireTracked(it);
  const count = r4(o.newQty);
  if (!Number.isFinite(count)) throw new Error('Enter the quantity on hand.');
  const memo = String(o.memo ?? '').trim();
  const delta = r4(count - (Number(it.qty) || 0));
  if (!delta) return null;
  return tx(() => {
    const cost = Number(it.cost) || 0;
    const value = r2(Math.abs(delta) * cost);
    const mv = { id: uid(), date: o.date, itemId: it.id, kind: 'Adjusted', qty: delta, unitCost: cost, memo };
    db.stock.push(mv);
    change('items', it, { qty: count });
    const [dr, cr] = delta > 0 ? [invAcct(it), db.sys.adj] : [db.sys.adj, invAcct(it)];
    post(o.date, withMemo(`Inventory adjustment – ${it.name}`, memo),
      [{ a: dr, d: value, c: 0 }, { a: cr, d: 0, c: value }], { t: 'stk', id: mv.id });
    return mv;
  });
}

/** The value of stock on hand: qty × cost over tracked items, taken to the cent once. */
export const stockValue = () => sum(db.items.filter((it) => it.track), (it) => it.qty * it.cost);

/** A tracked item is low when its count is at or below its reorder level. */
export const isLow = (it) => !!it.track && Number(it.qty) <= Number(it.reorder || 0);
