// The owner's bank rules: made from a statement line in the review grid, listed in the order they
// are tried, moved up or down, removed; and the tolerance of batch deposits.
import { aLabel, acctOpts, db, esc, money, r2, seal, uid } from '../core/books.js';
import { A, ask, formModal, openModal, render, toast } from '../core/shell.js';
import { recordKind } from '../core/record-kinds.js';
import { opens } from '../core/record-open.js';
import { save } from '../core/save.js';
import { ruleFromLine } from './match.js';
import { bi, matchParts } from './import-view.js';

const RULE_FIELDS = (own) => [
  { k: 'text', label: 'When the payee or memo', req: true, half: true },
  { k: 'how', label: 'Compare', type: 'select', options: [['contains', 'contains this text'], ['equals', 'is exactly this text']], half: true },
  { k: 'dir', label: 'Money', type: 'select', options: [['', 'in or out'], ['in', 'in only'], ['out', 'out only']], half: true },
  { k: 'min', label: 'Amount from (0 = any)', type: 'number', half: true },
  { k: 'max', label: 'Amount up to (0 = any)', type: 'number', half: true },
  { k: 'payee', label: 'Record with payee (blank = as the bank wrote it)', half: true },
  { k: 'acct', label: 'Post to', type: 'select', options: acctOpts((a) => a.id !== own), half: true },
  { k: 'memo', label: 'Memo' },
  { k: 'auto', label: 'Accept matching lines by itself (otherwise only suggest)', type: 'checkbox' },
];

/** A rule from the rule form's values v, or a refusal the form shows. */
export function ruleOf(v, id = uid()) {
  const text = String(v.text ?? '').trim();
  if (!text) throw new Error('Enter the text the payee or memo holds.');
  if (!db.accounts.some((a) => a.id === v.acct)) throw new Error('Choose the account to post to.');
  const min = r2(Math.abs(v.min || 0));
  const max = r2(Math.abs(v.max || 0));
  if (max && min > max) throw new Error('The lowest amount is more than the highest.');
  return seal({
    id, text, how: v.how === 'equals' ? 'equals' : 'contains', min, max, dir: ['in', 'out'].includes(v.dir) ? v.dir : '',
    payee: String(v.payee ?? '').trim(), acct: v.acct, split: [], memo: String(v.memo ?? '').trim(), auto: !!v.auto,
  });
}

// Matches the statement under review again, so a rule just made or changed shows at once.
function rematch() {
  if (bi?.stage === 'review') matchParts().catch((e) => toast(e.message, true));
}

A.bankRuleFrom = (d) => {
  const [pi, i] = d.row.split(':').map(Number);
  const part = bi.parts[pi];
  const r = part.rows[i];
  const start = ruleFromLine(r.line, r.plan?.kind === 'post' ? r.plan.acct : '');
  formModal('New rule from this line', RULE_FIELDS(part.acct), start, (v) => {
    db.bankRules.push(ruleOf(v));
    rematch();
  }, `From “${r.line.payee}”, ${money(Math.abs(r.line.amount))}. Rules are tried in order, on this statement and every later one.`);
};

const describe = (x) => `${x.how === 'equals' ? 'is' : 'contains'} “${x.text}”` +
  `${x.dir ? `, money ${x.dir}` : ''}${x.min ? `, from ${money(x.min)}` : ''}${x.max ? ` up to ${money(x.max)}` : ''}` +
  ` → ${x.split?.length ? x.split.map((s) => `${s.pct}% ${aLabel(s.acct)}`).join(', ') : aLabel(x.acct)}` +
  `${x.payee ? `, payee “${x.payee}”` : ''}${x.auto ? ' (accepts by itself)' : ' (suggests)'}`;

function rulesDialog() {
  const rows = db.bankRules.map((x, i) => `<tr><td>${i + 1}.</td><td>${esc(describe(x))}</td><td class="num">` +
    `<button class="btn sm" data-act="bankRuleMove" data-i="${i}" data-by="-1" aria-label="Move rule ${i + 1} up"${i ? '' : ' disabled'}>▲</button> ` +
    `<button class="btn sm" data-act="bankRuleMove" data-i="${i}" data-by="1" aria-label="Move rule ${i + 1} down"${i < db.bankRules.length - 1 ? '' : ' disabled'}>▼</button> ` +
    `<button class="btn sm danger" data-act="bankRuleDel" data-i="${i}" aria-label="Remove rule ${i + 1}">✕</button></td></tr>`).join('');
  openModal('<h2>Bank rules</h2><p class="sub">Tried in this order on every statement line that matches nothing in your books. ' +
    'Make a rule from any line of an import’s review.</p>' +
    `<table><tbody>${rows || '<tr><td class="empty">No rules yet.</td></tr>'}</tbody></table>` +
    `<form id="tolF" class="row"><label for="tol">Card batches may be short of the day’s sales by up to</label>` +
    `<input id="tol" type="number" step="any" min="0" max="50" value="${esc(db.bankTolerance ?? 5)}" style="width:6em"> % (fees)` +
    '<button class="btn sm">Keep</button></form>' +
    '<div class="btns"><button class="btn primary" data-act="closeModal">Done</button></div>', true);
  document.getElementById('tolF').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const v = Number(document.getElementById('tol').value);
    db.bankTolerance = Number.isFinite(v) && v >= 0 && v <= 50 ? v : 5;
    save();
    rulesDialog();
  });
}

A.bankRules = () => rulesDialog();

A.bankRuleMove = (d) => {
  const i = Number(d.i);
  const j = i + Number(d.by);
  if (j < 0 || j >= db.bankRules.length) return;
  const list = [...db.bankRules];
  [list[i], list[j]] = [list[j], list[i]];
  db.bankRules = list;
  save();
  rematch();
  rulesDialog();
  render();
};

A.bankRuleDel = (d) => {
  const x = db.bankRules[Number(d.i)];
  if (!x || !ask(`Remove the rule ${describe(x)}?`)) return;
  db.bankRules = db.bankRules.filter((r) => r !== x);
  save();
  rematch();
  rulesDialog();
  render();
};

recordKind('bankRules', { open: opens('bankRules', () => A.bankRules()) });
