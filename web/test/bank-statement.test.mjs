import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readStatement } from '../src/banking/statement.js';
import {
  LINE_TOO_LONG, MAX_BYTES, TOO_BIG, TOO_DEEP, TOO_MANY_LINES, TOO_MANY_TRANSACTIONS,
} from '../src/banking/limits.js';

const bytesOf = (text) => new TextEncoder().encode(text);
const read = (text, name = 'statement.dat') => readStatement(bytesOf(text), name);
const refusal = (text, message) => assert.throws(() => read(text), { message });

// ---------- OFX 1 (SGML) ----------

const HEADER = 'OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n' +
  'COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n';

// A savings statement with every value tag left open, as most banks write them.
const SAVINGS = `<OFX>
<BANKMSGSRSV1>
<STMTTRNRS>
<TRNUID>1
<STATUS>
<CODE>0
<SEVERITY>INFO
</STATUS>
<STMTRS>
<CURDEF>USD
<BANKACCTFROM>
<BANKID>021000021
<ACCTID>000123
<ACCTTYPE>SAVINGS
</BANKACCTFROM>
<BANKTRANLIST>
<DTSTART>20240301
<DTEND>20240331
<STMTTRN>
<TRNTYPE>CHECK
<DTPOSTED>20240304
<TRNAMT>-45.10
<FITID>20240304-1
<CHECKNUM>1042
<NAME>Hardware Barn
<MEMO>Check 1042
</STMTTRN>
<STMTTRN>
<TRNTYPE>CREDIT
<DTPOSTED>20240311
<TRNAMT>+250,00
<FITID>
<NAME>
<MEMO>Counter deposit
</STMTTRN>
</BANKTRANLIST>
<LEDGERBAL>
<BALAMT>1204.90
<DTASOF>20240331
</LEDGERBAL>
<AVAILBAL>
<BALAMT>-5.00
<DTASOF>20240331
</AVAILBAL>
</STMTRS>
</STMTTRNRS>
</BANKMSGSRSV1>
</OFX>
`;

const SAVINGS_READ = {
  bankId: '021000021', acctId: '000123', type: 'savings', currency: 'USD',
  balance: { amount: 1204.9, date: '2024-03-31' }, opening: null, start: '2024-03-01', end: '2024-03-31',
  lines: [
    { date: '2024-03-04', amount: -45.1, payee: 'Hardware Barn', memo: 'Check 1042', fitid: '20240304-1', check: '1042' },
    { date: '2024-03-11', amount: 250, payee: 'Counter deposit', memo: 'Counter deposit', fitid: '', check: '' },
  ],
};

test('OFX 1 files read alike however their tags and lines are laid out', () => {
  const cases = [
    ['value tags left open', HEADER + SAVINGS],
    ['some value tags closed, others open', HEADER + SAVINGS.replace('-45.10', '-45.10</TRNAMT>')
      .replace('Barn', 'Barn</NAME>').replace('021000021', '021000021</BANKID>').replace('<FITID>\n', '<FITID></FITID>\n')],
    ['an XML declaration above the SGML body', '<?xml version="1.0" encoding="utf-8"?>\n' + HEADER + SAVINGS],
    ['blank lines before the header', '\n\r\n  \n' + HEADER + SAVINGS],
    ['many empty vendor tags left open', HEADER + SAVINGS.replace('<TRNTYPE>CHECK\n',
      `<TRNTYPE>CHECK\n${Array.from({ length: 80 }, (_, k) => `<INTU.X${k}>\n`).join('')}`)],
    ['aggregates left unclosed', HEADER + SAVINGS.replace('</STMTTRN>', '').replace('</BANKTRANLIST>', '')],
    ['the whole file on one line', HEADER.replaceAll('\n', ' ') + SAVINGS.replaceAll('\n', '')],
    ['CRLF line ends', (HEADER + SAVINGS).replaceAll('\n', '\r\n')],
    ['no header at all', SAVINGS],
    ['tags in lower case and indented', HEADER + SAVINGS.replace(/<\/?[A-Z]+>/g, (t) => `  ${t.toLowerCase()}`)],
  ];
  for (const [what, text] of cases) {
    const got = read(text);
    assert.equal(got.format, 'ofx', what);
    assert.deepEqual(got.accounts, [SAVINGS_READ], what);
    assert.deepEqual(got.warnings, [], what);
  }
});

test('the name of a file never decides how it is read', () => {
  for (const name of ['bank.csv', 'bank.qif', 'bank.xml', '']) assert.equal(read(HEADER + SAVINGS, name).format, 'ofx');
  assert.equal(read('!Type:Bank\nD1/2/24\nT5\n^\n', 'bank.ofx').format, 'qif');
});

test('an OFX file declaring CHARSET 1252 or 8859-1 reads its accented letters', () => {
  for (const charset of ['1252', '8859-1', 'NONE']) {
    const text = (HEADER + SAVINGS).replace('CHARSET:1252', `CHARSET:${charset}`).replace('Hardware Barn', 'Caf\u00e9 Ol\u00e9');
    const latin = Buffer.from(text, 'latin1');
    assert.ok(latin.includes(0xe9));
    assert.equal(readStatement(latin, 'a.qfx').accounts[0].lines[0].payee, 'Caf\u00e9 Ol\u00e9', charset);
    // The same file with UTF-8 bytes in it, as some banks send under the 1252 header.
    assert.equal(readStatement(Buffer.from(text), 'a.qfx').accounts[0].lines[0].payee, 'Caf\u00e9 Ol\u00e9', charset);
  }
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(HEADER + SAVINGS, 'utf16le')]);
  assert.deepEqual(readStatement(utf16.buffer.slice(utf16.byteOffset, utf16.byteOffset + utf16.length), 'a.ofx').accounts, [SAVINGS_READ]);
});

test('bank and card statements of one file are each an account, two STMTRS in one response too', () => {
  const stmt = (type, id, amount) => `<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>111000025<ACCTID>${id}<ACCTTYPE>${type}` +
    `</BANKACCTFROM><BANKTRANLIST><DTSTART>20240401<DTEND>20240430<STMTTRN><TRNTYPE>OTHER<DTPOSTED>20240402` +
    `<TRNAMT>${amount}<FITID>F1<NAME>Transfer</STMTTRN></BANKTRANLIST><LEDGERBAL><BALAMT>10<DTASOF>20240430</LEDGERBAL></STMTRS>`;
  const text = `${HEADER}<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240501</SONRS></SIGNONMSGSRSV1>` +
    `<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>${stmt('CHECKING', '1111', '-300.00')}` +
    `${stmt('MONEYMRKT', '2222', '300.00')}</STMTTRNRS></BANKMSGSRSV1>` +
    '<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>2<STATUS><CODE>0<SEVERITY>INFO</STATUS><CCSTMTRS><CURDEF>USD' +
    '<CCACCTFROM><ACCTID>4111111111111111</CCACCTFROM><BANKTRANLIST><DTSTART>20240401<DTEND>20240430' +
    '<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240403<TRNAMT>-19.99<FITID>C1<NAME>Books</STMTTRN>' +
    '<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240420<TRNAMT>100.00<FITID>C2<NAME>Payment - thank you</STMTTRN>' +
    '</BANKTRANLIST><LEDGERBAL><BALAMT>-480.12<DTASOF>20240430</LEDGERBAL></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>';
  const { accounts } = read(text);
  assert.deepEqual(accounts.map((a) => [a.type, a.bankId, a.acctId, a.lines.map((l) => l.amount)]), [
    ['checking', '111000025', '1111', [-300]],
    ['moneymrkt', '111000025', '2222', [300]],
    ['card', '', '4111111111111111', [-19.99, 100]],
  ]);
  assert.deepEqual(accounts[2].balance, { amount: -480.12, date: '2024-04-30' });
});

// A one-line statement around one transaction's tags, with the given balance and currency.
const oneTrn = (trn, { bal = '<BALAMT>5.00', cur = 'USD' } = {}) => `${HEADER}<OFX><BANKMSGSRSV1><STMTTRNRS>` +
  `<STMTRS><CURDEF>${cur}<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CD</BANKACCTFROM><BANKTRANLIST>` +
  `<STMTTRN>${trn}</STMTTRN></BANKTRANLIST><LEDGERBAL>${bal}<DTASOF>20240110</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>`;

test('OFX dates keep the calendar day as written, whatever the time and zone', () => {
  const cases = [
    ['20240105', '2024-01-05'],
    ['20240105120000.000[-5:EST]', '2024-01-05'],
    ['20240105000000[0:GMT]', '2024-01-05'],
    ['20240105233000[-8:PST]', '2024-01-05'],
    ['20240105003000.000[+13:NZDT]', '2024-01-05'],
    ['20240229235959[-3.30:NST]', '2024-02-29'],
    ['202401051200', '2024-01-05'],
  ];
  for (const [written, iso] of cases) {
    const [line] = read(oneTrn(`<DTPOSTED>${written}<TRNAMT>1`)).accounts[0].lines;
    assert.equal(line.date, iso, written);
  }
  assert.equal(read(oneTrn('<DTUSER>20240107<TRNAMT>1')).accounts[0].lines[0].date, '2024-01-07');
});

test('OFX amounts, balances and currencies as banks write them', () => {
  const amounts = [['-20,00', -20], ['+15.5', 15.5], ['-0.125', -0.13], ['1000', 1000], ['.5', 0.5]];
  for (const [written, amount] of amounts) {
    assert.equal(read(oneTrn(`<DTPOSTED>20240105<TRNAMT>${written}`)).accounts[0].lines[0].amount, amount, written);
  }
  const acct = (opts) => read(oneTrn('<DTPOSTED>20240105<TRNAMT>1', opts)).accounts[0];
  assert.equal(acct({ bal: '<BALAMT>' }).balance, null);
  assert.equal(acct({ bal: '<BALAMT></BALAMT>' }).balance, null);
  assert.deepEqual(acct({ bal: '<BALAMT>0.00' }).balance, { amount: 0, date: '2024-01-10' });
  assert.equal(acct({ cur: 'cad' }).currency, 'CAD');
  assert.equal(acct().type, 'bank');
});

test('an OFX line whose date or amount cannot be read is named by its line number', () => {
  const lines = (HEADER + SAVINGS).split('\n');
  const at = (tag) => lines.findIndex((l) => l.startsWith(tag)) + 1;
  refusal(HEADER + SAVINGS.replace('<TRNAMT>-45.10', '<TRNAMT>12.3.4'), `Line ${at('<TRNAMT>-45.10')}: the amount "12.3.4" cannot be read.`);
  refusal(HEADER + SAVINGS.replace('<TRNAMT>-45.10', '<TRNAMT>n/a'), `Line ${at('<TRNAMT>-45.10')}: the amount "n/a" cannot be read.`);
  refusal(HEADER + SAVINGS.replace('<DTPOSTED>20240311', '<DTPOSTED>20241345'), `Line ${at('<DTPOSTED>20240311')}: the date "20241345" cannot be read.`);
  refusal(HEADER + SAVINGS.replace('<DTPOSTED>20240311', '<DTPOSTED>03/11/2024'), `Line ${at('<DTPOSTED>20240311')}: the date "03/11/2024" cannot be read.`);
});

test('an error reply shows the bank\'s own message', () => {
  const signon = (code, message = '') => `<SIGNONMSGSRSV1><SONRS><STATUS><CODE>${code}<SEVERITY>ERROR${message}</STATUS>` +
    '<DTSERVER>20240101<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>';
  const stmtError = '<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>2000<SEVERITY>ERROR' +
    '<MESSAGE>General Server Error</STATUS></STMTTRNRS></BANKMSGSRSV1>';
  const cases = [
    [signon(15500, '<MESSAGE>Signon invalid'), 'Your bank sent an error instead of a statement: "Signon invalid" (code 15500).'],
    [signon(15500), 'Your bank sent an error instead of a statement (code 15500).'],
    [signon(0) + stmtError, 'Your bank sent an error instead of a statement: "General Server Error" (code 2000).'],
    [signon(0), 'This OFX file holds no bank or card statement. Download the statement again from your bank\'s website.'],
  ];
  for (const [body, message] of cases) refusal(`${HEADER}<OFX>${body}</OFX>`, message);
  // A non-zero status that still brought a statement is read, with a warning.
  const warned = read(HEADER + SAVINGS.replace('<CODE>0', '<CODE>2000'));
  assert.deepEqual(warned.accounts, [SAVINGS_READ]);
  assert.match(warned.warnings.join(), /code 2000/);
});

// ---------- OFX 2 (XML) ----------

test('OFX 2 files read even when they are not well-formed XML', () => {
  const trn = (id, name, memo) => `<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240302</DTPOSTED><TRNAMT>-1.00</TRNAMT>` +
    `<FITID>${id}</FITID><NAME>${name}</NAME><MEMO>${memo}</MEMO></STMTTRN>\n`;
  const text = '<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n' +
    '<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>\n' +
    '<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>' +
    '<DTSERVER>20240402</DTSERVER><LANGUAGE>ENG</LANGUAGE><INTU.BID>3000</INTU.BID><INTU.USERID>me</INTU.USERID></SONRS></SIGNONMSGSRSV1>\n' +
    '<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>0</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n' +
    '<CCSTMTRS><CURDEF>USD</CURDEF><CCACCTFROM><ACCTID>XXXX4321</ACCTID></CCACCTFROM><BANKTRANLIST>\n' +
    trn('c1', 'Smith & Sons', 'Parts &amp;amp; labor') +
    trn('c2', 'Deli &lt;Main St&gt; &#233;&#xE8;', 'Line one<BR/>line two') +
    trn('c3', '<![CDATA[R&D <Supply>]]>', 'Order<BR>42 <!-- ignored -->') +
    '</BANKTRANLIST><LEDGERBAL><BALAMT>-3.00</BALAMT><DTASOF>20240331</DTASOF></LEDGERBAL></CCSTMTRS></CCSTMTTRNRS>' +
    '</CREDITCARDMSGSRSV1></OFX>';
  const got = read(text);
  assert.equal(got.format, 'ofx-xml');
  assert.deepEqual(got.accounts[0].lines.map((l) => [l.fitid, l.payee, l.memo]), [
    ['c1', 'Smith & Sons', 'Parts & labor'],
    ['c2', 'Deli <Main St> \u00e9\u00e8', 'Line one line two'],
    ['c3', 'R&D <Supply>', 'Order 42'],
  ]);
  assert.deepEqual([got.accounts[0].type, got.accounts[0].start, got.accounts[0].end], ['card', '2024-03-02', '2024-03-02']);
});

// ---------- CAMT.053 ----------

const camt = (version, body, prefix = '') => `<?xml version="1.0" encoding="UTF-8"?>\n` +
  `<${prefix}Document xmlns${prefix ? `:${prefix.slice(0, -1)}` : ''}="urn:iso:std:iso:20022:tech:xsd:camt.053.001.0${version}">` +
  `<${prefix}BkToCstmrStmt><${prefix}GrpHdr><${prefix}MsgId>M1</${prefix}MsgId></${prefix}GrpHdr>\n` +
  `${body.replace(/<(\/?)(?=[A-Z])/g, `<$1${prefix}`)}</${prefix}BkToCstmrStmt></${prefix}Document>`;

const bal = (code, amount, way, date) => `<Bal><Tp><CdOrPrtry><Cd>${code}</Cd></CdOrPrtry></Tp>` +
  `<Amt Ccy="USD">${amount}</Amt><CdtDbtInd>${way}</CdtDbtInd><Dt>${date}</Dt></Bal>\n`;

test('a CAMT.053 version 2 statement: bare status, BIC, other id, opening and closing balances', () => {
  const text = camt(2, `<Stmt><Id>S1</Id>
<FrToDt><FrDtTm>2024-01-01T00:00:00</FrDtTm><ToDtTm>2024-01-31T23:59:59</ToDtTm></FrToDt>
<Acct><Id><Othr><Id>987654321</Id></Othr></Id><Ccy>USD</Ccy><Svcr><FinInstnId><BIC>BOFAUS3N</BIC></FinInstnId></Svcr></Acct>
${bal('OPBD', '1000.00', 'CRDT', '<Dt>2024-01-01</Dt>')}${bal('CLBD', '30.00', 'DBIT', '<Dt>2024-01-31</Dt>')}
<Ntry><NtryRef>N1</NtryRef><Amt Ccy="USD">1050.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts>
<BookgDt><Dt>2024-01-10</Dt></BookgDt><ValDt><Dt>2024-01-11</Dt></ValDt><AcctSvcrRef>REF-1</AcctSvcrRef>
<NtryDtls><TxDtls><Refs><ChqNb>2001</ChqNb></Refs><RltdPties><Dbtr><Nm>Me LLC</Nm></Dbtr><Cdtr><Nm>Landlord Inc</Nm></Cdtr></RltdPties>
<RmtInf><Ustrd>Rent</Ustrd><Ustrd>January</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>
<Ntry><Amt Ccy="USD">5.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>PDNG</Sts><BookgDt><Dt>2024-01-31</Dt></BookgDt></Ntry>
<Ntry><NtryRef>N3</NtryRef><Amt Ccy="USD">20.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>
<ValDt><Dt>2024-01-20</Dt></ValDt><AddtlNtryInf>Interest   credited</AddtlNtryInf></Ntry>
</Stmt>`);
  assert.deepEqual(read(text), {
    format: 'camt053',
    accounts: [{
      bankId: 'BOFAUS3N', acctId: '987654321', type: 'bank', currency: 'USD',
      balance: { amount: -30, date: '2024-01-31' }, opening: { amount: 1000, date: '2024-01-01' },
      start: '2024-01-01', end: '2024-01-31',
      lines: [
        { date: '2024-01-10', amount: -1050, payee: 'Landlord Inc', memo: 'Rent January', fitid: 'REF-1', check: '2001' },
        { date: '2024-01-20', amount: 20, payee: 'Interest credited', memo: 'Interest credited', fitid: 'N3', check: '' },
      ],
    }],
    warnings: ['1 pending line was left out: they change when they post.'],
  });
});

test('a CAMT.053 version 8 statement: prefixed names, status codes, date-times, parties and a reversal', () => {
  const entry = (amount, way, status, date, extra) => `<Ntry><Amt Ccy="EUR">${amount}</Amt><CdtDbtInd>${way}</CdtDbtInd>` +
    `<Sts><Cd>${status}</Cd></Sts><BookgDt>${date}</BookgDt>${extra}</Ntry>\n`;
  const text = camt(8, `<Stmt>
<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id><Ccy>EUR</Ccy><Svcr><FinInstnId><BICFI>COBADEFFXXX</BICFI></FinInstnId></Svcr></Acct>
${bal('CLBD', '75.00', 'CRDT', '<DtTm>2024-03-31T23:59:00+01:00</DtTm>')}
${entry('100.00', 'CRDT', 'BOOK', '<DtTm>2024-03-05T23:30:00-08:00</DtTm>', '<AcctSvcrRef>X1</AcctSvcrRef><NtryDtls><TxDtls>' +
    '<RltdPties><Dbtr><Pty><Nm>Client GmbH</Nm></Pty></Dbtr><Cdtr><Pty><Nm>Us</Nm></Pty></Cdtr></RltdPties>' +
    '<RmtInf><Ustrd>Invoice 17</Ustrd></RmtInf></TxDtls></NtryDtls>')}
${entry('25.00', 'CRDT', 'BOOK', '<Dt>2024-03-07</Dt>', '<RvslInd>true</RvslInd><AcctSvcrRef>X2</AcctSvcrRef><NtryDtls><TxDtls>' +
    '<RltdPties><Cdtr><Pty><Nm>Phone Co</Nm></Pty></Cdtr></RltdPties><RmtInf><Ustrd>Direct debit returned</Ustrd></RmtInf></TxDtls></NtryDtls>')}
${entry('9.00', 'DBIT', 'PDNG', '<Dt>2024-03-30</Dt>', '')}${entry('4.00', 'DBIT', 'PDNG', '<Dt>2024-03-31</Dt>', '')}
</Stmt>`, 'ns:');
  const got = read(text);
  assert.deepEqual(got.accounts[0].lines, [
    { date: '2024-03-05', amount: 100, payee: 'Client GmbH', memo: 'Invoice 17', fitid: 'X1', check: '' },
    { date: '2024-03-07', amount: 25, payee: 'Phone Co', memo: 'Direct debit returned (reversal)', fitid: 'X2', check: '' },
  ]);
  const { bankId, acctId, currency, balance, opening, start, end } = got.accounts[0];
  assert.deepEqual({ bankId, acctId, currency, balance, opening, start, end }, {
    bankId: 'COBADEFFXXX', acctId: 'DE89370400440532013000', currency: 'EUR',
    balance: { amount: 75, date: '2024-03-31' }, opening: null, start: '2024-03-05', end: '2024-03-07',
  });
  assert.deepEqual(got.warnings, ['2 pending lines were left out: they change when they post.']);
});

test('a CAMT entry whose date or amount cannot be read is named by its line number', () => {
  const text = (amount, date) => camt(2, `<Stmt>\n<Acct><Id><IBAN>X</IBAN></Id></Acct>\n<Ntry>\n<Amt>${amount}</Amt>\n` +
    `<CdtDbtInd>CRDT</CdtDbtInd><BookgDt>\n<Dt>${date}</Dt></BookgDt></Ntry></Stmt>`);
  refusal(text('1,2,3', '2024-01-02'), 'Line 6: the amount "1,2,3" cannot be read.');
  refusal(text('1.00', '2024-02-30'), 'Line 8: the date "2024-02-30" cannot be read.');
});

test('other ISO 20022 messages are refused with what they are', () => {
  const doc = (ns, root) => `<?xml version="1.0"?><Document xmlns="urn:iso:std:iso:20022:tech:xsd:${ns}"><${root}><GrpHdr/></${root}></Document>`;
  const asked = 'not a bank statement (CAMT.053). Ask your bank for the CAMT.053 statement.';
  const cases = [
    [doc('camt.052.001.08', 'BkToCstmrAcctRpt'), `This is a CAMT.052 (account report) file, ${asked}`],
    [doc('camt.054.001.02', 'BkToCstmrDbtCdtNtfctn'), `This is a CAMT.054 (debit and credit notification) file, ${asked}`],
    [doc('pain.001.001.03', 'CstmrCdtTrfInitn'), `This is a PAIN.001 file, ${asked}`],
    ['<Document><BkToCstmrAcctRpt></BkToCstmrAcctRpt></Document>', `This is a CAMT.052 (account report) file, ${asked}`],
  ];
  for (const [text, message] of cases) refusal(text, message);
});

// ---------- QIF ----------

const QIF = `!Option:AutoSwitch
!Account
NBusiness Checking
TBank
^
!Clear:AutoSwitch
!Type:Bank
D1/ 2'24
T-1,250.00
CX
PCity   Utilities
MJanuary water
N1043
LUtilities
^
D01/15/2024
U300.00
PWalk-in sale
NDEP
SFood
$100.00
SDrinks
$200.00
^
!Type:Invst
D1/3'24
NBuy
YACME
T100.00
^
!Type:Cat
NUtilities
E
^
!Account
NVisa
TCCard
^
!Type:CCard
D1/20' 4
T-19.99
PBook shop`;

test('QIF bank and card registers, with investment and list sections left out', () => {
  for (const text of [QIF, QIF.replaceAll('\n', '\r\n')]) {
    const got = read(text);
    assert.equal(got.format, 'qif');
    assert.deepEqual(got.accounts, [
      {
        bankId: '', acctId: 'Business Checking', type: 'bank', currency: 'USD', balance: null, opening: null,
        start: '2024-01-02', end: '2024-01-15',
        lines: [
          { date: '2024-01-02', amount: -1250, payee: 'City Utilities', memo: 'January water', fitid: '', check: '1043' },
          { date: '2024-01-15', amount: 300, payee: 'Walk-in sale', memo: '', fitid: '', check: '' },
        ],
      },
      {
        bankId: '', acctId: 'Visa', type: 'card', currency: 'USD', balance: null, opening: null,
        start: '2004-01-20', end: '2004-01-20',
        lines: [{ date: '2004-01-20', amount: -19.99, payee: 'Book shop', memo: '', fitid: '', check: '' }],
      },
    ]);
    assert.deepEqual(got.warnings, [
      'The investment section of this file was left out: only bank, cash and card registers are read.',
      'The category list section of this file was left out: only bank, cash and card registers are read.',
    ]);
  }
});

test('QIF dates in their many forms, with the order of day and month taken from the whole file', () => {
  const dates = (...ds) => read(`!Type:Bank\n${ds.map((d) => `D${d}\nT1\n^`).join('\n')}\n`).accounts[0].lines.map((l) => l.date);
  const single = [
    ["1/ 2'24", '2024-01-02'], ['01/02/2024', '2024-01-02'], ['1/2/24', '2024-01-02'], ['1.2.2024', '2024-01-02'],
    ['2024-01-02', '2024-01-02'], ["1/2' 4", '2004-01-02'], ['12/31/99', '1999-12-31'], ["12/31'99", '2099-12-31'],
  ];
  for (const [written, iso] of single) assert.deepEqual(dates(written), [iso], written);
  assert.deepEqual(dates('03/04/2024', '05/04/2024', '25/04/2024'), ['2024-04-03', '2024-04-05', '2024-04-25']);
  assert.deepEqual(dates('03.04.2024', '04.25.2024'), ['2024-03-04', '2024-04-25']);
  assert.deepEqual(dates('2024-03-04', '3/4/24'), ['2024-03-04', '2024-03-04']);
});

test('a QIF record whose date or amount cannot be read is named by its line number', () => {
  refusal('!Type:Bank\nD1/2/24\nT5\n^\nD13/45/2024\nT1\n^\n', 'Line 5: the date "13/45/2024" cannot be read.');
  refusal('!Type:Bank\nDyesterday\nT5\n^\n', 'Line 2: the date "yesterday" cannot be read.');
  refusal('!Type:Bank\n\nD1/2/24\nPShop\nTfive\n^\n', 'Line 5: the amount "five" cannot be read.');
  refusal('!Type:Bank\nD1/2/24\nPShop\n^\n', 'Line 2: this record has no amount.');
  refusal('!Type:Cat\nNRent\n^\n', 'This QIF file holds no bank, cash or card register, the only kinds of QIF section that can be read.');
});

// ---------- refusals and guards ----------

test('files too large, or that are no text, are refused with advice', () => {
  assert.throws(() => readStatement(new Uint8Array(MAX_BYTES + 1), 'big.ofx'), { message: TOO_BIG });
  const refused = (bytes, pattern) => assert.throws(() => readStatement(bytes, 'March.dat'), { message: pattern });
  refused(bytesOf('%PDF-1.7\n%\u00e2\u00e3\n1 0 obj'), /^"March.dat" is a PDF file\. PDF statements cannot be read.*OFX, QFX or CSV/);
  refused(new Uint8Array([0x50, 0x4b, 0x03, 0x04, 20, 0, 6, 0]), /^"March.dat" is an Excel workbook.*save it as CSV/);
  refused(new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), /Excel workbook.*save it as CSV/);
  refused(new Uint8Array([0x4f, 0x46, 0x58, 0, 1, 2, 3]), /^"March.dat" is not a bank statement: it is not text\. .*OFX, QFX, QBO, CAMT\.053, QIF or CSV/);
  refused(bytesOf('<!DOCTYPE html>\n<html><body>Please sign in</body></html>'), /^"March.dat" holds XML or a web page, not a bank statement/);
});

test('line-based files with too many lines or too long a line are refused', () => {
  refusal(`!Type:Bank\n${'MX\n'.repeat(200000)}`, TOO_MANY_LINES);
  refusal(`!Type:Bank\nM${'x'.repeat(1000001)}\n^`, LINE_TOO_LONG);
  assert.equal(read(`!Type:Bank\nD1/2/24\nT1\n${'MX\n'.repeat(199990)}`).accounts[0].lines.length, 1);
});

test('a file with more transactions than a statement holds is refused', () => {
  const trns = '<STMTTRN><DTPOSTED>20240101<TRNAMT>1</STMTTRN>'.repeat(100001);
  refusal(`<OFX><STMTRS><BANKTRANLIST>${trns}</BANKTRANLIST></STMTRS></OFX>`, TOO_MANY_TRANSACTIONS);
});

test('hostile markup ends quickly, with an error or a result', () => {
  const deep = (n, close) => Array.from({ length: n }, (_, k) => `<T${k}>`).join('') +
    (close ? Array.from({ length: n }, (_, k) => `</T${n - 1 - k}>`).join('') : '');
  // Either outcome will do, as long as it comes.
  const ends = (text) => {
    try {
      assert.ok(Array.isArray(read(text).accounts));
    } catch (e) {
      assert.equal(typeof e.message, 'string');
    }
  };
  const started = Date.now();
  refusal(`<OFX>${deep(10000, true)}</OFX>`, TOO_DEEP);
  refusal(camt(2, `<Stmt>${'<Ntry>'.repeat(10000)}${'</Ntry>'.repeat(10000)}</Stmt>`), TOO_DEEP);
  ends(`<OFX>${deep(10000, false)}`);
  ends(`<OFX>${'<STMTRS><STMTTRN>'.repeat(10000)}`);
  ends(`<OFX>${'<'.repeat(300000)}>${'<a'.repeat(300000)}`);
  ends(`<OFX><!--${'-'.repeat(300000)}<![CDATA[${'<?'.repeat(300000)}`);
  ends(camt(2, `<Stmt>${'<Ntry><Amt>1'.repeat(10000)}`));
  assert.ok(Date.now() - started < 5000, `took ${Date.now() - started} ms`);
});
