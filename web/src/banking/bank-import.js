// Bringing a read statement into the books: which of our accounts each statement account is
// (remembered by the bank's account id, kept only as a digest and its last four digits), whether
// the file agrees with its own balances, and the accepted lines recorded all at once as one
// import that one step undoes.
import { acct, change, db, latest, r2, seal, sum, today, tx, uid } from '../core/books.js';
import { post, unpostKeys } from '../core/ledger.js';
import { hasRegister, recKey } from './register.js';
import { addPayment, invoice, invTotals } from '../sales/invoices.js';
import { billById, billOwed, payBill } from '../purchases/bills.js';
import { categoryOpts, saveExpense } from '../purchases/expenses.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('statements', { noun: 'Bank statement', plural: 'Bank statements', label: (r) => r.file || '' });
recordKind('bankLines', { noun: 'Bank line', plural: 'Bank lines', label: (r) => r.payee || '' });
recordKind('bankLinks', { noun: 'Bank link', plural: 'Bank links', label: (r) => (r.last4 ? `ending ${r.last4}` : '') });
recordKind('bankProfiles', { noun: 'Bank file layout', plural: 'Bank file layouts', label: () => '' });

// A digest of a text (two 32-bit FNV-1a passes with different seeds), so the books can recognise
// an account number without keeping it.
function digest(text) {
  let a = 0x811c9dc5;
  let b = 0x01000193 ^ 0x5bd1e995;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995) ^ (b >>> 15);
  }
  return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0');
}

/** The last four characters of an account number that are digits or letters ("" for none). */
export const last4 = (id) => String(id ?? '').replace(/[^0-9a-z]/gi, '').slice(-4);

/** How a statement account is recognised next time: its bank and account ids, or for a file
 *  without ids (CSV, QIF) its layout and account name. */
export function linkKey(format, account, sig = '') {
  const family = format.startsWith('ofx') ? 'ofx' : format;
  return digest([family, account.bankId, account.acctId, account.acctId ? '' : sig].join('\n'));
}

/** The account of ours that the statement account was linked to last time, or "". */
export function linkedAcct(key) {
  const link = db.bankLinks.find((l) => l.key === key);
  return link && acct(link.acct) ? link.acct : '';
}

/** How the file's own balances compare with its lines: null when it gives no opening and closing
 *  balance; else { adds (true when opening + lines = closing), off (closing less the sum, in
 *  dollars), inverted (true when the lines with their signs turned add up instead) }. */
export function balanceCheck(account) {
  if (!account.opening || !account.balance) return null;
  const total = Math.round(sum(account.lines, (l) => l.amount) * 100);
  const open = Math.round(account.opening.amount * 100);
  const close = Math.round(account.balance.amount * 100);
  return { adds: open + total === close, off: (close - open - total) / 100, inverted: total !== 0 && open - total === close };
}

/** The statement account with the sign of every line and balance-free amount turned. */
export const invertSigns = (account) => ({ ...account, lines: account.lines.map((l) => ({ ...l, amount: r2(-l.amount) })) });

// The account a new record for a line goes to, by number, when neither a rule nor history says.
const byNum = (num) => db.accounts.find((a) => String(a.num) === num)?.id || '';

/** The fees account a batch deposit's difference goes to. */
export const feesAcct = () => byNum('6300') || db.accounts.find((a) => a.type === 'expense')?.id || '';

const isCategory = (id) => categoryOpts().some(([v]) => v === id);

// Posts a new record for a line into account `own` from plan { payee, acct, split, memo }: money
// out to one category is an expense; money in, or a split, is an entry. Gives its record key.
function postNew(line, own, plan) {
  const amount = Math.abs(line.amount);
  const payee = plan.payee || line.payee || line.memo || 'Bank line';
  const memo = plan.memo || (line.payee && line.memo && line.memo !== line.payee ? line.memo : '');
  if (line.amount < 0 && !plan.split?.length && isCategory(plan.acct)) {
    const e = saveExpense(null, { date: line.date, amount, payee, acct: plan.acct, paidFrom: own, memo });
    return `exp:${e.id}`;
  }
  const shares = plan.split?.length ? plan.split : [{ acct: plan.acct, pct: 100 }];
  const lines = [];
  let left = Math.round(amount * 100);
  shares.forEach((s, i) => {
    const c = i === shares.length - 1 ? left : Math.round((amount * 100 * s.pct) / 100);
    left -= c;
    lines.push(line.amount > 0 ? { a: s.acct, d: 0, c: c / 100 } : { a: s.acct, d: c / 100, c: 0 });
  });
  lines.push(line.amount > 0 ? { a: own, d: amount, c: 0 } : { a: own, d: 0, c: amount });
  const id = uid();
  post(line.date, `${line.amount > 0 ? 'Deposit' : 'Payment'} – ${payee}${memo ? ` – ${memo}` : ''}`, lines, { t: 'je', id });
  return `je:${id}`;
}

// One transfer entry between `own` and `other` for the line's amount. Gives its record key.
function postTransfer(line, own, other) {
  const amount = Math.abs(line.amount);
  const id = uid();
  const [to, from] = line.amount > 0 ? [own, other] : [other, own];
  post(line.date, `Transfer – ${line.payee || line.memo || 'between accounts'}`,
    [{ a: to, d: amount, c: 0 }, { a: from, d: 0, c: amount }], { t: 'je', id });
  return `je:${id}`;
}

// The entry of a record key standing alone (two lines), or null.
const twoLineEntry = (key) => {
  const found = db.journal.filter((e) => recKey(e) === key);
  return found.length === 1 && found[0].lines.length === 2 ? found[0] : null;
};

// Puts `neu` in the journal where `old` stands, keeping the order of the entries.
function swapEntry(old, neu) {
  db.journal = db.journal.map((e) => (e === old ? neu : e));
}

// Makes the record `key` of another register the transfer it is: its entry's other line (the
// category the earlier import or the owner chose) moves to `own`, in place and under the same
// key, so the statement lines that cleared it still do. Gives what undo needs, or null when the
// record is not one two-line entry.
function makeTransfer(key, own) {
  const entry = twoLineEntry(key);
  if (!entry) return null;
  const other = entry.lines.findIndex((l) => !hasRegister(acct(l.a)));
  if (other < 0) return null;
  const lines = entry.lines.map((l, i) => (i === other ? { ...l, a: own } : l));
  swapEntry(entry, seal({ ...entry, memo: `Transfer – ${entry.memo}`, lines }));
  const redo = { key, entry, acct: '' };
  if (key.startsWith('exp:')) {
    const e = db.expenses.find((x) => `exp:${x.id}` === key);
    if (e) { redo.acct = e.acct; change('expenses', e, { acct: own }); }
  }
  return redo;
}

// Takes back what makeTransfer did.
function unmakeTransfer(redo) {
  const now = db.journal.find((e) => e.id === redo.entry.id);
  if (now) swapEntry(now, redo.entry);
  const e = redo.acct && db.expenses.find((x) => `exp:${x.id}` === redo.key);
  if (e) change('expenses', e, { acct: redo.acct });
}

// Carries out one line's plan in account `own`; gives { recs (keys it clears), made (keys it
// created), cat (the account posted to), redo (a record of another register it made a transfer) }.
function carryOut(line, own, plan) {
  if (!plan) return { recs: [], made: [], cat: '' };
  if (plan.kind === 'clear') {
    const recs = [...plan.keys];
    const made = [];
    if (plan.fee > 0) {
      const id = uid();
      post(line.date, `Card processing fees – ${line.payee || 'deposit'}`,
        [{ a: feesAcct(), d: plan.fee / 100, c: 0 }, { a: own, d: 0, c: plan.fee / 100 }], { t: 'je', id });
      recs.push(`je:${id}`);
      made.push(`je:${id}`);
    }
    return { recs, made, cat: '' };
  }
  if (plan.kind === 'invoices' || plan.kind === 'bills') {
    const made = plan.ids.map((id) => {
      if (plan.kind === 'bills') {
        const b = billById(id);
        return `billpay:${payBill(b, { date: line.date, amount: billOwed(b), acct: own, ref: line.check || '' }).id}`;
      }
      const inv = invoice(id);
      if (!inv) throw new Error('An invoice this line was matched to no longer exists.');
      const pay = addPayment(inv, { date: line.date, amount: invTotals(inv).due, method: line.check ? 'Check' : 'ACH', acct: own, ref: line.check || '' });
      return `pay:${pay.id}`;
    });
    return { recs: made, made, cat: '' };
  }
  if (plan.kind === 'transfer') {
    const redo = plan.other && makeTransfer(plan.other, own);
    if (redo) return { recs: [plan.other], made: [], cat: plan.acct, redo };
    const key = postTransfer(line, own, plan.acct);
    return { recs: [key], made: [key], cat: plan.acct };
  }
  const key = postNew(line, own, plan);
  return { recs: [key], made: [key], cat: plan.split?.length ? '' : plan.acct };
}

/** Records an import all at once, all or nothing, and gives its statements. `parts` is one entry
 *  per linked statement account: { acct (ours), account (the statement account as read), key
 *  (its link key), lines: [{ line, take, plan, status }] } — a line not taken is kept as
 *  excluded. Lines whose plan is a transfer paired with a line of another part clear the one
 *  transfer entry in both accounts. */
export function acceptImport({ file, format, profile, parts }) {
  if (!parts.some((p) => p.lines.some((x) => x.take))) {
    throw new Error('No line is ticked. Lines already in your books are never imported twice.');
  }
  return tx(() => {
    const batch = uid();
    const made = new Map(parts.map((p) => [p.acct, []]));
    const redone = new Map(parts.map((p) => [p.acct, []]));
    const recsOf = new Map(); // "acct|index" of a paired line → the keys the pair's transfer cleared
    const stmts = parts.map((p) => {
      const id = uid();
      let newLink = false;
      const had = db.bankLinks.find((l) => l.key === p.key);
      if (!had) {
        db.bankLinks.push({ id: uid(), key: p.key, last4: last4(p.account.acctId), acct: p.acct });
        newLink = true;
      } else if (had.acct !== p.acct) change('bankLinks', had, { acct: p.acct });
      return { id, p, newLink, prevLink: had && had.acct !== p.acct ? had.acct : '' };
    });
    for (const { id, p } of stmts) {
      p.lines.forEach((x, i) => {
        const paired = recsOf.get(`${p.acct}|${i}`);
        let out;
        if (paired) out = { recs: paired, made: [], cat: '' };
        else if (!x.take) out = { recs: [], made: [], cat: '' };
        else out = carryOut(x.line, p.acct, x.plan);
        if (!paired && x.take && x.plan?.kind === 'transfer' && x.plan.pair) {
          recsOf.set(`${x.plan.pair.acct}|${x.plan.pair.index}`, out.recs);
        }
        made.get(p.acct).push(...out.made);
        if (out.redo) redone.get(p.acct).push(out.redo);
        const l = x.line;
        db.bankLines.push({
          id: uid(), stmt: id, acct: p.acct, date: l.date, amount: l.amount, payee: l.payee, memo: l.memo,
          fitid: l.fitid, check: l.check, key: x.key || '',
          status: paired ? 'transfer' : x.take ? x.status : x.status === 'duplicate' ? 'duplicate' : 'excluded',
          recs: out.recs, cat: out.cat,
        });
      });
    }
    // The CSV layout is remembered for the file's header; columns the owner changed replace the old.
    const had = profile && db.bankProfiles.find((x) => x.sig === profile.sig);
    const profileId = profile && !had ? uid() : '';
    if (profileId) db.bankProfiles.push({ ...profile, id: profileId });
    else if (had) change('bankProfiles', had, { ...profile, id: had.id });
    return stmts.map(({ id, p, newLink, prevLink }) => {
      const a = p.account;
      const s = {
        id, batch, acct: p.acct, link: p.key, file, format, date: today(), start: a.start, end: a.end,
        balance: a.balance ? { ...a.balance } : null, opening: a.opening ? { ...a.opening } : null,
        count: p.lines.filter((x) => x.take).length, made: made.get(p.acct), redone: redone.get(p.acct),
        newLink, prevLink, profile: profileId,
      };
      db.statements.push(s);
      return seal(s);
    });
  }, { do: 'imported', act: `Bank statement ${file || ''} imported`.replace(/\s+/g, ' ') });
}

// Takes out the records an import made, by their keys: their entries in one pass over the journal
// (an import can make thousands), then the expenses, and the payments from their invoices and bills.
function unmake(keys) {
  unpostKeys(keys);
  const ids = (t) => new Set(keys.filter((k) => k.startsWith(`${t}:`)).map((k) => k.slice(t.length + 1)));
  const exp = ids('exp');
  if (exp.size) db.expenses = db.expenses.filter((e) => !exp.has(e.id));
  for (const [list, t] of [['invoices', 'pay'], ['bills', 'billpay']]) {
    const pays = ids(t);
    if (!pays.size) continue;
    for (const x of db[list]) {
      if ((x.payments || []).some((p) => pays.has(p.id))) change(list, x, { payments: x.payments.filter((p) => !pays.has(p.id)) });
    }
  }
}

/** The statements imported together with `stmt` (one file), `stmt` among them. */
export const batchOf = (stmt) => db.statements.filter((s) => s.batch === stmt.batch);

/** Undoes the import that brought `stmt` in, whole: the records it made are removed, the records
 *  it matched are no longer cleared, its statement lines, new links and layout go. All or nothing. */
export function undoStatement(stmt) {
  return tx(() => {
    const s = latest('statements', stmt);
    const all = batchOf(s);
    const ids = new Set(all.map((x) => x.id));
    unmake(all.flatMap((x) => x.made));
    for (const x of all) for (const redo of [...(x.redone || [])].reverse()) unmakeTransfer(redo);
    db.bankLines = db.bankLines.filter((l) => !ids.has(l.stmt));
    for (const x of all) {
      const link = db.bankLinks.find((l) => l.key === x.link);
      if (link && x.newLink) db.bankLinks = db.bankLinks.filter((l) => l !== link);
      else if (link && x.prevLink) change('bankLinks', link, { acct: x.prevLink });
      if (x.profile) db.bankProfiles = db.bankProfiles.filter((p) => p.id !== x.profile);
    }
    db.statements = db.statements.filter((x) => !ids.has(x.id));
    return all.length;
  }, { do: 'undone', act: `Bank statement ${stmt.file || ''} import undone`.replace(/\s+/g, ' ') });
}

/** The latest statement imported into the account that gives a closing balance, or null. */
export function lastBalance(acctId) {
  let best = null;
  for (const s of db.statements) {
    if (s.acct === acctId && s.balance && (!best || s.balance.date > best.balance.date)) best = s;
  }
  return best;
}

/** The statements imported into the account, newest first. */
export const statementsOf = (acctId) =>
  db.statements.filter((s) => s.acct === acctId).sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
