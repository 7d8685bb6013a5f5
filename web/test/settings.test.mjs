import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { db, setDb, seed, upgrade, today } from '../src/core/books.js';
import { STATES, lookupUrl, stateOf, taxN } from '../src/sales/taxrates.js';
import { addressOf, applySetup, taxAcctName, taxHint } from '../src/settings/setup.js';
import { GUIDE_CHIPS, guideHTML } from '../src/settings/guide.js';

const query = (url) => {
  const u = new URL(url);
  assert.equal(u.origin + u.pathname, 'https://www.google.com/search');
  return u.searchParams.get('q');
};

// A complete, valid answer to the setup form; tests change only what they are about.
const form = (patch = {}) => ({
  name: ' Harbor Bikes ', tagline: '', street: '12 Pier Rd', city: 'Springfield', state: 'IL', zip: '62701',
  phone: '', email: 'hi@harbor.test', website: '', kind: 'both', taxName: 'Sales tax', taxRate: '6.25',
  noTax: false, invPrefix: 'HB-', terms: '30', openBal: '', openDate: '2026-03-01', ...patch,
});

beforeEach(() => setDb(upgrade(seed())));

test('the state table holds 51 rows in name order, five of them without a state tax', () => {
  assert.equal(STATES.length, 51);
  const names = STATES.map((s) => s.name);
  assert.deepEqual(names, [...names].sort());
  assert.deepEqual(STATES.filter((s) => s.rate === 0).map((s) => s.code), ['AK', 'DE', 'MT', 'NH', 'OR']);
  assert.deepEqual(STATES.filter((s) => s.local).map((s) => [s.code, s.local]),
    [['AZ', 'Transaction privilege tax'], ['HI', 'General excise tax'], ['NM', 'Gross receipts tax']]);
});

test('stateOf matches codes exactly', () => {
  assert.equal(stateOf('MN').rate, 6.875);
  assert.equal(stateOf('DC').agency, 'DC Office of Tax and Revenue');
  for (const code of ['XX', '', 'tx', undefined, ' TX']) assert.equal(stateOf(code), undefined, String(code));
});

test('lookupUrl builds the search text from agency, tax name, city and state', () => {
  for (const [city, code, q] of [
    ['Austin', 'TX', 'Texas Comptroller of Public Accounts sales tax rate lookup Austin Texas'],
    ['Phoenix', 'AZ', 'Arizona Department of Revenue Transaction privilege tax rate lookup Phoenix Arizona'],
    ['', 'HI', 'Hawaii Department of Taxation General excise tax rate lookup Hawaii'],
    ['', 'ZZ', 'sales tax rate lookup'],
    [undefined, 'XX', 'sales tax rate lookup'],
    ['  St.   Paul ', 'MN', 'Minnesota Department of Revenue sales tax rate lookup St. Paul Minnesota'],
    ['Coeur d’Alene & Co', 'ID', 'Idaho State Tax Commission sales tax rate lookup Coeur d’Alene & Co Idaho'],
  ]) assert.equal(query(lookupUrl(city, code)), q);
});

test('taxN falls back to "Sales tax" for an empty name and before any books exist', () => {
  db.company.taxName = 'VAT';
  assert.equal(taxN(), 'VAT');
  db.company.taxName = '';
  assert.equal(taxN(), 'Sales tax');
  setDb(null);
  assert.equal(taxN(), 'Sales tax');
});

test('the address leaves out blank lines and adds a state code only for a state of the table', () => {
  for (const [args, address] of [
    [['S', 'C', 'IL', 'Z'], 'S\nC, IL Z'],
    [['', 'C', 'IL', 'Z'], 'C, IL Z'],
    [['S', 'C', 'XX', 'Z'], 'S\nC Z'],
    [[' 1 Main St ', ' Reno ', 'NV', ''], '1 Main St\nReno, NV'],
    [['', '', 'XX', ''], ''],
  ]) assert.equal(addressOf(...args), address, JSON.stringify(args));
});

test('the tax account is named from the tax name, capitalising only lower-case word starts', () => {
  for (const [name, acct] of [
    ['Sales tax', 'Sales Tax Payable'], ['VAT', 'VAT Payable'],
    ['general excise tax', 'General Excise Tax Payable'], ['goods and services tax (gST)', 'Goods And Services Tax (gST) Payable'],
    ['', 'Sales Tax Payable'],
  ]) assert.equal(taxAcctName(name), acct);
});

test('the tax hint follows the state and city', () => {
  assert.equal(taxHint('', ''), 'Choose your state above and the base rate fills in automatically.');
  assert.equal(taxHint('XX', 'Leeds'), 'Enter the name of your tax (for example VAT or GST) and its rate.');
  const ca = taxHint('CA', 'Fresno');
  assert.match(ca, /^<b>California<\/b> state base rate is <b>7.25%<\/b>\. .*your full rate in Fresno is usually higher\./);
  assert.match(ca, />Look up the exact rate for Fresno, CA with the California Department of Tax and Fee Administration ↗</);
  assert.match(ca, /Enter the full combined rate below\. You can change it any time in Settings\.$/);
  assert.match(taxHint('CA', ''), /your full rate is usually higher\..*Look up the exact rate with the California/);
  assert.match(taxHint('AK', ''), /^<b>Alaska<\/b> has no statewide sales tax, but many Alaska cities and boroughs charge a local one\.<br>/);
  assert.match(taxHint('OR', ''), /^<b>Oregon<\/b> has no statewide sales tax\.<br>/);
  assert.match(taxHint('TX', '<b>x</b>'), /in &lt;b&gt;x&lt;\/b&gt; is/);
});

test('setup fills the company, names the tax account, loads starter items and marks the books set up', () => {
  applySetup(form());
  const c = db.company;
  assert.deepEqual(
    [c.name, c.city, c.state, c.address, c.email, c.taxName, c.taxRate, c.invPrefix, c.terms, c.nextInv, c.footer],
    ['Harbor Bikes', 'Springfield', 'IL', '12 Pier Rd\nSpringfield, IL 62701', 'hi@harbor.test', 'Sales tax', 6.25,
      'HB-', 30, 1001, 'Thank you for your business!']);
  assert.equal(db.accounts.find((a) => a.id === db.sys.tax).name, 'Sales Tax Payable');
  assert.equal(db.items.length, 5);
  assert.equal(db.journal.length, 0);
  assert.equal(db.setup, true);
});

test('starter items follow the kind of business', () => {
  for (const [kind, names] of [
    ['service', ['Service — hourly', 'Service — fixed price', 'Monthly service plan']],
    ['retail', ['Sample product', 'Shipping & handling']],
  ]) {
    setDb(upgrade(seed()));
    applySetup(form({ kind }));
    assert.deepEqual(db.items.map((i) => i.name), names);
  }
});

test('a starting balance posts one balanced entry from capital to the bank; none for 0 or empty', () => {
  applySetup(form({ openBal: '2500', openDate: '2026-03-01' }));
  const [e, ...more] = db.journal;
  assert.equal(more.length, 0);
  assert.equal(e.date, '2026-03-01');
  assert.equal(e.memo, 'Opening bank balance');
  assert.equal(e.src.t, 'je');
  assert.ok(e.src.id);
  assert.deepEqual(e.lines, [{ a: db.sys.cash, d: 2500, c: 0 }, { a: db.sys.capital, d: 0, c: 2500 }]);

  for (const openBal of ['0', '', 0]) {
    setDb(upgrade(seed()));
    applySetup(form({ openBal }));
    assert.equal(db.journal.length, 0);
  }
  setDb(upgrade(seed()));
  applySetup(form({ openBal: '10.005', openDate: '' }));
  assert.equal(db.journal[0].date, today());
  assert.equal(db.journal[0].lines[0].d, 10.01);
});

test('"We don\'t charge sales tax" stores rate 0 whatever the field held; outside the US has no state code', () => {
  applySetup(form({ noTax: true, taxRate: '8.5', state: 'XX', city: 'Leeds', zip: 'LS1', taxName: ' VAT ' }));
  assert.equal(db.company.taxRate, 0);
  assert.equal(db.company.address, '12 Pier Rd\nLeeds LS1');
  assert.equal(db.company.taxName, 'VAT');
  assert.equal(db.accounts.find((a) => a.id === db.sys.tax).name, 'VAT Payable');
});

test('refused setup values change nothing', () => {
  const before = JSON.stringify(db);
  for (const [patch, msg] of [
    [{ name: '  ' }, 'Enter your business name.'],
    [{ city: '' }, 'Enter your city.'],
    [{ state: '' }, 'Choose your state.'],
    [{ state: 'il' }, 'Choose your state.'],
    [{ taxRate: '-1' }, 'The tax rate must be a number, 0 or more.'],
    [{ terms: 'soon' }, 'The payment terms must be a number, 0 or more.'],
    [{ openBal: '-5' }, 'The starting balance must be a number, 0 or more.'],
  ]) {
    assert.throws(() => applySetup(form(patch)), { message: msg });
    assert.equal(JSON.stringify(db), before, msg);
  }
});

test('a refused opening entry undoes the whole setup', () => {
  db.importStart = '2026-06-01';
  const before = JSON.stringify(db);
  assert.throws(() => applySetup(form({ openBal: '100', openDate: '2026-01-01' })), /before your start date/);
  assert.equal(JSON.stringify(db), before);
});

test('the guide has every section in order, Switching near the end, and the closing note without an anchor', () => {
  const html = guideHTML();
  const ids = [...html.matchAll(/<section id="g-(\w+)">/g)].map((m) => m[1]);
  assert.deepEqual(ids, ['start', 'settings', 'items', 'customers', 'pos', 'invoices', 'recurring', 'stock',
    'expenses', 'coa', 'journal', 'ledger', 'reports', 'accounting', 'backup', 'trouble', 'import', 'keys']);
  assert.deepEqual(GUIDE_CHIPS.map(([k]) => k).sort(), [...ids].sort());
  assert.equal(GUIDE_CHIPS[9][1], 'Switching');
  assert.match(html, /<h2>15\. Backups and moving computers<\/h2>/);
  assert.match(html, /<h2>Switching from another program<\/h2>/);
  assert.match(html, /<section class="mut"><h2>Important<\/h2>[^]*files no returns[^]*<\/section><\/div>$/);
  assert.match(html, /Documents › Tillwright › books\.json/);
});

test('the guide speaks of the tax by its own name', () => {
  let html = guideHTML();
  assert.match(html, /<i>Charge sales tax by default<\/i>/);
  assert.match(html, /<td>Income; Sales tax Payable<\/td>/);
  db.company.taxName = 'General excise tax';
  html = guideHTML();
  assert.match(html, /<i>Charge general excise tax by default<\/i>/);
  assert.match(html, /<td>General excise tax<\/td><td>Sales, taxable sales and general excise tax billed/);
  assert.match(html, /<td>Income; General excise tax Payable<\/td>/);
  assert.match(html, /<b>General excise tax\.<\/b> The default rate/);
  assert.doesNotMatch(html, /[Ss]ales tax/);
  db.company.taxName = '<VAT & co>';
  assert.match(guideHTML(), /&lt;VAT &amp; co&gt; Payable/);
});
