#!/usr/bin/env node
// Writes a long history of changes for performance work: history.jsonl beside the generated book
// (tools/gen-book.mjs), its events naming that book's records (invoices edited and voided,
// customers, expenses and bills made and changed, journal entries removed whole), by three users
// over the five years the book covers, a few in closed periods and some made with the closing
// password. Lines are chained with the page's own chainLine, so the Audit Trail's check finds
// them good. The same seed gives the same file.
//
//   node tools/gen-history.mjs [--book file] [--events N] [--seed N]
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chainLine, readLine } from '../web/src/core/history-chain.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const o = { book: join(root, 'build', 'bench', 'books.json'), events: 150000, seed: 1 };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i].replace(/^--/, '');
    const v = argv[++i];
    if (!(k in o) || v === undefined) throw new Error('usage: gen-history.mjs [--book file] [--events N] [--seed N]');
    o[k] = k === 'book' ? resolve(v) : Number(v);
  }
  return o;
}

// mulberry32: a small seeded generator, the only randomness here.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const pad = (n) => String(n).padStart(2, '0');
// Local time as the page writes it, with the offset of US Eastern time (daylight time in summer).
function written(ms) {
  const d = new Date(ms);
  const summer = d.getUTCMonth() >= 2 && d.getUTCMonth() <= 9;
  const local = new Date(ms + (summer ? -4 : -5) * 3600000);
  return `${local.getUTCFullYear()}-${pad(local.getUTCMonth() + 1)}-${pad(local.getUTCDate())}T${pad(local.getUTCHours())}:` +
    `${pad(local.getUTCMinutes())}:${pad(local.getUTCSeconds())}${summer ? '-04:00' : '-05:00'}`;
}

const o = parseArgs(process.argv.slice(2));
const book = JSON.parse(readFileSync(o.book, 'utf8'));
const rnd = random(o.seed);
// How far through the five years the event being made is (0 to 1): records are picked from about
// the same point of their lists, which the book keeps in date order, mostly from before it.
let through = 0;
const pick = (list) => {
  const at = Math.floor((through + (rnd() - 0.8) * 0.05) * list.length);
  return list[Math.min(list.length - 1, Math.max(0, at))];
};
const NOTES = ['Deliver to the back door', 'Net 30 agreed by phone', 'Customer asked for a copy by mail', '', 'Paid in part, rest next week'];

// Each maker gives [do, act, recs, ch, on (the earliest date touched)] for a record of the book.
const MAKERS = [
  [30, () => {
    const inv = pick(book.invoices);
    return ['edited', `Invoice ${inv.num} edited`, [['invoices', inv.id, inv.num]],
      [{ k: 'invoices', id: inv.id, f: 'notes', was: inv.notes || '', now: pick(NOTES) },
        { k: 'invoices', id: inv.id, f: 'terms', was: inv.terms ?? 15, now: pick([15, 30, 45]) }], inv.date];
  }],
  [20, () => {
    const inv = pick(book.invoices);
    return ['created', `Invoice ${inv.num} created`, [['invoices', inv.id, inv.num], ['journal', `j${inv.id}`, '']], [], inv.date];
  }],
  [8, () => {
    const inv = pick(book.invoices);
    return ['voided', `Invoice ${inv.num} voided`, [['invoices', inv.id, inv.num]],
      [{ k: 'invoices', id: inv.id, f: 'void', was: false, now: true }], inv.date];
  }],
  [12, () => {
    const e = pick(book.expenses);
    return ['edited', `Expense to ${e.payee} edited`, [['expenses', e.id, e.payee]],
      [{ k: 'expenses', id: e.id, f: 'memo', was: e.memo || '', now: `${e.memo || 'Receipt'} (checked)` },
        { k: 'expenses', id: e.id, f: 'amount', was: e.amount, now: Math.round(e.amount * 105) / 100 }], e.date];
  }],
  [10, () => {
    const c = pick(book.clients);
    return ['edited', `Customer ${c.name} edited`, [['clients', c.id, c.name]],
      [{ k: 'clients', id: c.id, f: 'phone', was: c.phone || '', now: `555-${String(Math.floor(rnd() * 10000)).padStart(4, '0')}` }], ''];
  }],
  [8, () => {
    const j = pick(book.journal);
    return ['removed', 'Journal entry removed', [['journal', j.id, j.ref || '']], [{ k: 'journal', id: j.id, gone: j }], j.date];
  }],
  [7, () => {
    const b = pick(book.bills);
    return ['edited', `Bill ${b.ref || b.vendor} edited`, [['bills', b.id, b.ref || b.vendor]],
      [{ k: 'bills', id: b.id, f: 'due', was: b.due, now: b.due }], b.date];
  }],
  [5, () => {
    const it = pick(book.items);
    return ['edited', `Item ${it.name} edited`, [['items', it.id, it.name]],
      [{ k: 'items', id: it.id, f: 'price', was: it.price, now: Math.round(it.price * 110) / 100 }], ''];
  }],
];
const WEIGHT = MAKERS.reduce((s, [w]) => s + w, 0);
const make = () => {
  let r = rnd() * WEIGHT;
  for (const [w, fn] of MAKERS) if ((r -= w) < 0) return fn();
  return MAKERS[0][1]();
};

const end = Date.now();
const start = end - 5 * 365 * 86400000;
const step = (end - start) / o.events;
let prev = '';
const out = [];
for (let n = 1; n <= o.events; n++) {
  through = (n - 1) / o.events;
  const ms = start + (n - 1) * step + rnd() * step * 0.9;
  const at = written(ms);
  const [act0, act, recs, ch, on] = make();
  const closed = `${Number(at.slice(0, 4)) - 1}-12-31`;
  const ev = { id: `h${n.toString(36)}${Math.floor(rnd() * 1e9).toString(36)}`, at, do: act0, act, recs, ch };
  if (on) ev.on = on;
  ev.closed = closed;
  if (on && on <= closed && rnd() < 0.5) ev.ex = 1;
  const user = rnd() < 0.6 ? 'pat' : rnd() < 0.75 ? 'sam' : 'lee';
  const line = chainLine(prev, n, user, JSON.stringify(ev));
  prev = readLine(line).hash;
  out.push(line);
}
const file = join(dirname(o.book), 'history.jsonl');
writeFileSync(file, `${out.join('\n')}\n`);
console.log(`history     ${o.events.toLocaleString('en-US')} events, ${statSync(file).size.toLocaleString('en-US')} bytes → ${file}`);
