// What a change to the closing setting is: the words the history keeps for it, the state shown on
// the settings card, and whether it needs the current password. The password guards whatever
// opens closed dates again (the date moved earlier or cleared) and itself; closing more never
// needs it. No DOM.

import { longDate } from '../core/util.js';

/** True when the closing record `closing` (db.closing, or undefined) keeps a password. */
export const hasPassword = (closing) => !!closing?.hash;

/** The closing setting in words, as the settings card states it. */
export function closingState(closing) {
  const pw = hasPassword(closing);
  if (!closing?.date) return `Open: nothing is closed.${pw ? ' The closing password stays set.' : ''}`;
  return `Closed through ${longDate(closing.date)}${pw ? ', with a password' : ''}.`;
}

function dateAct(from, to) {
  if (from === to) return '';
  if (!from) return `Books closed through ${longDate(to)}`;
  if (!to) return 'Closing date cleared';
  return `Closing date moved from ${longDate(from)} to ${longDate(to)}`;
}

function passwordAct(had, password) {
  if (password === 'new') return had ? 'Closing password changed' : 'Closing password set';
  return password === 'remove' && had ? 'Closing password removed' : '';
}

/** The change from the closing record `before` to `want` = { date ('' for open), password: 'keep',
 *  'new' or 'remove' }, with `today`'s date: null when nothing changes, else { act (the words the
 *  history keeps), asks (the current password is needed), future (the new date is after today) }. */
export function closingChange(before, want, today) {
  const from = before?.date || '';
  const had = hasPassword(before);
  const acts = [dateAct(from, want.date), passwordAct(had, want.password)].filter(Boolean);
  if (!acts.length) return null;
  const opens = !!from && (!want.date || want.date < from);
  return {
    act: acts.map((a, i) => (i ? a[0].toLowerCase() + a.slice(1) : a)).join('; '),
    asks: had && (opens || want.password !== 'keep'),
    future: want.date !== from && want.date > today,
  };
}
