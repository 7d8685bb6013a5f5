// The User Guide view: head with the support and print buttons, the jump chips, the guide.
import { APP, esc } from '../core/books.js';
import { SYS } from '../core/host-link.js';
import { A, VIEWS, printHTML } from '../core/shell.js';
import { GUIDE_CHIPS, guideHTML } from './guide.js';

VIEWS.help = () => {
  const site = SYS?.support_url ? '<button class="btn" data-act="supportSite">Support website</button>' : '';
  const chips = GUIDE_CHIPS.map(([k, label]) => `<a href="#" class="chip" data-act="helpJump" data-k="${k}">${esc(label)}</a>`).join('');
  return `<div class="head"><div><h1>User Guide</h1>
<p class="sub">How to set up ${esc(APP.name)}, enter your information, and understand the accounting behind it.</p></div>
<div class="row"><button class="btn" data-act="supportCopy">Copy support info</button>${site}
<button class="btn primary" data-act="helpPrint">Print / Save PDF</button></div></div>
<div class="card"><div class="chips">${chips}</div></div>
<div class="card">${guideHTML()}</div>`;
};

A.helpPrint = () => printHTML(`<h1>${esc(APP.name)} — User Guide</h1>${guideHTML()}`);

A.helpJump = (d) => document.getElementById(`g-${d.k}`)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
