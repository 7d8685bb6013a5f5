// QIF files (Quicken interchange): sections opened by a "!" line (!Type:Bank, !Type:CCard ...), one
// field a line by its first letter (D date, T or U amount, P payee, M memo, N number), and "^"
// ending a record. An !Account block (N name, T type) names the account of the sections after it.
// Investment and list sections are left out with a warning. QIF has no ids (fitid is ''), and its
// dates carry no order of month and day: the order is decided from all the file's dates at once.
import { amountAt, badDate, isoDay, statementAccount, statementLine } from './statement-parts.js';

// The register sections read, by their type in lower case, and the account type each gives.
const REGISTERS = { bank: 'bank', cash: 'bank', ccard: 'card', 'oth a': 'bank', 'oth l': 'creditline' };
const SKIPPED = {
  invst: 'investment', cat: 'category list', class: 'class list', memorized: 'memorized transaction list',
  security: 'security list', prices: 'price list',
};

/** Whether a text is a QIF file: its first line that is not blank opens a section or sets an option. */
export const looksLikeQif = (text) => /^\s*!(type|account|option|clear)/i.test(text.slice(0, 4096));

// The numbers of a QIF date: "2024-01-02" as year, month and day ({ y, m, d }); "1/ 2'24",
// "01/02/2024", "1/2/24", "1.2.2024" and "1/2' 4" as two numbers in an order still to be decided
// ({ a, b, y }). An apostrophe before the year marks the years from 2000. Null when it is none of them.
function dateNumbers(raw) {
  const s = raw.replace(/\s+/g, '');
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(s);
  if (iso) return { y: +iso[1], m: +iso[2], d: +iso[3] };
  const p = /^(\d{1,2})[/.-](\d{1,2})(['/.-])(\d{1,2}|\d{4})$/.exec(s);
  if (!p) return null;
  const y = +p[4];
  const full = p[4].length === 4 ? y : y + (p[3] === "'" || y < 70 ? 2000 : 1900);
  return { a: +p[1], b: +p[2], y: full };
}

// The ISO dates of `records`, day first when some date can only be read that way, else month
// first as US files write them.
function datesOf(records) {
  const numbers = records.map((r) => dateNumbers(r.D.value));
  const dayFirst = numbers.some((n) => n?.a > 12) && !numbers.some((n) => n?.b > 12);
  return numbers.map((n, k) => {
    const month = n?.m ?? (dayFirst ? n?.b : n?.a);
    const day = n?.d ?? (dayFirst ? n?.a : n?.b);
    const iso = n ? isoDay(String(n.y), String(month), String(day)) : '';
    if (!iso) throw badDate(records[k].D.value, records[k].D.line);
    return iso;
  });
}

/** The registers in the text of a QIF file (see statement.js for the shape). */
export function readQif(text) {
  const accounts = [];
  const byKey = new Map(); // type and name → account, so a register named again continues
  const warnings = new Set();
  let section = null; // 'account' in an !Account block, 'register' in a section read, else null
  let named = { name: '', type: '' };
  let account = null;
  let record = null;

  const endRecord = () => {
    if (record && (record.D || record.T || record.U)) {
      if (!record.D) throw new Error(`Line ${record.line}: this record has no date.`);
      if (!record.T && !record.U) throw new Error(`Line ${record.line}: this record has no amount.`);
      account.records.push(record);
    }
    record = null;
  };
  const openSection = (header) => {
    const [key, rest = ''] = header.slice(1).split(':');
    const kind = rest.trim().replace(/\s+/g, ' ').toLowerCase();
    section = null;
    if (/^account$/i.test(key.trim())) {
      section = 'account';
      named = { name: '', type: '' };
    } else if (/^type$/i.test(key.trim()) && REGISTERS[kind]) {
      section = 'register';
      const type = REGISTERS[named.type.replace(/\s+/g, ' ').toLowerCase()] ?? REGISTERS[kind];
      const key = `${type}\n${named.name}`;
      account = byKey.get(key);
      if (!account) {
        account = { acctId: named.name, type, records: [] };
        byKey.set(key, account);
        accounts.push(account);
      }
    } else if (/^type$/i.test(key.trim())) {
      warnings.add(`The ${SKIPPED[kind] ?? `"${rest.trim()}"`} section of this file was left out: only bank, cash and card registers are read.`);
    }
  };

  const lines = text.split(/\r\n|\r|\n/);
  for (let k = 0; k < lines.length; k++) {
    const line = lines[k].trim();
    if (!line) continue;
    if (line[0] === '!') {
      endRecord();
      openSection(line);
      continue;
    }
    const letter = line[0].toUpperCase();
    const value = line.slice(1).trim();
    if (section === 'account') {
      if (letter === 'N') named.name = value;
      if (letter === 'T') named.type = value;
    } else if (section === 'register') {
      if (letter === '^') endRecord();
      else {
        record ??= { line: k + 1 };
        if ('DTUPMN'.includes(letter)) record[letter] ??= { value, line: k + 1 };
      }
    }
  }
  endRecord();
  if (!accounts.length) {
    throw new Error('This QIF file holds no bank, cash or card register, the only kinds of QIF section that can be read.');
  }

  const all = accounts.flatMap((a) => a.records);
  const dates = datesOf(all);
  const dateOf = new Map(all.map((r, k) => [r, dates[k]]));
  return {
    format: 'qif',
    accounts: accounts.map(({ acctId, type, records }) => statementAccount({
      bankId: '', acctId, type, currency: '',
      lines: records.map((r) => {
        const amount = r.T ?? r.U;
        return statementLine({
          date: dateOf.get(r),
          amount: amountAt(amount.value, amount.line),
          payee: r.P?.value,
          memo: r.M?.value,
          check: /^\d+$/.test(r.N?.value ?? '') ? r.N.value : '',
        });
      }),
    })),
    warnings: [...warnings],
  };
}
