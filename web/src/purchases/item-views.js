// The Items & Inventory view and its dialogs: the item form (also opened by the point of sale
// with its chosen type), receiving stock, counting stock, and deleting items.
import { byName, db, esc, money, fmtDate, sortedBy, today, item, acctOpts, payFromOpts, ITEM_TYPES } from '../core/books.js';
import { VIEWS, A, bounded, chip, formModal, toast, ask, badge, none, render, go } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { save } from '../core/save.js';
import { saveItem, deleteItem, deleteRefusal, receiveStock, adjustStock, stockValue, isLow, newItemType, r4 } from './items.js';

let itemFilter = 'all';

const qtyText = (q) => String(r4(q));

function itemRow(it) {
  const stock = it.track
    ? `<td class="num">${qtyText(it.qty)}${isLow(it) ? ` ${badge('Low')}` : ''}</td>` +
      `<td class="num">${money(it.cost)}</td><td class="num">${money(it.qty * it.cost)}</td>`
    : '<td class="num mut">not tracked</td><td></td><td></td>';
  const stockBtns = it.track
    ? `<button class="btn sm" data-act="stockIn" data-id="${esc(it.id)}">Receive</button>` +
      `<button class="btn sm" data-act="stockAdj" data-id="${esc(it.id)}">Adjust</button>`
    : '';
  return `<tr><td><b>${esc(it.name)}</b>${it.desc ? `<div class="mut">${esc(it.desc)}</div>` : ''}</td>` +
    `<td>${esc(ITEM_TYPES[it.type] || it.type)}</td><td>${esc(it.sku)}</td>` +
    `<td class="num">${money(it.price)}</td>${stock}` +
    `<td class="num"><div class="row" style="justify-content:flex-end">${stockBtns}` +
    `<button class="btn sm" data-act="itemForm" data-id="${esc(it.id)}">Edit</button>` +
    `<button class="btn sm danger" data-act="itemDel" data-id="${esc(it.id)}" title="Delete" aria-label="Delete ${esc(it.name)}">✕</button></div></td></tr>`;
}

function activityRow(m) {
  const it = item(m.itemId);
  return `<tr><td>${fmtDate(m.date)}</td><td>${it ? esc(it.name) : '<span class="mut">(deleted)</span>'}</td>` +
    `<td>${esc(m.kind)}</td><td class="num">${m.qty > 0 ? '+' : ''}${qtyText(m.qty)}</td>` +
    `<td class="num">${money(m.unitCost)}</td><td>${esc(m.memo)}</td></tr>`;
}

VIEWS.items = () => {
  const chips = [['all', 'All'], ...Object.entries(ITEM_TYPES)].map(([k, l]) => chip('itemFilter', k, l, itemFilter === k)).join('');
  const list = sortedBy(db.items, byName).filter((it) => itemFilter === 'all' || it.type === itemFilter);
  const { rows, more } = bounded('items', list, 8);
  const moves = db.stock.slice(-40).reverse();
  return `<div class="head"><div><h1>Items &amp; Inventory</h1>` +
    `<p class="sub">Everything you sell. Stock value on hand: <b>${money(stockValue())}</b></p></div>` +
    '<div class="row"><button class="btn primary" data-act="itemForm">+ New item</button></div></div>' +
    `<div class="card"><div class="chips" style="margin-bottom:12px">${chips}</div>` +
    '<div class="wrap"><table><thead><tr><th>Item</th><th>Type</th><th>SKU</th><th class="num">Price</th>' +
    '<th class="num">On hand</th><th class="num">Avg cost</th><th class="num">Value</th><th></th></tr></thead><tbody>' +
    (list.length ? rows.map(itemRow).join('') + more : none(8, 'No items of this type yet.')) +
    '</tbody></table></div></div>' +
    '<div class="card"><h2>Stock activity</h2><table><thead><tr><th>Date</th><th>Item</th><th>Type</th>' +
    '<th class="num">Qty</th><th class="num">Unit cost</th><th>Memo</th></tr></thead><tbody>' +
    (moves.length ? moves.map(activityRow).join('')
      : none(6, 'Stock you receive or adjust shows here. Sales reduce stock automatically.')) +
    '</tbody></table></div>';
};

A.itemFilter = (d) => {
  itemFilter = Object.hasOwn(ITEM_TYPES, String(d.k)) ? d.k : 'all';
  render();
};

/** Opens the item form: data `id` edits that item; without it a new item starts with the type
 *  in data `k` (the point of sale passes its chosen chip), a service otherwise. */
A.itemForm = (d = {}) => {
  const it = d.id ? item(d.id) : null;
  if (d.id && !it) throw new Error('That item no longer exists.');
  const vals = it || { type: newItemType(d.k), taxable: true, track: false, incomeAcct: '' };
  const fields = [
    { k: 'name', label: 'Name', req: true },
    { k: 'type', label: 'Type', type: 'select', options: Object.entries(ITEM_TYPES), half: true },
    { k: 'sku', label: 'SKU / code', half: true },
    { k: 'desc', label: 'Description (prints on invoices)' },
    { k: 'price', label: 'Selling price', type: 'number', half: true },
    { k: 'incomeAcct', label: 'Income account', type: 'select', half: true,
      options: [['', 'Automatic by type'], ...acctOpts((a) => a.type === 'income')] },
    { k: 'taxable', label: 'Charge tax by default', type: 'checkbox', half: true },
    { k: 'track', label: 'Track quantity in stock', type: 'checkbox', half: true },
    { k: 'reorder', label: 'Reorder when stock falls to', type: 'number', half: true },
  ];
  formModal(it ? 'Edit item' : 'New item', fields, vals, (v) => saveItem(it, v),
    'Products usually track stock. Add quantities afterward with “Receive”.');
};

A.itemDel = (d) => {
  const it = item(d.id);
  if (!it) return;
  const why = deleteRefusal(it);
  if (why) {
    toast(why, true);
    return;
  }
  if (!ask(`Delete "${it.name}"? Past invoices keep their lines.`)) return;
  deleteItem(it);
  save();
  render();
};

// Save functions look their record up again by id: a refused save rolls the books back to fresh
// copies, and a retry in the still-open form must change the record the books hold.
A.stockIn = (d) => {
  const it = item(d.id);
  if (!it || !it.track) return;
  formModal(`Receive stock — ${it.name}`, [
    { k: 'date', label: 'Date', type: 'date', req: true, half: true },
    { k: 'qty', label: 'Quantity received', type: 'number', req: true, half: true },
    { k: 'unitCost', label: 'Cost per unit', type: 'number', req: true, half: true },
    { k: 'paidFrom', label: 'Paid from', type: 'select', options: payFromOpts(), half: true },
    { k: 'memo', label: 'Supplier / memo' },
  ], { date: today(), qty: '', unitCost: it.cost || '', paidFrom: db.sys.cash, memo: '' },
  (v) => receiveStock(item(it.id), v), `On hand now: ${qtyText(it.qty)}`);
};

A.stockAdj = (d) => {
  const it = item(d.id);
  if (!it || !it.track) return;
  formModal(`Adjust stock — ${it.name}`, [
    { k: 'date', label: 'Date', type: 'date', req: true, half: true },
    { k: 'newQty', label: 'Actual quantity on hand', type: 'number', req: true, half: true },
    { k: 'memo', label: 'Reason' },
  ], { date: today(), newQty: qtyText(it.qty), memo: '' },
  (v) => adjustStock(item(it.id), v),
  `Books show ${qtyText(it.qty)} on hand at ${money(it.cost)} each. The difference posts to Inventory Adjustments.`);
};

recordKind('items', { open: opens('items', (id) => A.itemForm({ id })) });
recordKind('stock', { open: opens('stock', () => go('items')) });
