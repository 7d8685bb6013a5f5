// The bank's side of a generated book: an OFX 1.x (SGML) statement of the checking account as the
// bank would send it for download. It holds the account's latest postings, whole days of them, as
// the bank shows them (the entry's date, the amount signed as money in or out, a payee the way a
// bank writes it, check numbers for the checks the shop wrote), and about one line in twenty the
// books do not have: service fees and interest, card-processor deposits, and a few purchases
// nobody recorded. Its closing balance is the books' balance before the first line plus the lines.
// Everything random comes from the `rnd` given, so the same book and stream give the same bytes.
import { addDays, db } from '../web/src/core/books.js';
import { registerRows } from '../web/src/banking/register.js';

const CHECKING = '1000';
const LINES = 2000; // the statement's length when the book has postings enough
const FROM_BOOKS = 1900; // of which the books' own, at least (the cut falls between days)
const BANK_ID = '121042882';
const ACCT_ID = '4417730562';

// Card-processor deposits, service charges and purchases nobody recorded: [type, name, memo, lo, hi].
const PROCESSORS = [['CREDIT', 'SQUARE INC', 'SQ DEP', 180, 2400], ['CREDIT', 'STRIPE TRANSFER', 'ST-PAYOUT', 90, 1300]];
const FEES = [['FEE', 'WIRE TRANSFER FEE', 'OUTGOING WIRE', 25, 25], ['FEE', 'STOP PAYMENT FEE', '', 30, 30],
  ['FEE', 'RETURNED ITEM FEE', 'NSF', 35, 35], ['SRVCHG', 'CASH HANDLING FEE', 'COIN AND CURRENCY', 4, 18]];
const MERCHANTS = [['POS', 'HOME DEPOT #1052', 'DEBIT CARD PURCHASE', 12, 240], ['POS', 'WAL-MART #2231', 'DEBIT CARD PURCHASE', 8, 120],
  ['POS', 'SHELL OIL 57442', 'DEBIT CARD PURCHASE', 30, 90], ['POS', 'UBER *TRIP', 'DEBIT CARD PURCHASE', 11, 48],
  ['POS', 'AMZN MKTP US*2K4LT', 'DEBIT CARD PURCHASE', 9, 160], ['DEBIT', 'CA DMV FEE', 'ONLINE PAYMENT', 40, 260],
  ['POS', 'SAFEWAY #1731', 'DEBIT CARD PURCHASE', 6, 75]];

const cents = (x) => (x / 100).toFixed(2);
const ymd = (iso) => iso.replaceAll('-', '');
// Bank descriptions are upper case and short (32 characters in OFX 1.x); the file is Windows-1252.
const bankText = (s, max = 32) => String(s ?? '').toUpperCase().replace(/[^\x20-\xff]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, max).trim();
// SGML text: the three characters that would read as markup, as entities.
const sgml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// Checks written for bill payments, by payment id: the number from its reference ("Check 3102").
function checkNumbers() {
  const out = new Map();
  for (const b of db.bills) {
    for (const p of b.payments || []) {
      const m = /^Check (\d+)$/.exec(p.ref || '');
      if (m) out.set(p.id, m[1]);
    }
  }
  return out;
}

// How the bank shows one register row: { type, name, memo, check }.
function asBankShows(row, checks) {
  const e = row.entry;
  const parts = String(e.memo ?? '').split(' – ');
  const last = parts[parts.length - 1];
  const out = row.cents < 0;
  switch (e.src?.t) {
    case 'exp':
      return { type: 'DEBIT', name: parts[0], memo: 'ACH DEBIT' };
    case 'pay': {
      // "Payment on INV-2377 – Hannah Rivera (Zelle)"
      const m = /^(.*) \(([^()]*)\)$/.exec(parts.slice(1).join(' ')) || [null, last, ''];
      const invNum = parts[0].replace(/^Payment on /, '');
      const how = { Zelle: 'ZELLE FROM', Check: 'MOBILE DEPOSIT', ACH: 'ACH CREDIT', Card: 'CARD SETTLEMENT', Venmo: 'VENMO CASHOUT' }[m[2]];
      return { type: m[2] === 'Check' ? 'DEP' : 'CREDIT', name: m[1] === 'Walk-in customer' ? 'CARD SETTLEMENT' : m[1], memo: `${how || 'DEPOSIT'} ${invNum}` };
    }
    case 'billpay': {
      // "Bill payment – Delta Fixture Supply (DEL-7045)"
      const check = checks.get(e.src.id) || '';
      return { type: check ? 'CHECK' : 'DEBIT', name: last.replace(/ \([^()]*\)$/, ''), memo: check ? `CHECK ${check}` : 'BILL PAY', check };
    }
    case 'stk':
      return { type: 'DEBIT', name: `SUPPLIER ${last}`, memo: 'ACH DEBIT' };
    default:
      return { type: out ? 'DEBIT' : 'CREDIT', name: last, memo: out ? 'ONLINE TRANSFER' : 'DEPOSIT' };
  }
}

// The lines the books do not have, between `start` and `end`: a service fee and interest at each
// month's end, then `count` more in all of card-processor deposits, fees and unknown purchases.
function bankOnlyLines(start, end, count, rnd) {
  const lines = [];
  const amount = (lo, hi) => Math.round((lo + rnd() * (hi - lo)) * 100);
  for (let d = start; d <= end && lines.length < count; d = addDays(d, 1)) {
    if (addDays(d, 1).slice(8) !== '01') continue;
    lines.push({ date: d, cents: -1500, type: 'SRVCHG', name: 'MONTHLY SERVICE FEE', memo: 'ANALYSIS SERVICE CHARGE' });
    if (lines.length < count) lines.push({ date: d, cents: amount(0.4, 9), type: 'INT', name: 'INTEREST PAYMENT', memo: 'INTEREST PAID THIS PERIOD' });
  }
  const days = Math.round((Date.parse(end) - Date.parse(start)) / 864e5);
  while (lines.length < count) {
    const x = rnd();
    const list = x < 0.6 ? PROCESSORS : x < 0.75 ? FEES : MERCHANTS;
    const [type, name, memo, lo, hi] = list[Math.floor(rnd() * list.length)];
    const money = amount(lo, hi);
    const ref = memo === 'SQ DEP' || memo === 'ST-PAYOUT' ? ` ${Math.floor(rnd() * 9e5 + 1e5)}` : '';
    lines.push({ date: addDays(start, Math.floor(rnd() * (days + 1))), cents: type === 'CREDIT' ? money : -money, type, name, memo: memo + ref });
  }
  return lines;
}

/** The OFX 1.x text of the books' checking account statement (see the top of this file), with
 *  `rnd` giving numbers in [0, 1); `end` is the day the bank made the file (yyyy-mm-dd). */
export function checkingStatement(rnd, end) {
  const rows = registerRows(CHECKING);
  if (!rows.length) throw new Error('the books have no checking account postings to make a statement of');
  // Whole days from the one holding the FROM_BOOKS-th latest row.
  const start = rows[Math.max(0, rows.length - FROM_BOOKS)].date;
  const from = rows.findIndex((r) => r.date >= start);
  const opening = from ? rows[from - 1].balance : 0;
  const checks = checkNumbers();
  const ours = rows.slice(from).map((r) => ({ date: r.date, cents: r.cents, ...asBankShows(r, checks) }));
  const extra = ours.length >= FROM_BOOKS ? Math.max(0, LINES - ours.length) : Math.round(ours.length / 19);
  const last = ours[ours.length - 1].date;
  const lines = [...ours, ...bankOnlyLines(start, last, extra, rnd)]
    .map((l, i) => ({ ...l, i }))
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.i - b.i));
  const closing = lines.reduce((s, l) => s + l.cents, opening);
  const stamp = (iso) => `${ymd(iso)}120000.000[-8:PST]`;
  const out = [
    'OFXHEADER:100', 'DATA:OFXSGML', 'VERSION:102', 'SECURITY:NONE', 'ENCODING:USASCII', 'CHARSET:1252',
    'COMPRESSION:NONE', 'OLDFILEUID:NONE', 'NEWFILEUID:NONE', '',
    '<OFX>', '<SIGNONMSGSRSV1>', '<SONRS>', '<STATUS>', '<CODE>0', '<SEVERITY>INFO', '</STATUS>',
    `<DTSERVER>${ymd(end)}063000.000[-8:PST]`, '<LANGUAGE>ENG', '<FI>', '<ORG>RIVERBANK', '<FID>4471', '</FI>', '</SONRS>',
    '</SIGNONMSGSRSV1>', '<BANKMSGSRSV1>', '<STMTTRNRS>', '<TRNUID>1', '<STATUS>', '<CODE>0', '<SEVERITY>INFO', '</STATUS>',
    '<STMTRS>', '<CURDEF>USD', '<BANKACCTFROM>', `<BANKID>${BANK_ID}`, `<ACCTID>${ACCT_ID}`, '<ACCTTYPE>CHECKING',
    '</BANKACCTFROM>', '<BANKTRANLIST>', `<DTSTART>${stamp(start)}`, `<DTEND>${stamp(end)}`,
  ];
  lines.forEach((l, n) => {
    out.push('<STMTTRN>', `<TRNTYPE>${l.type}`, `<DTPOSTED>${stamp(l.date)}`, `<TRNAMT>${cents(l.cents)}`,
      `<FITID>${ymd(l.date)}${String(n + 1).padStart(6, '0')}`);
    if (l.check) out.push(`<CHECKNUM>${l.check}`);
    out.push(`<NAME>${sgml(bankText(l.name) || 'BANK LINE')}`);
    const memo = bankText(l.memo, 255);
    if (memo) out.push(`<MEMO>${sgml(memo)}`);
    out.push('</STMTTRN>');
  });
  out.push('</BANKTRANLIST>', '<LEDGERBAL>', `<BALAMT>${cents(closing)}`, `<DTASOF>${stamp(end)}`, '</LEDGERBAL>',
    '<AVAILBAL>', `<BALAMT>${cents(closing)}`, `<DTASOF>${stamp(end)}`, '</AVAILBAL>',
    '</STMTRS>', '</STMTTRNRS>', '</BANKMSGSRSV1>', '</OFX>', '');
  return out.join('\r\n');
}
