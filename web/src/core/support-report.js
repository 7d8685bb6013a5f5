// The support report the owner sends when asking for help, and the "Help & support" card that
// offers it (shown on the Settings view; its actions are in support.js).
import { APP, ago, db, esc, r2, sum } from './books.js';
import { balances, netIncome, typeTotal } from './ledger.js';
import { SYS } from './host-link.js';
import { ERRS } from './errors.js';

const indent = (lines) => '\n' + lines.map((l) => '  ' + l).join('\n');

/** The support report: version, settings, balance check and recent errors; no names or amounts
 *  of customers. */
export function supportInfo() {
  const c = db.company || {};
  const b = balances('', '');
  const diff = sum(Object.values(b), (x) => x);
  const A_ = typeTotal(b, 'asset');
  const L = typeTotal(b, 'liability');
  const E = r2(typeTotal(b, 'equity') + netIncome('', ''));
  const bk = SYS?.backup;
  // An empty host log comes back as one empty line.
  const tail = SYS?.log_tail?.some(Boolean) ? SYS.log_tail : [];
  const nav = globalThis.navigator;
  return [
    `${APP.name} support info — ${new Date().toLocaleString()}`,
    `Business: ${c.name || '(not set)'}`,
    `Version: ${APP.version}`,
    `Windows: ${SYS ? SYS.os : 'unknown (not opened from shortcut)'}`,
    `Data folder: ${SYS ? SYS.data_dir : 'browser storage only'}`,
    `Data file: ${SYS ? `${Math.round(SYS.data_size / 1024)} KB, last saved ${ago(SYS.last_save_at)}` : 'n/a'}`,
    `Automatic backup: ${bk?.folder ? `${bk.folder} — last ${ago(bk.last_at)}${bk.error ? ` — ERROR: ${bk.error}` : ''}` : 'not set up'}`,
    `Books in balance: ${Math.abs(diff) < 0.01 && Math.abs(A_ - L - E) < 0.01 ? 'yes' : `NO (difference ${diff})`}`,
    `Records: ${db.accounts.length} accounts, ${db.invoices.length} invoices, ${db.clients.length} customers, ` +
      `${db.items.length} items, ${db.expenses.length} expenses, ${db.journal.length} journal entries, ` +
      `${db.recurring.length} recurring`,
    `Location / tax: ${c.state || '?'} · ${c.taxName || 'tax'} ${c.taxRate ?? 0}%`,
    `Screen: ${globalThis.innerWidth}×${globalThis.innerHeight} · ${(nav?.userAgent || '').replace(/^Mozilla\/5\.0 /, '')}`,
    `Recent app errors: ${ERRS.length ? indent(ERRS) : 'none'}`,
    `Recent log: ${tail.length ? indent(tail.slice(-8)) : 'empty'}`,
  ].join('\n');
}

/** The "Help & support" card; its buttons follow what the host reports. */
export function supportCard() {
  const os = SYS ? ` · ${esc(SYS.os)}` : '';
  const mail = SYS?.support_email ? ` · ${esc(SYS.support_email)}` : '';
  return '<div class="card"><h2>Help &amp; support</h2><p class="mut">Check the ' +
    '<a href="#" data-act="go" data-v="help">User Guide</a> first. If you still need help, send us your ' +
    'support info: it lists your version, settings and recent errors, and never includes customer names or amounts.</p>' +
    '<div class="row"><button class="btn primary" data-act="supportCopy">Copy support info</button>' +
    (SYS?.support_email ? '<button class="btn" data-act="supportEmail">Email support</button>' : '') +
    (SYS?.support_url ? '<button class="btn" data-act="supportSite">Support website</button>' : '') +
    `</div><p class="mut" style="font-size:12px;margin:10px 0 0">${esc(APP.name)} ${esc(APP.version)}${os}${mail}</p></div>`;
}
