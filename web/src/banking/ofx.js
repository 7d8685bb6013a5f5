// OFX statements, as banks and card issuers send them for download (also named .qfx and .qbo,
// which are OFX with extra vendor tags such as INTU.BID, read past unseen). Version 1 is SGML,
// with value tags left open; version 2 is XML, though not always well-formed. Both go through the
// forgiving reader of tags.js, so one reader serves both.
//
// A file may hold several statements: bank ones in STMTRS with a BANKACCTFROM block, card ones in
// CCSTMTRS with a CCACCTFROM block (no bank id), sometimes two STMTRS in one response. Each is one
// account of the result. An error reply (a STATUS with a non-zero CODE) refuses the file with the
// bank's own message when it brought no transactions list, and is a warning when it did.
// Values are looked up at any depth inside their aggregate rather than by exact path: in a file
// that closes some tags, an empty value tag left open can end up holding the tags after it.
import { child, find, findAll, tagTree, textOf } from './tags.js';
import { amountAt, badDate, clean, isoDay, statementAccount, statementLine } from './statement-parts.js';

const TYPES = { CHECKING: 'checking', SAVINGS: 'savings', MONEYMRKT: 'moneymrkt', CREDITLINE: 'creditline' };

/** Whether a text is an OFX file: a version 1 header, or an <OFX> element, near its start. */
export function looksLikeOfx(text) {
  const head = text.slice(0, 65536);
  return /OFXHEADER\s*[:=]/i.test(head) || /<OFX[\s>]/i.test(head);
}

// The reading of an OFX date YYYYMMDD[HHMMSS[.XXX]][offset:zone]: the calendar date as written.
// The time and zone are ignored, because banks often name the wrong zone, and moving the time
// into another zone would move late evening lines to the next day.
function ofxDate(raw, line) {
  if (!raw) return '';
  const m = /^(\d{4})(\d{2})(\d{2})/.exec(raw);
  const iso = m ? isoDay(m[1], m[2], m[3]) : '';
  if (!iso) throw badDate(raw, line);
  return iso;
}

// The bank's complaint in the STATUS of `node`: '"message" (code 2000)', or '' when all is well.
function problemOf(node) {
  const status = child(node, 'STATUS');
  const code = textOf(find(status, 'CODE'));
  if (!code || Number(code) === 0) return '';
  const message = textOf(find(status, 'MESSAGE'));
  return message ? `"${message}" (code ${code})` : `(code ${code})`;
}

const bankError = (problem) => `Your bank sent an error instead of a statement${problem[0] === '"' ? ': ' : ' '}${problem}.`;

/** The statements in the text of an OFX file (see statement.js for the shape). Throws a message
 *  for the owner when the file is an error reply or holds no statement. */
export function readOfx(text) {
  const head = text.slice(0, 65536);
  const sgml = /OFXHEADER\s*:/i.test(head) || !/<\?(xml|OFX)\b/i.test(head);
  const root = tagTree(text, { fold: true, repeatsClose: true });
  // An SGML value runs to the end of its line; what follows on later lines is not part of it.
  const valueOf = sgml ? (n) => clean(n?.text.trimStart().split(/[\r\n]/, 1)[0]) : textOf;
  const dateIn = (node, name) => {
    const n = find(node, name);
    return n ? ofxDate(valueOf(n), n.line) : '';
  };

  // An error reply may still carry an empty list; only one with transactions is read past the error.
  const hasList = (node) => Boolean(find(node, 'STMTTRN'));
  const warnings = [];
  const signon = problemOf(find(root, 'SONRS'));
  if (signon && !hasList(root)) throw new Error(bankError(signon));
  if (signon) warnings.push(`Your bank's file reports a problem: ${signon}. Check its lines against your bank's website.`);

  function transaction(t) {
    const date = dateIn(t, 'DTPOSTED') || dateIn(t, 'DTUSER');
    if (!date) throw new Error(`Line ${t.line}: this transaction has no date.`);
    const amt = find(t, 'TRNAMT');
    const memo = valueOf(find(t, 'MEMO'));
    return statementLine({
      date,
      amount: amountAt(valueOf(amt), amt?.line ?? t.line),
      payee: valueOf(find(t, 'NAME')) || memo,
      memo,
      fitid: valueOf(find(t, 'FITID')),
      check: valueOf(find(t, 'CHECKNUM')),
    });
  }

  function statement(s) {
    const card = s.name === 'CCSTMTRS';
    const from = find(s, card ? 'CCACCTFROM' : 'BANKACCTFROM');
    const ledger = find(s, 'LEDGERBAL');
    const balAmt = find(ledger, 'BALAMT');
    const balance = valueOf(balAmt)
      ? { amount: amountAt(valueOf(balAmt), balAmt.line), date: dateIn(ledger, 'DTASOF') }
      : null;
    return statementAccount({
      bankId: card ? '' : valueOf(find(from, 'BANKID')),
      acctId: valueOf(find(from, 'ACCTID')),
      type: card ? 'card' : TYPES[valueOf(find(from, 'ACCTTYPE')).toUpperCase()] ?? 'bank',
      currency: valueOf(find(s, 'CURDEF')),
      balance,
      start: dateIn(s, 'DTSTART'),
      end: dateIn(s, 'DTEND'),
      lines: findAll(s, 'STMTTRN').map(transaction),
    });
  }

  const accounts = [];
  const refused = [];
  const responses = findAll(root, 'STMTTRNRS', 'CCSTMTTRNRS');
  for (const response of responses.length ? responses : [root]) {
    const problem = problemOf(response);
    if (problem && !hasList(response)) { refused.push(problem); continue; }
    if (problem) warnings.push(`Your bank's file reports a problem with a statement: ${problem}. Check its lines against your bank's website.`);
    for (const s of findAll(response, 'STMTRS', 'CCSTMTRS')) accounts.push(statement(s));
  }
  if (!accounts.length && refused.length) throw new Error(bankError(refused[0]));
  if (!accounts.length) {
    throw new Error('This OFX file holds no bank or card statement. Download the statement again from your bank\'s website.');
  }
  for (const problem of refused) warnings.push(`One statement in this file was left out: ${bankError(problem)}`);
  return { format: sgml ? 'ofx' : 'ofx-xml', accounts, warnings };
}
