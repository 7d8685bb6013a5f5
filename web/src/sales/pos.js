// The point-of-sale screen: item tiles on the left, the cart on the right. Tiles, cart and totals
// are drawn into their own boxes so typing in the cart never loses the caret to a full render.
import { FREQ, ITEM_TYPES, byName, cashOpts, db, esc, item, money, optList, sortedBy } from '../core/books.js';
import { afterPaint } from '../core/after-paint.js';
import { ClosedError } from '../core/closing.js';
import { save } from '../core/save.js';
import { A, KEYS, VIEWS, ask, chip, go, goBehind, keepFocus, render, setAfter, toast } from '../core/shell.js';
import { METHODS, invTotals } from './invoices.js';
import {
  VOIDED_EDIT, addCustomLine, addItemLine, cart, commitCart, dropBlankLines, editTarget, newCart,
  num, setCart, stockShort,
} from './pos-logic.js';
import { taxN } from './taxrates.js';

// Cart fields typed as numbers: an empty or unreadable entry counts as 0.
const NUMERIC = new Set(['terms', 'taxRate']);

let posFilter = 'all';
let posQ = '';

const $ = (sel) => document.querySelector(sel);

// Tiles go in groups of this many. The first group is drawn with the view and the rest after it
// has painted, and a group out of sight is neither styled nor laid out until it is scrolled to:
// a shop with hundreds of items opens its counter as fast as one with a few.
const TILE_GROUP = 24;

/** The items of the chosen type matching the search, in stored order. */
function shownItems() {
  const q = posQ.toLowerCase();
  return db.items.filter((it) => (posFilter === 'all' || it.type === posFilter)
    && `${it.name ?? ''} ${it.sku ?? ''}`.toLowerCase().includes(q));
}

function tile(it) {
  const stock = it.track ? ` · ${Number(it.qty) || 0} in stock` : '';
  const price = Number(it.price) ? money(it.price) : 'Set price at sale';
  return `<button class="tile ${esc(it.type)}" data-act="addLine" data-id="${esc(it.id)}">
    <b>${esc(it.name)}</b><span class="mut">${esc(ITEM_TYPES[it.type] ?? it.type)}${stock}</span>
    <span class="price">${price}</span></button>`;
}

/** Markup of the tile groups for items[from..]. */
function tileGroups(items, from = 0) {
  let html = '';
  for (let i = from; i < items.length; i += TILE_GROUP) {
    html += `<div class="tilegroup">${items.slice(i, i + TILE_GROUP).map(tile).join('')}</div>`;
  }
  return html;
}

/** Markup of the totals block for the cart's lines and rate. */
function totals() {
  const t = invTotals({ lines: cart.lines, taxRate: cart.taxRate });
  return `<table class="tot"><tr><td>Subtotal</td><td class="num">${money(t.sub)}</td></tr>
    <tr><td>${esc(taxN())} ${esc(cart.taxRate)}% on ${money(t.taxable)}</td><td class="num">${money(t.tax)}</td></tr>
    <tr class="grand"><td>Total</td><td class="num">${money(t.total)}</td></tr></table>`;
}

function lineRow(l, i) {
  return `<tr data-li="${i}">
    <td><input data-l="desc" value="${esc(l.desc)}" placeholder="Description" aria-label="Description"></td>
    <td><input type="number" step="any" data-l="qty" value="${esc(l.qty)}" aria-label="Quantity"></td>
    <td><input type="number" step="any" data-l="price" value="${esc(l.price)}" aria-label="Price"></td>
    <td><input type="checkbox" data-l="tax" title="Charge tax on this line" aria-label="Charge tax on this line"${l.tax ? ' checked' : ''}></td>
    <td class="num" data-amt>${money(l.qty * l.price)}</td>
    <td><button class="btn sm ghost" data-act="delLine" data-i="${i}" title="Remove line" aria-label="Remove line">✕</button></td></tr>`;
}

/** Markup of the cart: customer and dates, lines, notes and tax, totals and the save buttons. */
function cartUI() {
  const named = sortedBy(db.clients, byName).map((c) => [c.id, c.name || 'Walk-in customer']);
  const who = [['', 'Walk-in customer'], ...named];
  const finish = cart.id
    ? '<div class="btns"><button class="btn primary" data-act="saveCart">Save changes</button></div>'
    : `<div class="row" style="margin-top:12px"><label for="posRepeat">Repeat</label>
        <select id="posRepeat" data-f="repeat">${optList([['', 'Does not repeat'], ...Object.entries(FREQ)], cart.repeat)}</select></div>
      <div class="paybox"><div class="row"><label for="posPay">Paid by</label>
        <select id="posPay" data-f="payMethod">${optList(METHODS.map((m) => [m, m]), cart.payMethod)}</select>
        <label for="posInto">into</label><select id="posInto" class="grow" data-f="payAcct">${optList(cashOpts(), cart.payAcct)}</select></div>
        <div class="btns" style="margin-top:12px"><button class="btn" data-act="saveCart">Save as invoice — bill customer</button>
        <button class="btn primary" data-act="saveCart" data-paid="1">Charge now — paid in full</button></div></div>`;
  return `<div class="grid">
      <div class="fld"><label for="posClient">Customer</label><div class="row">
        <select id="posClient" class="grow" data-f="clientId">${optList(who, cart.clientId)}</select>
        <button class="btn" data-act="clientForm" data-pos="1">+ New</button></div></div>
      <div class="fld half"><label for="posDate">Date</label><input id="posDate" type="date" data-f="date" value="${esc(cart.date)}"></div>
      <div class="fld half"><label for="posTerms">Payment terms (days)</label><input id="posTerms" type="number" step="any" data-f="terms" value="${esc(cart.terms)}"></div>
    </div>
    <table class="lines"><thead><tr><th>Description</th><th class="num">Qty</th><th class="num">Price</th>
      <th>Tax</th><th class="num">Amount</th><th></th></tr></thead>
      <tbody>${cart.lines.length ? cart.lines.map(lineRow).join('')
        : '<tr><td colspan="6" class="empty">No lines yet — pick an item on the left.</td></tr>'}</tbody></table>
    <div class="cartfoot"><div>
        <div class="fld"><label for="posNotes">Notes on invoice</label><textarea id="posNotes" rows="2" data-f="notes">${esc(cart.notes)}</textarea></div>
        <div class="row" style="margin-top:10px"><label for="posRate">${esc(taxN())} rate %</label>
          <input id="posRate" type="number" step="any" class="rate" data-f="taxRate" value="${esc(cart.taxRate)}" style="width:90px">
          <label class="tick"><input type="checkbox" id="posAllTax"> all lines</label></div></div>
      <div class="totals" id="posTotals">${totals()}</div></div>
    ${finish}`;
}

function headBtns() {
  if (cart.id) return '<button class="btn" data-act="clearCart">Cancel edit</button>';
  const ret = '<button class="btn" data-act="findReturn" title="Take back goods from a sale">Return</button>';
  return cart.lines.length ? `${ret}<button class="btn" data-act="clearCart">Clear</button>` : ret;
}

let tilesDrawn = 0; // counts the draws, so a later one's rest is never added under an older one

// The item form takes the chosen chip's type as the new item's type.
function drawTiles() {
  const items = shownItems();
  const box = $('#posTiles');
  const draw = ++tilesDrawn;
  box.innerHTML = items.length ? tileGroups(items.slice(0, TILE_GROUP)) : '<div class="empty">No items match.</div>';
  if (items.length > TILE_GROUP) {
    afterPaint(() => {
      if (draw !== tilesDrawn || !box.isConnected) return;
      tilesDrawn++;
      box.insertAdjacentHTML('beforeend', tileGroups(items, TILE_GROUP));
    });
  }
  const newItem = $('#posNewItem');
  if (posFilter === 'all') delete newItem.dataset.k;
  else newItem.dataset.k = posFilter;
}
function drawTotals() { $('#posTotals').innerHTML = totals(); }
function drawCart() {
  keepFocus(() => {
    $('#posCart').innerHTML = cartUI();
    $('#posHeadBtns').innerHTML = headBtns();
  });
}

// Every cart input writes straight into the cart; only the totals and the line's amount redraw.
function onCartInput(e) {
  const el = e.target;
  if (el.id === 'posAllTax') {
    if (e.type !== 'change') return;
    for (const l of cart.lines) l.tax = el.checked;
    drawCart();
    return;
  }
  if (el.dataset.f) {
    cart[el.dataset.f] = NUMERIC.has(el.dataset.f) ? num(el.value) : el.value;
    drawTotals();
    return;
  }
  const k = el.dataset.l;
  if (!k) return;
  const row = el.closest('tr');
  const l = cart.lines[Number(row.dataset.li)];
  l[k] = k === 'tax' ? el.checked : k === 'desc' ? el.value : num(el.value);
  row.querySelector('[data-amt]').textContent = money(l.qty * l.price);
  drawTotals();
}

function attach() {
  drawTiles();
  drawCart();
  $('#posQ').addEventListener('input', (e) => { posQ = e.target.value; drawTiles(); });
  // Enter in the search adds the first item shown: type a few letters, Enter, and it is in the cart.
  $('#posQ').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    $('#posTiles .tile')?.click();
  });
  const box = $('#posCart');
  box.addEventListener('input', onCartInput);
  box.addEventListener('change', onCartInput);
}

VIEWS.pos = () => {
  if (!cart) setCart(newCart());
  setAfter(attach);
  const chips = [['all', 'All'], ...Object.entries(ITEM_TYPES)].map(([k, label]) => chip('posFilter', k, label, posFilter === k)).join('');
  return `<div class="head"><div><h1>${cart.id ? 'Edit invoice' : 'Point of Sale'}</h1>
      <div class="sub">Tap items to add them, then charge now or send an invoice.</div></div>
      <div class="row" id="posHeadBtns"></div></div>
    <div class="pos">
      <div class="card"><input id="posQ" type="search" aria-label="Search items" title="Search (/)" placeholder="Search items…" value="${esc(posQ)}" style="margin-bottom:10px">
        <div class="chips" id="posChips">${chips}</div>
        <div class="tiles" id="posTiles"></div>
        <div class="row"><button class="btn" data-act="customLine">+ Custom line</button>
          <button class="btn" id="posNewItem" data-act="itemForm" data-pos="1">+ New item</button></div></div>
      <div class="card cart" id="posCart"></div>
    </div>`;
};

// N starts a sale at the item search; I starts an invoice at the customer it is billed to. A cart
// in progress is kept either way.
KEYS.n = () => { go('pos'); $('#posQ').focus(); };
KEYS.i = () => { go('pos'); $('#posClient').focus(); };

A.posFilter = (d) => {
  posFilter = d.k;
  for (const c of document.querySelectorAll('#posChips .chip')) {
    c.classList.toggle('on', c.dataset.k === d.k);
    c.setAttribute('aria-pressed', c.dataset.k === d.k);
  }
  // "+ New item" starts the new item with the chosen chip's type.
  const newItem = document.querySelector('[data-act=itemForm][data-pos]');
  if (newItem) newItem.dataset.k = d.k;
  drawTiles();
};

A.addLine = (d) => {
  const it = item(d.id);
  if (!it) return;
  addItemLine(cart, it);
  drawCart();
};

A.customLine = () => {
  addCustomLine(cart);
  drawCart();
  document.querySelector(`#posCart tr[data-li="${cart.lines.length - 1}"] [data-l="desc"]`).focus();
};

A.delLine = (d) => {
  cart.lines.splice(Number(d.i), 1);
  drawCart();
};

A.clearCart = () => {
  const editing = !!cart?.id;
  setCart(null);
  if (editing) go('invoices');
  else render();
};

A.saveCart = (d) => {
  dropBlankLines(cart);
  if (!cart.lines.length) { drawCart(); toast('Add at least one line first.', true); return; }
  if (!cart.date) { drawCart(); toast('Choose a date.', true); return; }
  if (cart.id && !editTarget(cart)) {
    // The invoice was voided from its dialog while this edit was open: posting it again would
    // bring a void sale back into the books, so the edit is dropped.
    setCart(null);
    go('invoices');
    toast(VOIDED_EDIT, true);
    return;
  }
  if (!cart.id) {
    const short = stockShort(cart);
    if (short.length && !ask(`Not enough stock for: ${short.join(', ')}. Sell anyway?`)) { drawCart(); return; }
  }
  let inv;
  try {
    inv = commitCart(cart, !!d.paid);
  } catch (e) {
    // A sale or edit refused in the closed period and then allowed with the password is done:
    // the cart goes, as after any sale, and the invoices show it.
    if (e instanceof ClosedError) {
      const redo = e.redo;
      e.redo = () => {
        redo();
        setCart(null);
        go('invoices');
      };
    }
    drawCart();
    toast(e.message, true);
    return;
  }
  setCart(null);
  save();
  // The receipt is what the counter waits for: it shows first, the invoice list behind it a frame later.
  goBehind('invoices');
  A.showInvoice({ id: inv.id });
};
