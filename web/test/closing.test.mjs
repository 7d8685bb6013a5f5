// Closing the books, the owner's side: the password kept as a PBKDF2 hash and checked byte by byte,
// the limit on wrong tries, and what each change to the setting says and asks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync } from 'node:crypto';
import {
  ITERATIONS, WRONG, makePassword, passwordChecker, passwordFits, sameBytes, waitWords,
} from '../src/settings/closing-password.js';
import { closingChange, closingState } from '../src/settings/closing-change.js';
import { longDate } from '../src/core/util.js';

// A closing record for `text` made the standard way, with few rounds so that tables stay quick.
function quickRecord(text, iter = 1000) {
  const salt = Buffer.from('00112233445566778899aabbccddeeff', 'hex');
  return { date: '2025-12-31', salt: salt.toString('hex'), hash: pbkdf2Sync(text, salt, iter, 32, 'sha256').toString('hex'), iter };
}

test('a made password is a salted PBKDF2-SHA-256 hash that any implementation can check', async () => {
  const made = await makePassword('Tulip-42');
  assert.equal(made.iter, ITERATIONS);
  assert.ok(ITERATIONS >= 310000);
  assert.match(made.salt, /^[0-9a-f]{32}$/);
  assert.equal(made.hash, pbkdf2Sync('Tulip-42', Buffer.from(made.salt, 'hex'), made.iter, 32, 'sha256').toString('hex'));
  assert.ok(!JSON.stringify(made).includes('Tulip'));
  const again = await makePassword('Tulip-42');
  assert.notEqual(again.salt, made.salt);
  assert.notEqual(again.hash, made.hash);
  assert.equal(await passwordFits('Tulip-42', made), true);
});

test('only the very password fits', async () => {
  const kept = quickRecord('Café Ünter 7');
  const cases = [
    ['Café Ünter 7', true],
    ['Café Ünter 7'.normalize('NFD'), true], // the same letters typed as base and accent
    ['café Ünter 7', false],
    ['Café Ünter 7 ', false],
    ['Café Ünter', false],
    ['', false],
  ];
  for (const [typed, fits] of cases) assert.equal(await passwordFits(typed, kept), fits, JSON.stringify(typed));
  for (const none of [undefined, { date: '2025-12-31', salt: '', hash: '', iter: 0 }, { ...kept, iter: 0 }]) {
    assert.equal(await passwordFits('', none), false);
  }
});

test('comparing hashes looks at every byte wherever the first difference is', () => {
  const bytes = (...b) => Uint8Array.from(b);
  assert.equal(sameBytes(bytes(1, 2, 3), bytes(1, 2, 3)), true);
  assert.equal(sameBytes(bytes(1, 2, 3), bytes(1, 2, 4)), false);
  assert.equal(sameBytes(bytes(1, 2, 3), bytes(1, 2)), false);
  assert.equal(sameBytes(bytes(), bytes()), true);
  // Counts the bytes read: a comparison that stopped at the first difference would read one.
  const counted = (arr, reads) => new Proxy(arr, {
    get(t, k) {
      if (typeof k === 'string' && /^\d+$/.test(k)) reads.push(Number(k));
      return typeof t[k] === 'function' ? t[k].bind(t) : t[k];
    },
  });
  for (const at of [0, 15, 31]) {
    const a = new Uint8Array(32);
    const b = new Uint8Array(32);
    b[at] = 1;
    const reads = [];
    assert.equal(sameBytes(counted(a, reads), counted(b, reads)), false);
    assert.equal(reads.length, 64, `difference at ${at}`);
  }
});

test('every fifth wrong try in a row costs a 30-second wait; a right one starts the count again', async () => {
  let clock = 1_000_000;
  const checker = passwordChecker(() => clock);
  const kept = quickRecord('right');
  const refusal = (text) => checker.check(text, kept).then(() => 'accepted', (e) => e.message);
  // [seconds passed before the try, password typed, what it gives]
  const steps = [
    [0, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG],
    [0, 'wrong', waitWords(30)],
    [10, 'right', 'Too many wrong tries. Try again in 20 seconds.'],
    [19.5, 'right', 'Too many wrong tries. Try again in 1 second.'],
    [0.5, 'right', 'accepted'],
    [0, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG],
    [0, 'right', 'accepted'],
    [0, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG],
    [0, 'wrong', waitWords(30)],
    [30, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG], [0, 'wrong', WRONG],
    [0, 'wrong', waitWords(30)],
  ];
  for (const [i, [wait, typed, want]] of steps.entries()) {
    clock += wait * 1000;
    assert.equal(await refusal(typed), want, `step ${i + 1}`);
  }
});

test('the state in words', () => {
  const pw = quickRecord('x');
  const cases = [
    [undefined, 'Open: nothing is closed.'],
    [{ date: '', salt: '', hash: '', iter: 0 }, 'Open: nothing is closed.'],
    [{ ...pw, date: '' }, 'Open: nothing is closed. The closing password stays set.'],
    [{ date: '2025-12-31', salt: '', hash: '', iter: 0 }, 'Closed through December 31, 2025.'],
    [pw, 'Closed through December 31, 2025, with a password.'],
  ];
  for (const [closing, said] of cases) assert.equal(closingState(closing), said);
  assert.equal(longDate('2024-02-29'), 'February 29, 2024');
});

test('each change names itself for the history and asks the password only when it opens dates or touches it', () => {
  const TODAY = '2026-03-15';
  const pw = quickRecord('x');
  const bare = { date: '2025-12-31', salt: '', hash: '', iter: 0 };
  const want = (date, password = 'keep') => ({ date, password });
  // [before, wanted, act, asks, future]
  const cases = [
    [undefined, want('2025-12-31'), 'Books closed through December 31, 2025', false, false],
    [undefined, want('2025-12-31', 'new'), 'Books closed through December 31, 2025; closing password set', false, false],
    [bare, want('2026-01-31'), 'Closing date moved from December 31, 2025 to January 31, 2026', false, false],
    [pw, want('2026-01-31'), 'Closing date moved from December 31, 2025 to January 31, 2026', false, false],
    [bare, want('2025-06-30'), 'Closing date moved from December 31, 2025 to June 30, 2025', false, false],
    [pw, want('2025-06-30'), 'Closing date moved from December 31, 2025 to June 30, 2025', true, false],
    [pw, want(''), 'Closing date cleared', true, false],
    [bare, want(''), 'Closing date cleared', false, false],
    [pw, want('2025-12-31', 'new'), 'Closing password changed', true, false],
    [pw, want('2025-12-31', 'remove'), 'Closing password removed', true, false],
    [bare, want('2025-12-31', 'new'), 'Closing password set', false, false],
    [pw, want('2026-06-30'), 'Closing date moved from December 31, 2025 to June 30, 2026', false, true],
    [{ ...pw, date: '' }, want('2026-03-16'), 'Books closed through March 16, 2026', false, true],
    [undefined, want(TODAY), 'Books closed through March 15, 2026', false, false],
    [pw, want('2025-06-30', 'remove'),
      'Closing date moved from December 31, 2025 to June 30, 2025; closing password removed', true, false],
  ];
  for (const [before, wanted, act, asks, future] of cases) {
    assert.deepEqual(closingChange(before, wanted, TODAY), { act, asks, future }, act);
  }
  for (const [before, wanted] of [[undefined, want('')], [pw, want('2025-12-31')], [bare, want('2025-12-31', 'remove')]]) {
    assert.equal(closingChange(before, wanted, TODAY), null);
  }
});
