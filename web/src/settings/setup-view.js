// The first-run welcome form: drawn alone (no navigation) until setup is done, with the tax hint
// that follows the state, city and "no tax" box as they change.
import { APP, esc, today } from '../core/books.js';
import { save } from '../core/save.js';
import { VIEWS, go, setAfter, toast } from '../core/shell.js';
import { STATES } from '../sales/taxrates.js';
import { applySetup, stateDefaults, taxHint } from './setup.js';

const KINDS = [['both', 'Services and products'], ['service', 'Mostly services'], ['retail', 'Mostly products']];

// One labelled field around ready-made input markup; `extra` adds raw attributes to an input.
const fld = (k, label, input, half) =>
  `<div class="fld${half ? ' half' : ''}"><label for="su_${k}">${label}</label>${input}</div>`;
const text = (k, label, half, extra = '') =>
  fld(k, esc(label), `<input id="su_${k}" name="${k}" type="text"${extra}>`, half);
const num = (k, label, value, extra = '') =>
  fld(k, esc(label), `<input id="su_${k}" name="${k}" type="number" min="0"${extra} value="${value}">`, true);

function setupView() {
  setAfter(wire);
  const states = `<option value="">Choose…</option>` +
    STATES.map((s) => `<option value="${s.code}">${esc(s.name)}</option>`).join('') +
    '<option value="XX">Outside the United States</option>';
  const kinds = KINDS.map(([v, label], i) =>
    `<label class="chip"><input type="radio" name="kind" value="${v}"${i ? '' : ' checked'}>${esc(label)}</label>`).join('');
  return `<div class="card setupcard">
<div class="brandrow"><img src="logo.svg" alt=""><div><div class="pname">${esc(APP.name)}</div>
<div class="ptag">${esc(APP.tag)}</div></div></div>
<h1>Welcome — let's set up your business</h1>
<p class="sub">About two minutes. Everything here can be changed later in Settings.</p>
<form id="setupForm">
<h2 class="sec">1 · Your business</h2>
<div class="grid">
${text('name', 'Business name', false, ' required')}
${text('tagline', 'Tagline (optional — prints under your name on invoices)')}
${text('street', 'Street address')}
${text('city', 'City', true, ' required')}
${fld('state', 'State', `<select id="su_state" name="state" required>${states}</select>`, true)}
${text('zip', 'ZIP / postal code', true)}
${text('phone', 'Phone', true)}
${text('email', 'Email', true)}
${text('website', 'Website', true)}
</div>
<h2 class="sec">2 · What you sell</h2>
<div class="chips">${kinds}</div>
<p class="hint">This loads a few starter items you can rename. The chart of accounts is the same for everyone and fully editable.</p>
<h2 class="sec">3 · Sales tax</h2>
<div class="card taxhint" id="taxHint"></div>
<div class="grid">
${text('taxName', 'What the tax is called on invoices', true, ' value="Sales tax"')}
${num('taxRate', 'Your full tax rate %', 0, ' step="any"')}
<div class="fld"><label class="tick"><input type="checkbox" name="noTax" id="su_noTax">We don't charge sales tax</label></div>
</div>
<h2 class="sec">4 · Invoices</h2>
<div class="grid">
${text('invPrefix', 'Invoice number prefix', true, ' value="INV-"')}
${num('terms', 'Payment terms (days until due)', 15)}
</div>
<h2 class="sec">5 · Starting bank balance <span class="mut">(optional)</span></h2>
<div class="grid">
${num('openBal', 'Checking account balance today', '', ' step="any" placeholder="0.00"')}
${fld('openDate', 'As of', `<input id="su_openDate" name="openDate" type="date" value="${today()}">`, true)}
</div>
<div class="err" id="setupErr" role="alert"></div>
<div class="btns"><button type="submit" class="btn gold go">Start using ${esc(APP.name)}</button></div>
</form></div>`;
}

// Attaches the live tax hint and the submit handler to the freshly drawn form.
function wire() {
  const form = document.getElementById('setupForm');
  const el = (k) => form.elements.namedItem(k);
  // Once the owner types a rate or a name, later state changes leave that field alone.
  const typed = { taxRate: false, taxName: false };
  for (const k of Object.keys(typed)) el(k).addEventListener('input', () => { typed[k] = true; });

  // Only a change of state fills the fields: unticking "no tax" keeps the rate at 0.
  const hint = (stateChanged) => {
    const d = stateChanged && stateDefaults(el('state').value);
    if (d && !typed.taxRate && !el('noTax').checked) el('taxRate').value = d.rate;
    if (d && !typed.taxName) el('taxName').value = d.name;
    if (el('noTax').checked) el('taxRate').value = 0;
    el('taxRate').disabled = el('noTax').checked;
    document.getElementById('taxHint').innerHTML = taxHint(el('state').value, el('city').value);
  };
  el('state').addEventListener('change', () => hint(true));
  el('city').addEventListener('input', () => hint(false));
  el('noTax').addEventListener('change', () => hint(false));
  hint(true);

  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    const v = Object.fromEntries(new FormData(form));
    v.noTax = el('noTax').checked;
    try {
      applySetup(v);
    } catch (e) {
      document.getElementById('setupErr').textContent = e.message;
      return;
    }
    save();
    go('help');
    toast('You are set up. Here is your guide to the next steps.');
  });
}

VIEWS.setup = setupView;
