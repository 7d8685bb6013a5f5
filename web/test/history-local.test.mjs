// Without a host the page keeps the history in the browser's storage, chained as the host chains it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { HISTORY_KEY, ChainCheck } from '../src/core/history-chain.js';
import { keepInBrowser } from '../src/core/history-local.js';

const storage = () => {
  const m = new Map();
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)) };
};
const event = (act) => JSON.stringify({ id: act, at: '2026-12-18T10:00:00-05:00', do: 'edited', act, recs: [], ch: [] }) + '\n';

test('saves one after another make one chain that checks out, numbered from 1', () => {
  const s = storage();
  keepInBrowser(s, event('one') + event('two'));
  keepInBrowser(s, '');
  keepInBrowser(s, event('three'));
  const lines = s.getItem(HISTORY_KEY).trim().split('\n');
  assert.deepEqual(lines.map((l) => [JSON.parse(l).n, JSON.parse(l).act]), [[1, 'one'], [2, 'two'], [3, 'three']]);
  const check = new ChainCheck(lines);
  check.step();
  assert.equal(check.problem, null);
});

test('a storage that refuses the write throws, so the save reports it', () => {
  const s = storage();
  s.setItem = () => { throw new Error('quota'); };
  assert.throws(() => keepInBrowser(s, event('one')), /quota/);
});
