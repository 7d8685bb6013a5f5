// The state sales-tax table (state base rates as of July 2026; local rates come on top and are
// never in it), the tax's display name, and the web search that finds a full combined rate.
import { db } from '../core/books.js';

// Code, name, base rate %, collecting agency, the state's own name for the tax (only where it
// is not called sales tax). Alphabetical by name.
const ROWS = [
  ['AL', 'Alabama', 4, 'Alabama Department of Revenue'],
  ['AK', 'Alaska', 0, 'Alaska Remote Seller Sales Tax Commission'],
  ['AZ', 'Arizona', 5.6, 'Arizona Department of Revenue', 'Transaction privilege tax'],
  ['AR', 'Arkansas', 6.5, 'Arkansas Department of Finance and Administration'],
  ['CA', 'California', 7.25, 'California Department of Tax and Fee Administration'],
  ['CO', 'Colorado', 2.9, 'Colorado Department of Revenue'],
  ['CT', 'Connecticut', 6.35, 'Connecticut Department of Revenue Services'],
  ['DE', 'Delaware', 0, 'Delaware Division of Revenue'],
  ['DC', 'District of Columbia', 6, 'DC Office of Tax and Revenue'],
  ['FL', 'Florida', 6, 'Florida Department of Revenue'],
  ['GA', 'Georgia', 4, 'Georgia Department of Revenue'],
  ['HI', 'Hawaii', 4, 'Hawaii Department of Taxation', 'General excise tax'],
  ['ID', 'Idaho', 6, 'Idaho State Tax Commission'],
  ['IL', 'Illinois', 6.25, 'Illinois Department of Revenue'],
  ['IN', 'Indiana', 7, 'Indiana Department of Revenue'],
  ['IA', 'Iowa', 6, 'Iowa Department of Revenue'],
  ['KS', 'Kansas', 6.5, 'Kansas Department of Revenue'],
  ['KY', 'Kentucky', 6, 'Kentucky Department of Revenue'],
  ['LA', 'Louisiana', 5, 'Louisiana Department of Revenue'],
  ['ME', 'Maine', 5.5, 'Maine Revenue Services'],
  ['MD', 'Maryland', 6, 'Comptroller of Maryland'],
  ['MA', 'Massachusetts', 6.25, 'Massachusetts Department of Revenue'],
  ['MI', 'Michigan', 6, 'Michigan Department of Treasury'],
  ['MN', 'Minnesota', 6.875, 'Minnesota Department of Revenue'],
  ['MS', 'Mississippi', 7, 'Mississippi Department of Revenue'],
  ['MO', 'Missouri', 4.225, 'Missouri Department of Revenue'],
  ['MT', 'Montana', 0, 'Montana Department of Revenue'],
  ['NE', 'Nebraska', 5.5, 'Nebraska Department of Revenue'],
  ['NV', 'Nevada', 6.85, 'Nevada Department of Taxation'],
  ['NH', 'New Hampshire', 0, 'New Hampshire Department of Revenue Administration'],
  ['NJ', 'New Jersey', 6.625, 'New Jersey Division of Taxation'],
  ['NM', 'New Mexico', 4.875, 'New Mexico Taxation and Revenue Department', 'Gross receipts tax'],
  ['NY', 'New York', 4, 'New York State Department of Taxation and Finance'],
  ['NC', 'North Carolina', 4.75, 'North Carolina Department of Revenue'],
  ['ND', 'North Dakota', 5, 'North Dakota Office of State Tax Commissioner'],
  ['OH', 'Ohio', 5.75, 'Ohio Department of Taxation'],
  ['OK', 'Oklahoma', 4.5, 'Oklahoma Tax Commission'],
  ['OR', 'Oregon', 0, 'Oregon Department of Revenue'],
  ['PA', 'Pennsylvania', 6, 'Pennsylvania Department of Revenue'],
  ['RI', 'Rhode Island', 7, 'Rhode Island Division of Taxation'],
  ['SC', 'South Carolina', 6, 'South Carolina Department of Revenue'],
  ['SD', 'South Dakota', 4.2, 'South Dakota Department of Revenue'],
  ['TN', 'Tennessee', 7, 'Tennessee Department of Revenue'],
  ['TX', 'Texas', 6.25, 'Texas Comptroller of Public Accounts'],
  ['UT', 'Utah', 6.1, 'Utah State Tax Commission'],
  ['VT', 'Vermont', 6, 'Vermont Department of Taxes'],
  ['VA', 'Virginia', 5.3, 'Virginia Department of Taxation'],
  ['WA', 'Washington', 6.5, 'Washington State Department of Revenue'],
  ['WV', 'West Virginia', 6, 'West Virginia Tax Division'],
  ['WI', 'Wisconsin', 5, 'Wisconsin Department of Revenue'],
  ['WY', 'Wyoming', 4, 'Wyoming Department of Revenue'],
];

/** The 51 rows: { code, name, rate (base %), agency, local (the state's name for the tax, or '') }. */
export const STATES = ROWS.map(([code, name, rate, agency, local = '']) =>
  Object.freeze({ code, name, rate, agency, local }));

/** The row whose code is exactly `code` (case matters), or undefined ("XX" and '' have none). */
export const stateOf = (code) => STATES.find((s) => s.code === code);

/** What the tax is called everywhere: the company's tax name, else "Sales tax" (also with no books). */
export const taxN = () => db?.company?.taxName || 'Sales tax';

/** Address of a web search for the full rate in `city` (may be empty) of the state `code`. */
export function lookupUrl(city, code) {
  const s = stateOf(code);
  const q = [s ? s.agency : '', (s && s.local) || 'sales tax', 'rate lookup', city || '', s ? s.name : '']
    .join(' ').replace(/\s+/g, ' ').trim();
  return `https://www.google.com/search?q=${encodeURIComponent(q)}`;
}
