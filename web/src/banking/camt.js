// CAMT.053 bank-to-customer statements (ISO 20022 XML, versions 2 to 8), read with the forgiving
// reader of tags.js; namespace prefixes are dropped and attributes are not read.
// Each Stmt is one account. Amounts are unsigned with CdtDbtInd giving the direction (CRDT money in,
// DBIT money out); a reversal (RvslInd) already carries the reversed direction, so it is taken as
// written. Only booked entries are read: pending ones change when they post.
// Other ISO 20022 messages (CAMT.052 intraday reports, CAMT.054 notifications, payment files)
// are refused with what they are.
import { at, child, find, findAll, tagTree, textOf } from './tags.js';
import { amountAt, badDate, isoDay, statementAccount, statementLine } from './statement-parts.js';

const ROOTS = { BkToCstmrStmt: 'camt.053', BkToCstmrAcctRpt: 'camt.052', BkToCstmrDbtCdtNtfctn: 'camt.054' };
const NAMES = { 'camt.052': 'CAMT.052 (account report)', 'camt.054': 'CAMT.054 (debit and credit notification)' };

/** The ISO 20022 message a text holds ('camt.053', 'camt.052', 'pain.001' ...), told by the
 *  element under its Document or else by its namespace; '' when it is none. */
export function iso20022Message(text) {
  const head = text.slice(0, 65536);
  const root = /<(?:[\w.-]+:)?(BkToCstmrStmt|BkToCstmrAcctRpt|BkToCstmrDbtCdtNtfctn)[\s>]/.exec(head);
  if (root) return ROOTS[root[1]];
  const ns = /urn:iso:std:iso:20022:tech:xsd:([a-z]{4})\.(\d{3})/i.exec(head);
  return ns ? `${ns[1].toLowerCase()}.${ns[2]}` : '';
}

// The calendar date at the start of an ISO date or date-time ("2024-01-05", "2024-01-05T23:30:00-08:00").
function isoAt(node) {
  if (!node) return '';
  const raw = textOf(node);
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(raw);
  const iso = m ? isoDay(m[1], m[2], m[3]) : '';
  if (!iso) throw badDate(raw, node.line);
  return iso;
}

// The date in a date choice such as BookgDt, which holds a Dt or a DtTm.
const dateIn = (node) => isoAt(child(node, 'Dt') ?? child(node, 'DtTm'));

// The signed amount of a balance or an entry: its unsigned Amt, negative when CdtDbtInd is DBIT.
function signedAmount(node) {
  const amt = child(node, 'Amt');
  const value = Math.abs(amountAt(textOf(amt), amt?.line ?? node.line));
  const way = textOf(child(node, 'CdtDbtInd')).toUpperCase();
  if (way !== 'CRDT' && way !== 'DBIT') {
    throw new Error(`Line ${node.line}: the amount does not say whether it is a credit or a debit.`);
  }
  return way === 'DBIT' ? -value : value;
}

// The statement's balances by type; an opening balance may be written as the previous closing (PRCD).
function balances(stmt) {
  const found = {};
  for (const bal of stmt.children) {
    const type = bal.name === 'Bal' && textOf(at(bal, 'Tp', 'CdOrPrtry', 'Cd')).toUpperCase();
    if (!['OPBD', 'PRCD', 'CLBD'].includes(type) || found[type]) continue;
    found[type] = { amount: signedAmount(bal), date: dateIn(child(bal, 'Dt')) };
  }
  return { opening: found.OPBD ?? found.PRCD ?? null, balance: found.CLBD ?? null };
}

// One booked entry as a statement line. The other party is the creditor of money paid out and the
// debtor of money received; a reversal turns the roles round with the money.
function entryLine(entry) {
  const date = dateIn(child(entry, 'BookgDt')) || dateIn(child(entry, 'ValDt'));
  if (!date) throw new Error(`Line ${entry.line}: this entry has no date.`);
  const amount = signedAmount(entry);
  const reversal = /^(true|1)$/i.test(textOf(child(entry, 'RvslInd')));
  const details = child(entry, 'NtryDtls');
  const parties = find(details, 'RltdPties');
  const party = child(parties, (amount < 0) !== reversal ? 'Cdtr' : 'Dbtr');
  const info = textOf(child(entry, 'AddtlNtryInf'));
  const memo = findAll(details, 'Ustrd').map(textOf).filter(Boolean).join(' ') || info;
  return statementLine({
    date,
    amount,
    payee: textOf(child(party, 'Nm')) || textOf(at(party, 'Pty', 'Nm')) || info,
    memo: reversal ? `${memo} (reversal)` : memo,
    fitid: textOf(child(entry, 'AcctSvcrRef')) || textOf(child(entry, 'NtryRef')),
    check: textOf(find(details, 'ChqNb')),
  });
}

function statement(stmt, left) {
  const acct = child(stmt, 'Acct');
  const bank = at(acct, 'Svcr', 'FinInstnId');
  const period = child(stmt, 'FrToDt');
  const lines = [];
  for (const entry of stmt.children) {
    if (entry.name !== 'Ntry') continue;
    const sts = child(entry, 'Sts');
    const status = (textOf(child(sts, 'Cd')) || textOf(sts)).toUpperCase();
    if (status && status !== 'BOOK') left.count++;
    else lines.push(entryLine(entry));
  }
  return statementAccount({
    bankId: textOf(child(bank, 'BICFI')) || textOf(child(bank, 'BIC')),
    acctId: textOf(at(acct, 'Id', 'IBAN')) || textOf(at(acct, 'Id', 'Othr', 'Id')),
    type: 'bank',
    currency: textOf(child(acct, 'Ccy')),
    ...balances(stmt),
    start: isoAt(child(period, 'FrDtTm') ?? child(period, 'FrDt')),
    end: isoAt(child(period, 'ToDtTm') ?? child(period, 'ToDt')),
    lines,
  });
}

/** The statements in the text of an ISO 20022 file (see statement.js for the shape); any
 *  message other than CAMT.053 is refused with what it is. */
export function readCamt(text) {
  const message = iso20022Message(text);
  if (message !== 'camt.053') {
    const name = NAMES[message] ?? message.toUpperCase();
    throw new Error(`This is a ${name} file, not a bank statement (CAMT.053). Ask your bank for the CAMT.053 statement.`);
  }
  const stmts = findAll(tagTree(text), 'Stmt');
  if (!stmts.length) {
    throw new Error('This CAMT.053 file holds no statement. Download the statement again from your bank\'s website.');
  }
  const left = { count: 0 };
  const accounts = stmts.map((s) => statement(s, left));
  const n = left.count;
  const warnings = n ? [`${n} pending ${n === 1 ? 'line was' : 'lines were'} left out: they change when they post.`] : [];
  return { format: 'camt053', accounts, warnings };
}
