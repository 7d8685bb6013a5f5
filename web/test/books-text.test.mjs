// The saved text of the books: whole or pieced together from what changed, it always reads back
// as exactly what JSON.stringify gives, and a change the save could miss fails loudly instead.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { change, db, sealBooks, seed, setDb, tx, upgrade } from '../src/core/books.js';
import { asciiJSON } from '../src/core/util.js';
import { baseChunks, booksText, piecedBooks, savePlan } from '../src/core/books-text.js';
import { makeStore } from '../src/core/worker.js';
import { post, unpost } from '../src/core/ledger.js';
import { addPayment, createInvoice, removePayment, voidInvoice } from '../src/sales/invoices.js';
import { deleteClient, saveClient, saveSite } from '../src/sales/customers.js';
import { runRecurring } from '../src/sales/recurring.js';
import { adjustStock, deleteItem, receiveStock, saveItem } from '../src/purchases/items.js';
import { deleteExpense, saveExpense } from '../src/purchases/expenses.js';
import { recordBillPayment, saveBill, voidBill } from '../src/purchases/bills.js';
import { deleteAccount, saveAccount } from '../src/accounting/accounts.js';
import { deleteManual, postManual } from '../src/accounting/journal.js';

const utf8 = new TextDecoder();
const joined = (pieces) => pieces.map((p) => (typeof p === 'string' ? p : utf8.decode(p))).join('');

// Has a store read and keep the bytes of `text` in one piece, and find the chunks the page cut
// `doc` into in them: whether it could.
function kept(store, text, doc) {
  store.begin(text.length);
  return !!store.more(new TextEncoder().encode(text)) && store.end() && store.place(baseChunks(doc));
}

// The books read from `text`, with the uploader's store keeping its bytes, as the page does.
function readBooks(text) {
  const doc = upgrade(JSON.parse(text));
  const store = makeStore();
  const ok = kept(store, text, doc);
  setDb(doc);
  return { ok, compact: !/\n/.test(text), saved: () => joined(store.pieces(savePlan(db))) };
}

// Every save must read back as the books; from compact text read, it is exactly JSON.stringify's
// text in ASCII (text read with spaces keeps them in the records not written since).
function assertSaved(book, label) {
  const text = book.saved();
  assert.ok(/^[\x00-\x7f]*$/.test(text), `${label}: ASCII only`);
  if (book.compact) assert.equal(text, asciiJSON(JSON.stringify(db)), label);
  assert.deepEqual(JSON.parse(text), JSON.parse(JSON.stringify(db)), label);
}

// A set-up book with enough records that its lists span several chunks, and text beyond ASCII.
function bigBook() {
  setDb(Object.assign(upgrade(seed()), { setup: true }));
  db.company.name = 'Café “Olé” \u2028 ☕';
  db.clients.push({ id: 'c1', name: 'Zoë', sites: [] }, { id: 'c2', name: 'Ana', sites: [] });
  saveItem(null, { name: 'Widget', type: 'product', track: true, price: 9 });
  receiveStock(db.items[0], { date: '2026-01-02', qty: 50, unitCost: 2, paidFrom: '1000' });
  for (let i = 0; i < 700; i++) {
    createInvoice({ clientId: i % 2 ? 'c1' : 'c2', date: '2026-01-05', lines: [{ desc: `Job ${i} – naïve`, qty: 1, price: 10 + i }] });
  }
  return JSON.stringify(db);
}

test('after every kind of change the saved text is what JSON.stringify gives', () => {
  for (const [label, text] of [['compact', bigBook()], ['indented, beyond ASCII', JSON.stringify(JSON.parse(bigBook()), null, 2)]]) {
    const book = readBooks(text);
    assert.ok(book.ok, `${label}: the bytes read are found`);
    assertSaved(book, `${label}: as read`);
    const steps = [
      ['payment', () => addPayment(db.invoices[3], { date: '2026-01-06', amount: 5, method: 'Cash', acct: '1000' })],
      ['payment removed', () => removePayment(db.invoices[3], db.invoices[3].payments[0].id)],
      ['invoice voided in the middle', () => voidInvoice(db.invoices[350])],
      ['sale of stock', () => createInvoice({ date: '2026-01-07', lines: [{ itemId: db.items[0].id, qty: 2, price: 9 }] })],
      ['customer edited, record added', () => { saveClient('c1', { name: 'Zoë B' }); saveSite('c1', null, { domain: 'x' }); }],
      ['customer deleted', () => { db.clients.push({ id: 'c3', name: 'Gone' }); deleteClient('c3'); }],
      ['item edited, stock counted', () => { saveItem(db.items[0], { name: 'Gadget', type: 'product', track: true }); adjustStock(db.items[0], { date: '2026-01-08', newQty: 40 }); }],
      ['item deleted', () => deleteItem(saveItem(null, { name: 'Spare', type: 'service' }))],
      ['expense added, edited, deleted', () => {
        const e = saveExpense(null, { date: '2026-01-09', amount: 12, payee: 'Shop', acct: '6200', paidFrom: '1000' });
        saveExpense(e, { date: '2026-01-09', amount: 15, payee: 'Shop', acct: '6200', paidFrom: '1000' });
        saveExpense(null, { date: '2026-01-10', amount: 3, payee: 'Café', acct: '6200', paidFrom: '1000' });
        deleteExpense(e);
      }],
      ['bill, payment, void', () => {
        const b = saveBill({ vendor: 'Supply Co', date: '2026-01-10', due: '2026-02-10' }, [{ acct: '6200', desc: '', amount: 40 }]);
        recordBillPayment(b.id, { date: '2026-01-11', amount: 10, acct: '1000' });
        voidBill(b.id);
      }],
      ['recurring schedule run and paused', () => {
        db.recurring.push({ id: 'r1', clientId: 'c1', lines: [{ desc: 'Plan', qty: 1, price: 30 }], taxRate: 0, terms: 15, freq: 'monthly', next: '2026-01-01', active: true, notes: '' });
        runRecurring('2026-03-01');
        change('recurring', db.recurring[0], { active: false });
      }],
      ['account added, renamed, deleted', () => {
        const a = saveAccount(null, { num: '6999', name: 'New', type: 'expense' });
        saveAccount(a, { num: '6999', name: 'Renamed', type: 'expense' });
        deleteAccount(a.id);
      }],
      ['manual entry and its removal', () => {
        const e = postManual('2026-01-12', 'Owner', [{ a: '1000', d: 7, c: 0 }, { a: '3000', d: 0, c: 7 }]);
        deleteManual(e.id);
      }],
      ['company settings', () => { db.company.nextInv = 5000; db.company.logo = 'data:image/png;base64,AAAA'; }],
      ['the first and last invoices removed', () => { db.invoices = db.invoices.slice(1, -1); }],
      ['a whole list replaced', () => { db.stock = db.stock.map((m) => ({ ...m })); }],
    ];
    for (const [name, act] of steps) {
      act();
      assertSaved(book, `${label}: ${name}`);
    }
  }
});

test('a refused action in the middle of several lists leaves the books deep-equal, and the save matches them', () => {
  const book = readBooks(bigBook());
  const before = structuredClone(db);
  assert.throws(() => tx(() => {
    addPayment(db.invoices[10], { date: '2026-01-06', amount: 5, method: 'Cash', acct: '1000' });
    saveClient('c2', { name: 'Renamed' });
    db.expenses.push({ id: 'x', amount: 1 });
    unpost('inv', db.invoices[20].id);
    post('2026-01-06', 'refused', [{ a: '1000', d: 1, c: 0 }, { a: 'gone', d: 0, c: 1 }]);
  }), { message: 'Entry uses an account that does not exist.' });
  assert.deepEqual(db, before);
  assertSaved(book, 'after the refusal');
});

test('a change the save cannot see fails loudly instead of saving stale text', () => {
  const book = readBooks(bigBook());
  sealBooks(); // as every action does before it runs
  const inv = db.invoices[5];
  assert.throws(() => { inv.notes = 'changed in place'; }, TypeError);
  assert.throws(() => { inv.lines[0].price = 1; }, TypeError);
  assert.throws(() => { db.journal[0].lines.push({ a: '1000', d: 1, c: 0 }); }, TypeError);
  // A record added since the last save is sealed by the save that writes it.
  db.clients.push({ id: 'c9', name: 'New' });
  book.saved();
  assert.throws(() => { db.clients.at(-1).name = 'Later'; }, TypeError);
  assertSaved(book, 'nothing changed in place');
});

test('the bytes read are found however the JSON is written, and refused when they do not match the books', () => {
  const cases = [
    ['brackets, quotes and escapes inside texts', '{"a":[{"t":"]},[\\"\\\\"},[1,[2,"]"]],"x"],"b":{"c":[3]},"d":[]}', true],
    ['a later key of the same name wins', '{"a":[1,2],"a":[3],"b":[true,null,false]}', true],
    ['spaces and line breaks everywhere', ' {\n "a" : [ 1 ,\t{ "b" : [ ] } ] ,\r\n "n": -1.5e3 }\n', true],
    ['not one object', '[1,2]', false],
  ];
  for (const [label, text, ok] of cases) {
    const doc = JSON.parse(text);
    const store = makeStore();
    assert.equal(kept(store, text, Array.isArray(doc) ? {} : doc), ok, label);
    if (!ok) continue;
    setDb(doc);
    assert.deepEqual(JSON.parse(joined(store.pieces(savePlan(db)))), JSON.parse(text), label);
  }
  // A book whose lists differ from what the page counted cannot be pieced together.
  const store = makeStore();
  assert.equal(kept(store, '{"a":[1]}', { a: [1, 2] }), false);
});

// The books of `text` read by a store as the worker reads them, in pieces of the given sizes taken
// in turn: whether they were whole, and the books built from what the store gave.
function readInPieces(store, text, sizes) {
  const bytes = new TextEncoder().encode(text);
  const { doc, take } = piecedBooks();
  store.begin(100);
  for (let at = 0, k = 0; at < bytes.length; k++) {
    const pieces = store.more(bytes.slice(at, at += sizes[k % sizes.length]));
    if (!pieces) return { whole: false };
    take(pieces);
  }
  return { whole: store.end(), doc };
}

test('books read in pieces of any size are what JSON.parse gives, and save from the bytes kept', () => {
  const big = bigBook();
  const texts = [
    ['brackets, quotes and escapes inside texts', '{"a":[{"t":"]},[\\"\\\\"},[1,[2,"]"]],"x"],"b":{"c":[3]},"d":[],"e\\u0041":"\\"}"}'],
    ['a later key of the same name wins, in the first place', '{"a":[1,2],"b":0,"a":[3],"c":[1],"c":{"x":1},"__proto__":[7]}'],
    ['spaces and line breaks everywhere', ' {\n "a" : [ 1 ,\t{ "b" : [ ] } ] ,\r\n "n": -1.5e3 }\n'],
    ['a large book beyond ASCII, indented', JSON.stringify(JSON.parse(big), null, 1)],
    ['a large book, compact', big],
  ];
  for (const [label, text] of texts) {
    for (const sizes of text.length < 1000 ? [[1], [3, 1, 7]] : [[3, 1, 7, 4093], [65536, 1000003]]) {
      const store = makeStore();
      const { whole, doc } = readInPieces(store, text, sizes);
      assert.equal(whole, true, label);
      assert.deepEqual(doc, JSON.parse(text), `${label}, pieces of ${sizes}`);
      assert.deepEqual(Object.keys(doc), Object.keys(JSON.parse(text)), `${label}: keys in order`);
      if (text.length > 1000) {
        upgrade(doc);
        assert.ok(store.place(baseChunks(doc)), label);
        setDb(doc);
        const saved = joined(store.pieces(savePlan(db)));
        assert.ok(/^[\x00-\x7f]*$/.test(saved), `${label}: saved in ASCII`);
        assert.deepEqual(JSON.parse(saved), JSON.parse(JSON.stringify(db)), label);
      }
    }
  }
  for (const bad of ['[1,2]', '{"a":[1,]}', '{"a":1', '{"a":1}x', '']) {
    assert.equal(readInPieces(makeStore(), bad, [2]).whole, false, bad);
  }
});

test('the whole text is JSON.stringify in ASCII, for small books and the browser copy', () => {
  setDb(Object.assign(upgrade(seed()), { setup: true }));
  db.company.name = 'Ünïcode “quoted” \u2028 😀';
  db.extra = undefined;
  const text = booksText(db);
  assert.ok(/^[\x00-\x7f]*$/.test(text));
  assert.deepEqual(JSON.parse(text), JSON.parse(JSON.stringify(db)));
  assert.ok(text.includes('\\u00dc') && text.includes('\\ud83d\\ude00'));
});

test('a save writes only the chunks its change touched', () => {
  const book = readBooks(bigBook());
  book.saved();
  const written = (act) => {
    act();
    return savePlan(db).add.map(([, text]) => (text.match(/"id":/g) || []).length);
  };
  // The payment replaces one invoice and appends one entry: the invoice's chunk and the short
  // chunk at the end of the journal are written again, nothing else.
  const pay = written(() => addPayment(db.invoices[300], { date: '2026-01-06', amount: 5, method: 'Cash', acct: '1000' }));
  assert.equal(pay.length, 2);
  assert.ok(pay.every((n) => n <= 256 * 3), `${pay}`);
  assert.deepEqual(written(() => {}), [], 'nothing changed, nothing written');
});
