// How the page starts under a host that has no books for it, or cannot hand them over, while the
// browser still holds a copy from an earlier version: the copy is never taken and is removed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { db } from '../src/core/books.js';
import { io, serverMode, turnedAway } from '../src/core/host-link.js';
import { load } from '../src/core/load.js';

globalThis.twKey = 'k1';
const body = { innerHTML: '' };
globalThis.document = { body, getElementById: () => null };
const copy = JSON.stringify({ setup: true, company: { name: 'Copy in the browser' } });

// Starts the page against a fake host answering /api/data with `books` (the rest answer ok),
// with the browser holding a copy of books.
async function startPage(books) {
  const store = new Map([['tw_books', copy]]);
  io.storage = () => ({
    getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v), removeItem: (k) => store.delete(k),
  });
  const sent = [];
  io.fetch = async (url, opts = {}) => {
    sent.push({ url, body: opts.body });
    if (url === '/api/data') return books();
    return new Response('{"ok":true}', { headers: { 'X-TW-Server': '1.2.0' } });
  };
  await load();
  await new Promise((r) => setTimeout(r, 20));
  return { store, saves: sent.filter((r) => r.url === '/api/save') };
}

test('a host with no books yet gets a new set, and the browser\'s copy is neither taken nor kept', async () => {
  const { store, saves } = await startPage(() => new Response('null', { headers: { 'X-TW-Server': '1.2.0' } }));
  assert.equal(serverMode, true);
  assert.equal(db.setup, false, 'a new set of books');
  assert.equal(store.size, 0);
  assert.equal(saves.length, 1);
  assert.equal(JSON.parse(saves[0].body).setup, false);
});

test('a host that cannot hand over the books leaves the page on its reason, with nothing taken from the browser', async () => {
  const { store, saves } = await startPage(() => new Response(
    '{"ok":false,"error":"The books file is damaged and could not be set aside: denied"}',
    { status: 500, headers: { 'X-TW-Server': '1.2.0' } },
  ));
  assert.equal(turnedAway, true);
  assert.equal(body.innerHTML, '<p class="turned-away">Tillwright could not open your books. ' +
    'The books file is damaged and could not be set aside: denied</p>');
  assert.equal(store.size, 0);
  assert.equal(saves.length, 0);
  assert.notEqual(db.company?.name, 'Copy in the browser');
});
