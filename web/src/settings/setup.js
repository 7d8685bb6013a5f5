// First-run setup's rules: the address and tax-account name it builds, the tax hint beside the
// rate, and the one all-or-nothing change that turns a new books document into a set-up one.
import { change, db, esc, r2, starterItems, today, tx, uid } from '../core/books.js';
import { post } from '../core/ledger.js';
import { lookupUrl, stateOf } from '../sales/taxrates.js';

/** The printed address: street line and place line ("City, ST ZIP"), blank lines left out.
 *  Only a state of the table adds its code; "XX" (outside the United States) adds none. */
export function addressOf(street, city, code, zip) {
  const s = stateOf(code);
  let place = String(city || '').trim();
  if (s) place += `, ${s.code}`;
  if (String(zip || '').trim()) place += ` ${String(zip).trim()}`;
  return [String(street || '').trim(), place.trim()].filter(Boolean).join('\n');
}

/** Name of the tax liability account: each word's leading a-z capitalised, then " Payable"
 *  ("sales tax" → "Sales Tax Payable", "VAT" → "VAT Payable"). */
export const taxAcctName = (taxName) =>
  `${(taxName || 'Sales tax').replace(/(^|\s)([a-z])/g, (m, sp, ch) => sp + ch.toUpperCase())} Payable`;

/** Markup of the hint beside the tax fields for the chosen state code and the typed city. */
export function taxHint(code, city) {
  const s = stateOf(code);
  if (!s) {
    return code === 'XX'
      ? 'Enter the name of your tax (for example VAT or GST) and its rate.'
      : 'Choose your state above and the base rate fills in automatically.';
  }
  const c = String(city || '').trim();
  const first = s.rate > 0
    ? `<b>${esc(s.name)}</b> state base rate is <b>${s.rate}%</b>. Most cities and counties add a local rate ` +
      `on top, so your full rate${c ? ` in ${esc(c)}` : ''} is usually higher.`
    : `<b>${esc(s.name)}</b> has no statewide sales tax` +
      `${s.code === 'AK' ? ', but many Alaska cities and boroughs charge a local one' : ''}.`;
  const where = c ? ` for ${esc(c)}, ${s.code}` : '';
  return `${first}<br><a href="${esc(lookupUrl(c, s.code))}" target="_blank" rel="noopener noreferrer">` +
    `Look up the exact rate${where} with the ${esc(s.agency)} ↗</a><br>` +
    'Enter the full combined rate below. You can change it any time in Settings.';
}

/** Rate and name a state suggests, for the fields the user has not typed in. */
export function stateDefaults(code) {
  const s = stateOf(code);
  return s ? { rate: s.rate, name: s.local || 'Sales tax' } : null;
}

const count = (x) => {
  const n = x === '' || x == null ? 0 : Number(x);
  return Number.isFinite(n) ? n : NaN;
};

/** Applies the setup form's values {name, tagline, street, city, state, zip, phone, email,
 *  website, kind, taxName, taxRate, noTax, invPrefix, terms, openBal, openDate} to `db`, all or
 *  nothing; throws a user-facing Error when a value is refused. */
export function applySetup(v) {
  const t = (k) => String(v[k] ?? '').trim();
  if (!t('name')) throw new Error('Enter your business name.');
  if (!t('city')) throw new Error('Enter your city.');
  if (t('state') !== 'XX' && !stateOf(t('state'))) throw new Error('Choose your state.');
  const rate = v.noTax ? 0 : count(v.taxRate);
  const terms = count(v.terms);
  const bal = r2(count(v.openBal));
  for (const [n, label] of [[rate, 'tax rate'], [terms, 'payment terms'], [bal, 'starting balance']]) {
    if (!(n >= 0)) throw new Error(`The ${label} must be a number, 0 or more.`);
  }
  tx(() => {
    const c = db.company;
    for (const k of ['name', 'tagline', 'city', 'phone', 'email', 'website']) c[k] = t(k);
    c.state = t('state');
    c.address = addressOf(v.street, v.city, c.state, v.zip);
    c.taxName = t('taxName') || 'Sales tax';
    c.taxRate = rate;
    c.invPrefix = t('invPrefix');
    c.terms = terms;
    const taxAcct = db.accounts.find((a) => a.id === db.sys.tax);
    if (taxAcct) change('accounts', taxAcct, { name: taxAcctName(c.taxName) });
    db.items = starterItems(t('kind') || 'both');
    if (bal > 0) {
      post(t('openDate') || today(), 'Opening bank balance',
        [{ a: db.sys.cash, d: bal, c: 0 }, { a: db.sys.capital, d: 0, c: bal }], { t: 'je', id: uid() });
    }
    db.setup = true;
  }, { do: 'created', act: 'Books set up' });
}
