// The saved text of the books: the same as JSON.stringify however the journal changed between saves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db, seed, setDb, tx, upgrade } from '../src/core/books.js';
import { booksText } from '../src/core/books-text.js';
import { post, unpost } from '../src/core/ledger.js';

const same = () => assert.equal(booksText(db), JSON.stringify(db));

test('each save gives what JSON.stringify gives, through posting, removing, a refused change and a reload', () => {
  setDb(Object.assign(upgrade(seed()), { setup: true }));
  same();
  const [cash, sales] = [db.accounts[0].id, db.accounts.find((a) => a.type === 'income').id];
  post('2026-01-02', 'Sale – “Ünïcode” \u2028 line', [{ a: cash, d: 10, c: 0 }, { a: sales, d: 0, c: 10 }], { t: 'inv', id: 'i1' });
  same();
  post('2026-01-03', 'Second', [{ a: cash, d: 5, c: 0 }, { a: sales, d: 0, c: 5 }], { t: 'inv', id: 'i2' });
  same();
  assert.throws(() => tx(() => { unpost('inv', 'i1'); throw new Error('refused'); }));
  same();
  unpost('inv', 'i1');
  same();
  db.journal.push(undefined, null); // nothing writes these; the text still matches JSON.stringify
  same();
  db.journal.length = 0;
  db.extra = undefined;
  same();
  setDb(JSON.parse(JSON.stringify(db)));
  same();
  setDb({});
  same();
});

test('a saved entry cannot be changed in place, so its kept text never falls behind', () => {
  setDb(Object.assign(upgrade(seed()), { setup: true }));
  const [cash, sales] = [db.accounts[0].id, db.accounts.find((a) => a.type === 'income').id];
  const e = post('2026-01-02', 'Sale', [{ a: cash, d: 10, c: 0 }, { a: sales, d: 0, c: 10 }], { t: 'inv', id: 'i1' });
  booksText(db);
  assert.throws(() => { e.memo = 'changed'; }, TypeError);
  assert.throws(() => { e.lines[0].d = 99; }, TypeError);
  assert.throws(() => { e.src.id = 'i2'; }, TypeError);
  same();
});
