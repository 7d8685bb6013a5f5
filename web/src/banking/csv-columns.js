// Choosing the columns of a bank's CSV file by hand, when they cannot be told from the file or
// were told wrong: the first rows as they stand, a drop-down per column, the order of day and
// month, and whether charges are written as positive numbers.
import { esc, optList } from '../core/books.js';
import { closeModal, openModal } from '../core/shell.js';
import { profileSig } from './bank-csv.js';

const $ = (id) => document.getElementById(id);

/** The CSV column form for the file `name` laid out as `lay` (csvLayout, its `guess` the profile to
 *  start from): shown when the columns could not be told from the file (with the reader's
 *  `message`), or to change the columns the reader chose. onRead(profile) gets the owner's choice. */
export function columnForm(name, lay, message, onRead) {
  const was = lay.guess || {};
  const head = 'header' in was ? (was.header ? lay.rows[was.skip] : null) : lay.header;
  const skip = 'skip' in was ? was.skip : lay.skip;
  // Columns by their heading, or by number with the first line's value when the file has no heading.
  const cols = (head || lay.rows[skip] || []).map((h, i) => [String(i), head ? h || `Column ${i + 1}` : `Column ${i + 1}${h ? ` (${h})` : ''}`]);
  const pick = (k, label) => `<div class="fld half"><label for="csv_${k}">${label}</label>` +
    `<select id="csv_${k}" name="${k}">${optList([['-1', '—'], ...cols], String(was[k] ?? -1))}</select></div>`;
  const sample = lay.rows.slice(0, 6).map((r) => `<tr>${r.map((c) => `<td>${esc(c)}</td>`).join('')}</tr>`).join('');
  openModal(`<h2>Match the columns of ${esc(name)}</h2>${message ? `<p class="err" role="alert">${esc(message)}</p>` : ''}` +
    `<div class="scrollbox"><table>${sample}</table></div><form id="csvF"><div class="grid">` +
    pick('date', 'Date *') + pick('desc', 'Description *') + pick('amount', 'Amount (signed)') + pick('debit', 'Money out') +
    pick('credit', 'Money in') + pick('check', 'Check number') + pick('balance', 'Running balance') +
    '<div class="fld half"><label for="csv_dates">Dates are written</label><select id="csv_dates" name="dates">' +
    optList([['mdy', 'Month first (01/31/2025)'], ['dmy', 'Day first (31/01/2025)'], ['ymd', 'Year first (2025-01-31)']], was.dates || 'mdy') +
    `</select></div><div class="fld chk"><label><input type="checkbox" name="invert"${was.invert ? ' checked' : ''}> ` +
    'Charges are positive numbers (turn the signs around)</label></div>' +
    '</div><div class="err" id="csvErr" role="alert"></div><div class="btns"><button type="button" class="btn" data-act="closeModal">Cancel</button>' +
    '<button type="submit" class="btn primary">Read the file</button></div></form>', true);
  $('csvF').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const f = ev.target.elements;
    const n = (k) => Number(f.namedItem(k).value);
    const profile = {
      ...was, sig: was.sig || (head ? profileSig(head) : `noheader:${cols.length}`), skip, header: !!head,
      date: n('date'), desc: n('desc'), memo: was.memo ?? -1, amount: n('amount'), debit: n('debit'), credit: n('credit'),
      dc: n('amount') === was.amount ? was.dc ?? -1 : -1, status: was.status ?? -1,
      check: n('check'), balance: n('balance'), invert: f.namedItem('invert').checked, dates: f.namedItem('dates').value,
      card: !!was.card,
    };
    if (profile.date < 0 || profile.desc < 0 || (profile.amount < 0 && (profile.debit < 0 || profile.credit < 0))) {
      $('csvErr').textContent = 'Choose the date, the description, and the amount or both the money out and money in columns.';
      return;
    }
    closeModal();
    onRead(profile);
  });
}
