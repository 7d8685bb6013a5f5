// The owner's bank rules: "a line whose text contains this, of such an amount, going this way,
// goes to that account under that payee". The first rule in the list that fits a line decides it;
// a rule marked automatic is taken without asking, any other is offered.
import { acct, db, uid } from '../core/books.js';
import { cleanPayee, lineName, spaced } from './payee.js';
import { centsOf, dollars } from './match-common.js';
import { recordKind } from '../core/record-kinds.js';

recordKind('bankRules', { noun: 'Bank rule', plural: 'Bank rules', label: (r) => r.text || '' });

// Words of a payee that tell nothing about who was paid.
const NOISE = new Set(['inc', 'llc', 'ltd', 'co', 'corp', 'com', 'www', 'the', 'and', 'of', 'on', 'at', 'us', 'usa']);

// The forms a line's payee and memo are compared in: as written (lower case, single spaces) and
// cleaned of the bank's numbers and wrapping, so "shell oil" fits "POS SHELL*OIL 57444".
const forms = (text) => [...new Set([spaced(text), cleanPayee(text)])].filter(Boolean);

const letters = (text) => text.replace(/[^\p{L}\p{N}]+/gu, '');

// The forms of a rule's text: as written, and cleaned when that only changes its punctuation
// ("Shell*Oil" → "shell oil"); the owner's numbers and words ("TRANSFER 1234") always count.
function ruleForms(text) {
  const [as, cleaned] = [spaced(text), cleanPayee(text)];
  return [as, ...(cleaned !== as && letters(cleaned) === letters(as) ? [cleaned] : [])].filter(Boolean);
}

function fits(rule, wants, line, texts) {
  const cents = centsOf(line.amount);
  const size = Math.abs(cents);
  const min = Math.abs(centsOf(rule.min));
  const max = Math.abs(centsOf(rule.max));
  if ((min && size < min) || (max && size > max)) return false;
  if ((rule.dir === 'in' && !(cents > 0)) || (rule.dir === 'out' && !(cents < 0))) return false;
  if (!wants.length) return true;
  return rule.how === 'equals'
    ? wants.some((w) => texts.includes(w))
    : wants.some((w) => texts.some((t) => t.includes(w)));
}

const lineTexts = (line) => [...forms(line.payee), ...forms(line.memo)];

/** True when the rule fits the statement line: its text is (how "equals") or is within (how
 *  "contains") the line's payee or memo, in any case; the line's amount, either way, is within the
 *  rule's min and max (0 bounds nothing); its direction ("in", "out") is the rule's, or the rule
 *  has none. */
export const ruleFits = (rule, line) => fits(rule, ruleForms(rule.text), line, lineTexts(line));

// The shares of a split that name an account of the books, or null for no split.
function sharesOf(rule) {
  const shares = (rule.split || []).filter((s) => acct(s.acct)).map((s) => ({ acct: s.acct, pct: Number(s.pct) || 0 }));
  return shares.length ? shares : null;
}

// "text contains "shell", $10.00 to $50.00, money out".
function termsOf(rule) {
  const terms = [];
  const text = spaced(rule.text);
  if (text) terms.push(`text ${rule.how === 'equals' ? 'is' : 'contains'} "${text}"`);
  const min = centsOf(rule.min);
  const max = centsOf(rule.max);
  if (min && max) terms.push(`${dollars(min)} to ${dollars(max)}`);
  else if (min) terms.push(`${dollars(min)} or more`);
  else if (max) terms.push(`up to ${dollars(max)}`);
  if (rule.dir === 'in' || rule.dir === 'out') terms.push(`money ${rule.dir}`);
  return terms.join(', ') || 'any line';
}

/** The owner's rules that name an account to post to (or a split), in list order, ready for
 *  `ruleMatch`: { rule, wants (its text's forms), split }. */
export function usableRules() {
  const ready = [];
  for (const rule of db.bankRules || []) {
    const split = sharesOf(rule);
    if (split || acct(rule.acct)) ready.push({ rule, wants: ruleForms(rule.text), split });
  }
  return ready;
}

/** The first of the owner's usable rules that fits the line. */
export function ruleMatch(line, ctx) {
  const texts = lineTexts(line);
  for (const { rule, wants, split } of ctx.rules()) {
    if (!fits(rule, wants, line, texts)) continue;
    const to = split ? 'split' : acct(rule.acct).name;
    const auto = !!rule.auto;
    return {
      status: auto ? 'rule' : 'suggested',
      sure: auto,
      reason: `Your rule "${rule.payee || rule.text || 'Any line'} → ${to}" (${termsOf(rule)})`,
      plan: { kind: 'post', payee: rule.payee || lineName(line), acct: rule.acct || '', split, memo: rule.memo || line.memo || '' },
      uses: [],
    };
  }
  return null;
}

/** A new rule (not yet in the books) made from a statement line: its payee's most telling words
 *  (the first one or two after the bank's wrapping and words such as "Inc"), "contains", the
 *  line's direction, to the account `acctId`, under the line's payee, offered rather than
 *  automatic. */
export function ruleFromLine(line, acctId) {
  const words = cleanPayee(lineName(line)).split(' ');
  const telling = (w) => w.length > 1 && !/^\d+$/.test(w) && !NOISE.has(w);
  const at = words.findIndex(telling);
  // Words next to each other in the cleaned payee, so the text is always found in it.
  const text = at < 0 ? words.join(' ') : words.slice(at, at + (telling(words[at + 1] ?? '') ? 2 : 1)).join(' ');
  const cents = centsOf(line.amount);
  return {
    id: uid(), text, how: 'contains', min: 0, max: 0, dir: cents < 0 ? 'out' : cents > 0 ? 'in' : '',
    payee: String(line.payee ?? ''), acct: acctId, split: [], memo: '', auto: false,
  };
}
