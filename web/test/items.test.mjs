import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { change, db, latest, setDb, seed, upgrade } from '../src/core/books.js';
import { receiveStock, adjustStock, saveItem, deleteItem, stockValue, isLow, resolveIncome, newItemType } from '../src/purchases/items.js';

const D = '2025-03-10';
let it;
// The widget as it stands in the books now: every change puts a new copy in its place.
const cur = () => latest('items', it);

beforeEach(() => {
  setDb(upgrade(seed()));
  db.setup = true;
  it = saveItem(null, { name: 'Widget', type: 'product', track: true, taxable: true, price: 9 });
});

const entriesOf = (mv) => db.journal.filter((e) => e.src?.t === 'stk' && e.src.id === mv.id);
const line = (e, a) => e.lines.find((l) => l.a === a);
const balanced = () => db.journal.every((e) =>
  Math.round(e.lines.reduce((t, l) => t + l.d - l.c, 0) * 100) === 0);

test('receiving blends the average cost and debits the item inventory for the value', () => {
  receiveStock(it, { date: D, qty: 10, unitCost: 2, paidFrom: '1000', memo: '' });
  const mv = receiveStock(it, { date: D, qty: 5, unitCost: 3, paidFrom: '2100', memo: 'Acme' });
  assert.equal(cur().cost, 2.3333);
  assert.equal(cur().qty, 15);
  const [e] = entriesOf(mv);
  assert.equal(e.memo, 'Stock received – Widget – Acme');
  assert.deepEqual(line(e, '1200'), { a: '1200', d: 15, c: 0 });
  assert.deepEqual(line(e, '2100'), { a: '2100', d: 0, c: 15 });
  assert.equal(e.ref, '');
  assert.deepEqual(db.stock.at(-1), { id: mv.id, date: D, itemId: it.id, kind: 'Received', qty: 5, unitCost: 3, memo: 'Acme' });
  assert.equal(stockValue(), 35);
});

test('receiving into zero or negative stock takes the new cost unblended', () => {
  for (const onHand of [0, -3]) {
    change('items', cur(), { qty: onHand, cost: 7 });
    receiveStock(it, { date: D, qty: 4, unitCost: 2.5, paidFrom: '1000' });
    assert.equal(cur().cost, 2.5, `on hand ${onHand}`);
    assert.equal(cur().qty, onHand + 4);
  }
});

test('a zero-cost receipt lowers the average, records the movement and posts nothing', () => {
  receiveStock(it, { date: D, qty: 10, unitCost: 2, paidFrom: '1000' });
  const mv = receiveStock(it, { date: D, qty: 10, unitCost: 0, paidFrom: '1000' });
  assert.equal(cur().cost, 1);
  assert.equal(db.stock.length, 2);
  assert.equal(entriesOf(mv).length, 0);
});

test('a negative unit cost is taken as entered: it blends into the average and credits inventory', () => {
  receiveStock(it, { date: D, qty: 10, unitCost: 2, paidFrom: '1000' });
  const mv = receiveStock(it, { date: D, qty: 10, unitCost: -1, paidFrom: '1000', memo: 'Rebate' });
  assert.deepEqual([cur().qty, cur().cost, mv.unitCost], [20, 0.5, -1]);
  const [e] = entriesOf(mv);
  assert.deepEqual([line(e, '1200'), line(e, '1000')], [{ a: '1200', d: -10, c: 0 }, { a: '1000', d: 0, c: -10 }]);
  assert.equal(stockValue(), 10);
});

test('digital items use the digital inventory account', () => {
  const ebook = saveItem(null, { name: 'E-book', type: 'digital', track: true });
  const mv = receiveStock(ebook, { date: D, qty: 2, unitCost: 4, paidFrom: '1000' });
  assert.equal(line(entriesOf(mv)[0], '1210').d, 8);
});

test('receipts are refused with a message and change nothing', () => {
  receiveStock(it, { date: D, qty: 1, unitCost: 1, paidFrom: '1000' });
  const cases = [
    [{ qty: 0, unitCost: 1 }, 'Quantity must be more than zero.'],
    [{ qty: -2, unitCost: 1 }, 'Quantity must be more than zero.'],
    [{ qty: 'x', unitCost: 1 }, 'Quantity must be more than zero.'],
    [{ qty: 1, unitCost: 1, paidFrom: 'gone' }, 'Entry uses an account that does not exist.'],
    [{ qty: 1, unitCost: 1, date: '2024-12-31' }, /before your start date/],
  ];
  db.importStart = '2025-01-01';
  const before = JSON.stringify(db);
  for (const [o, msg] of cases) {
    assert.throws(() => receiveStock(db.items[0], { date: D, paidFrom: '1000', ...o }), { message: msg });
    assert.equal(JSON.stringify(db), before);
  }
});

test('adjusting posts the difference at the average cost against Inventory Adjustments', () => {
  receiveStock(it, { date: D, qty: 10, unitCost: 2.5, paidFrom: '1000' });
  const down = adjustStock(it, { date: D, newQty: 7, memo: 'Breakage' });
  assert.deepEqual([down.kind, down.qty, down.unitCost, cur().qty, cur().cost], ['Adjusted', -3, 2.5, 7, 2.5]);
  let [e] = entriesOf(down);
  assert.equal(e.memo, 'Inventory adjustment – Widget – Breakage');
  assert.deepEqual([line(e, '6850').d, line(e, '1200').c], [7.5, 7.5]);
  const up = adjustStock(it, { date: D, newQty: 8, memo: '' });
  [e] = entriesOf(up);
  assert.equal(e.memo, 'Inventory adjustment – Widget');
  assert.deepEqual([line(e, '1200').d, line(e, '6850').c], [2.5, 2.5]);
  assert.ok(balanced());
});

test('adjusting to the same count does nothing; at zero cost it records a movement only', () => {
  assert.equal(adjustStock(it, { date: D, newQty: 0 }), null);
  assert.equal(db.stock.length, 0);
  const mv = adjustStock(it, { date: D, newQty: 4 });
  assert.deepEqual([mv.qty, mv.unitCost, cur().qty], [4, 0, 4]);
  assert.equal(db.journal.length, 0);
});

test('a refused adjustment leaves the item, the movements and the journal as they were', () => {
  receiveStock(it, { date: D, qty: 10, unitCost: 2, paidFrom: '1000' });
  db.accounts = db.accounts.filter((a) => a.id !== '6850');
  const before = JSON.stringify(db);
  assert.throws(() => adjustStock(db.items[0], { date: D, newQty: 3 }), { message: 'Entry uses an account that does not exist.' });
  assert.equal(JSON.stringify(db), before);
});

test('stock actions refuse items that do not track stock', () => {
  const svc = saveItem(null, { name: 'Consult', type: 'service' });
  assert.throws(() => receiveStock(svc, { date: D, qty: 1, unitCost: 1, paidFrom: '1000' }), /does not track stock/);
  assert.throws(() => adjustStock(svc, { date: D, newQty: 1 }), /does not track stock/);
});

test('the income account resolves by type, falling back to the special income account', () => {
  const table = [['service', '', '4000'], ['recurring', '', '4100'], ['product', '', '4200'],
    ['digital', '', '4300'], ['product', '4900', '4900'], ['product', 'nope', '4000']];
  for (const [type, chosen, want] of table) assert.equal(resolveIncome(chosen, type), want, `${type}/${chosen}`);
  db.accounts = db.accounts.filter((a) => a.id !== '4300');
  assert.equal(resolveIncome('', 'digital'), '4000');
  assert.equal(saveItem(null, { name: 'Song', type: 'digital' }).incomeAcct, '4000');
});

test('a new item starts with the chosen type when it is an item type', () => {
  assert.deepEqual(['product', 'all', undefined, 'constructor', 'digital'].map(newItemType), ['product', 'service', 'service', 'service', 'digital']);
});

test('new items start empty of stock; edits keep quantity and cost', () => {
  assert.deepEqual([cur().qty, cur().cost, cur().incomeAcct, cur().sku, cur().reorder], [0, 0, '4200', '', 0]);
  receiveStock(it, { date: D, qty: 3, unitCost: 2, paidFrom: '1000' });
  saveItem(it, { name: ' Gadget ', type: 'product', track: true, price: 12, reorder: 5, incomeAcct: '' });
  assert.deepEqual([cur().name, cur().price, cur().qty, cur().cost, cur().reorder], ['Gadget', 12, 3, 2, 5]);
  assert.throws(() => saveItem(it, { name: '  ', type: 'product', track: true }), { message: 'Enter a name.' });
});

test('tracking off is refused while stock is on hand; off at zero keeps the stored cost', () => {
  receiveStock(it, { date: D, qty: 3, unitCost: 2, paidFrom: '1000' });
  assert.throws(() => saveItem(it, { name: 'Widget', type: 'product', track: false }),
    { message: 'Adjust stock to zero before turning off tracking.' });
  adjustStock(it, { date: D, newQty: 0 });
  saveItem(it, { name: 'Widget', type: 'product', track: false });
  assert.deepEqual([cur().track, cur().cost], [false, 2]);
});

test('a type change between digital and other types moves no value; later postings use the new accounts', () => {
  receiveStock(it, { date: D, qty: 3, unitCost: 2, paidFrom: '1000' });
  const posted = db.journal.length;
  saveItem(it, { name: 'Widget', type: 'digital', track: true });
  assert.deepEqual([cur().type, cur().qty, cur().cost, db.journal.length], ['digital', 3, 2, posted]);
  const rec = receiveStock(it, { date: D, qty: 1, unitCost: 2, paidFrom: '1000' });
  assert.equal(line(entriesOf(rec)[0], '1210').d, 2);
  const adj = adjustStock(it, { date: D, newQty: 1 });
  assert.equal(line(entriesOf(adj)[0], '1210').c, 6);
  saveItem(it, { name: 'Widget', type: 'product', track: true });
  const back = adjustStock(it, { date: D, newQty: 0 });
  assert.equal(line(entriesOf(back)[0], '1200').c, 2);
});

test('deleting is refused while tracked stock is on hand and keeps movements afterwards', () => {
  receiveStock(it, { date: D, qty: 2, unitCost: 1, paidFrom: '1000' });
  assert.throws(() => deleteItem(it), { message: 'Adjust stock to zero before deleting this item.' });
  adjustStock(it, { date: D, newQty: 0 });
  deleteItem(it);
  assert.equal(db.items.length, 0);
  assert.equal(db.stock.length, 2);
});

test('low stock: at or below the reorder level, including negative counts; never untracked', () => {
  const cases = [[0, 0, true], [-1, 0, true], [3, 2, false], [2, 2, true]];
  for (const [qty, reorder, low] of cases) assert.equal(isLow({ track: true, qty, reorder }), low, `${qty}/${reorder}`);
  assert.equal(isLow({ track: false, qty: 0, reorder: 0 }), false);
});
