import { test } from 'node:test';
import assert from 'node:assert/strict';
import { firstDate, rangeBalances, removed } from '../src/core/ledger-index.js';

// The plain reading of the journal that the index must always agree with, to the cent.
function naive(journal, from, to) {
  const bal = {};
  for (const e of journal) {
    if ((from && e.date < from) || (to && e.date > to)) continue;
    for (const l of e.lines) bal[l.a] = Math.round(((bal[l.a] || 0) + l.d - l.c) * 100) / 100;
  }
  return bal;
}

// A small deterministic generator, so a failure can be replayed.
function rng(seed) {
  let s = seed;
  return () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
}

test('the index agrees with a plain pass through appends, removals, replacements and any range', () => {
  const rand = rng(7);
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const dates = ['2024-12-31', '2025-01-01', '2025-01-15', '2025-02-28', '2025-03-01', '2026-06-20', ''];
  const accts = ['1000', '1100', '4000', '6200', 'x9'];
  const entry = () => {
    const amt = Math.round(rand() * 100000) / 100;
    return { date: pick(dates), lines: [{ a: pick(accts), d: amt, c: 0 }, { a: pick(accts), d: 0, c: amt }] };
  };
  let journal = [];
  for (let step = 0; step < 300; step++) {
    const r = rand();
    if (r < 0.6) journal.push(entry());
    else if (r < 0.7) journal = journal.filter(() => rand() > 0.1); // entries dropped unannounced
    else if (r < 0.8) { // an unpost, which tells the index what it took out
      const old = journal;
      const gone = [];
      journal = old.filter((e) => rand() > 0.1 || !gone.push(e));
      removed(old, journal, gone);
    }
    else if (r < 0.9) journal = JSON.parse(JSON.stringify(journal)); // books reloaded
    else if (journal.length) { // same length, one entry swapped, as a delete-and-repost gives
      const at = Math.floor(rand() * journal.length);
      journal = journal.map((e, i) => (i === at ? entry() : e));
    }
    const from = pick([...dates, '']);
    const to = pick([...dates, '']);
    assert.deepEqual(rangeBalances(journal, from, to), naive(journal, from, to), `step ${step} ${from}..${to}`);
    const dated = journal.map((e) => e.date).filter(Boolean).sort();
    assert.equal(firstDate(journal), dated[0] ?? '', `step ${step} first date`);
  }
});
