// Every report's figures on the worked book (test/fixtures/worked-book.mjs), checked against values
// worked out by hand from the book's story. The arithmetic is in the comments; nothing expected
// here is computed by the code under test.
import { test, before, after, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CLOCK, workedBook } from './fixtures/worked-book.mjs';
import { buildReport, reportCsv, rp } from '../src/accounting/reports.js';

before(() => {
  mock.timers.enable({ apis: ['Date'], now: new Date(CLOCK) });
  workedBook();
});
after(() => mock.timers.reset());

const YTD = { from: '2026-01-01', to: '2026-06-20' };
const Y2025 = { from: '2025-01-01', to: '2025-12-31' };
const WINDOW = { from: '2026-01-15', to: '2026-03-10' }; // three months: 15-31 Jan, Feb, 1-10 Mar

// Account lines as the reports write them.
const CHK = '1000 · Checking Account', CASH = '1010 · Cash on Hand', SAV = '1020 · Savings Account';
const AR = '1100 · Accounts Receivable', INV = '1200 · Inventory', EQP = '1500 · Equipment & Furniture';
const DEP = '1510 · Accumulated Depreciation', AP = '2000 · Accounts Payable', CC = '2100 · Credit Card Payable';
const TAX = '2200 · Sales Tax Payable', LOAN = '2500 · Loans Payable', CAP = "3000 · Owner's Capital";
const DRAW = "3100 · Owner's Draws", RE = '3200 · Retained Earnings', SVC = '4000 · Service Revenue';
const PROD = '4200 · Product Sales', OTH = '4900 · Other Income', COGS = '5000 · Cost of Goods Sold';
const SUB = '5200 · Subcontractors & Outside Labor', ADV = '6000 · Advertising & Marketing';
const SOFT = '6100 · Software & Subscriptions', RENT = '6150 · Rent & Lease', OFF = '6200 · Office Supplies';
const FEES = '6300 · Bank & Merchant Fees', INS = '6500 · Insurance', REP = '6550 · Repairs & Maintenance';
const UTIL = '6700 · Utilities & Internet', DEPX = '6800 · Depreciation Expense', ADJ = '6850 · Inventory Adjustments';

const BS_OK = '✓ Assets = Liabilities + Owner’s Equity';
const CF_OK = '✓ Matches the change in your bank and cash accounts';
const TAX_NOTE = 'For informational purposes only. Verify tax figures with a CPA or tax professional before filing or paying.';

// Each case: the report state, the title, and every row as [kind, ...cells].
const CASES = [
  {
    name: 'income statement, 2026 to date',
    rp: { k: 'pl', ...YTD },
    title: 'Income Statement (Profit & Loss)',
    rows: [
      ['h', 'Income'],
      ['ind', SVC, 915], //            setup fee 10 (INV-1009) + 5 × 100 consulting (INV-1012) + 405 billed time
      //                                (INV-1016: 1 h general work + 3.5 h logo at 90); void INV-1011 adds nothing
      ['ind', PROD, 739.97], //        59.97 + 400 + 150 + 50 + 80
      ['tot', 'Total Income', 1654.97],
      ['h', 'Cost of Goods Sold'],
      ['ind', COGS, 323.92], //        gadgets 30 + 60 + 10; widgets at 17.2245: 10 → 172.25, 1 → 17.22, 2 → 34.45
      ['ind', SUB, 450], //            NW-102's fitting line
      ['tot', 'Total Cost of Goods Sold', 773.92],
      ['tot', 'Gross Profit', 881.05],
      ['h', 'Expenses'],
      ['ind', SOFT, 60],
      ['ind', RENT, 3600], //          3 × 1,200
      ['ind', OFF, 634.37], //         84.37 + 250 (paid from A/P) + 300 (NW-102)
      ['ind', INS, 1200],
      ['ind', UTIL, 145.2], //         the 160 dated 06-28 is after the period
      ['ind', DEPX, 200],
      ['ind', ADJ, -34.45], //         2 widgets found × 17.2245
      ['tot', 'Total Expenses', 5805.12],
      ['grand', 'Net Income', -4924.07], // 1,654.97 − 773.92 − 5,805.12
    ],
  },
  {
    name: 'income statement, 2025',
    rp: { k: 'pl', ...Y2025 },
    title: 'Income Statement (Profit & Loss)',
    rows: [
      ['h', 'Income'],
      ['ind', SVC, 600], //            consulting 2 + 3 + 1 hours at 100
      ['ind', PROD, 1140], //          400 + 200 + 200 + 100 + 80 + 40 + 120
      ['ind', OTH, 15], //             the delivery charge, posted while its item still existed
      ['tot', 'Total Income', 1755],
      ['h', 'Cost of Goods Sold'],
      ['ind', COGS, 456], //           widgets 21 × 16 = 336, gadgets 12 × 10 = 120
      ['tot', 'Total Cost of Goods Sold', 456],
      ['tot', 'Gross Profit', 1299],
      ['h', 'Expenses'],
      ['ind', ADV, 320], ['ind', RENT, 5400], ['ind', OFF, 180], ['ind', FEES, 18.75], ['ind', REP, 95.5],
      ['ind', UTIL, 130], ['ind', ADJ, 10], // one gadget short at the count
      ['tot', 'Total Expenses', 6154.25],
      ['grand', 'Net Income', -4855.25],
    ],
  },
  {
    name: 'balance sheet as of today: 2025 loss inside retained earnings, 2026 on its own line',
    rp: { k: 'bs', to: '2026-06-20' },
    title: 'Balance Sheet',
    rows: [
      ['h', 'Assets'],
      ['ind', CHK, 10948.55], //       12,484.25 at 2025 end, then +10,409.05 in and −11,944.75 out in 2026
      ['ind', CASH, 129.9],
      ['ind', SAV, 2000],
      ['ind', AR, 2293.13], //         the eleven unpaid invoices (see the aging below)
      ['ind', INV, 824.53], //         38 widgets × 17.2245 + 17 gadgets × 10
      ['ind', EQP, 2400],
      ['ind', DEP, -200],
      ['grand', 'Total Assets', 18396.11],
      ['h', 'Liabilities'],
      ['ind', AP, 1760], //            open bills 1,510 + the 250 expense charged to A/P
      ['ind', CC, 404.37], //          320 + 84.37
      ['ind', TAX, 61.06], //          2026 tax billed; 2025's 94.05 was paid in January
      ['ind', LOAN, 8500], //          10,000 − 1,500
      ['tot', 'Total Liabilities', 10725.43],
      ['h', "Owner's Equity"],
      ['ind', CAP, 20000],
      ['ind', DRAW, -2500], //         1,500 + 1,000
      ['ind', RE, -4905.25], //        −50 correction + 2025's −4,855.25
      ['ind', 'Net Income (2026 to date)', -4924.07],
      ['tot', "Total Owner's Equity", 7670.68],
      ['grand', "Total Liabilities + Owner's Equity", 18396.11],
      ['ok', BS_OK],
    ],
  },
  {
    name: 'balance sheet at the end of 2025: retained earnings shown at zero',
    rp: { k: 'bs', to: '2025-12-31' },
    title: 'Balance Sheet',
    rows: [
      ['h', 'Assets'],
      ['ind', CHK, 12484.25], //       20,000 − 800 − 400 − 5,400 + 633 + 100 − 1,500 − 18.75 − 130
      ['ind', CASH, 129.9], //         the counter sale of 12-20
      ['ind', AR, 986.15], //          131.50 + 300 + 216.50 + 108.25 + 86.60 + 143.30
      ['ind', INV, 734], //            29 × 16 + 27 × 10
      ['grand', 'Total Assets', 14334.3],
      ['h', 'Liabilities'],
      ['ind', AP, 275.5], ['ind', CC, 320], ['ind', TAX, 94.05],
      ['tot', 'Total Liabilities', 689.55],
      ['h', "Owner's Equity"],
      ['ind', CAP, 20000],
      ['ind', DRAW, -1500],
      ['ind', RE, 0],
      ['ind', 'Net Income (2025 to date)', -4855.25],
      ['tot', "Total Owner's Equity", 13644.75],
      ['grand', "Total Liabilities + Owner's Equity", 14334.3],
      ['ok', BS_OK],
    ],
  },
  {
    name: 'cash flow, 2026 to date: every rule but a sale of equipment',
    rp: { k: 'cf', ...YTD },
    title: 'Statement of Cash Flows',
    rows: [
      ['h', 'Operating activities'],
      ['ind', 'Net income', -4924.07],
      ['ind', 'Change in Accounts Receivable', -1306.98], // 2,293.13 − 986.15
      ['ind', 'Change in Inventory', -90.53], //           824.53 − 734
      ['ind', 'Depreciation (added back)', 200], //        1510's name wins over its number
      ['ind', 'Change in Accounts Payable', 1484.5], //    1,760 − 275.50
      ['ind', 'Change in Credit Card Payable', 84.37],
      ['ind', 'Change in Sales Tax Payable', -32.99], //   61.06 − 94.05
      ['tot', 'Net cash from operating activities', -4585.7],
      ['h', 'Investing activities'],
      ['ind', 'Purchase of Equipment & Furniture', -2400],
      ['tot', 'Net cash from investing activities', -2400],
      ['h', 'Financing activities'],
      ['ind', 'Borrowed: Loans Payable', 8500], //         10,000 in, 1,500 back
      ['ind', "Owner's Draws", -1000],
      ['ind', 'Retained earnings adjustments', -50],
      ['tot', 'Net cash from financing activities', 7450],
      ['grand', 'Net change in cash', 464.3], //           −4,585.70 − 2,400 + 7,450
      ['ind', 'Cash at beginning of period', 12614.15], // 12,484.25 + 129.90
      ['ind', 'Cash at end of period', 13078.45], //       10,948.55 + 129.90 + 2,000
      ['ok', CF_OK],
    ],
  },
  {
    name: 'cash flow, March to today: the loan is being repaid',
    rp: { k: 'cf', from: '2026-03-01', to: '2026-06-20' },
    title: 'Statement of Cash Flows',
    rows: [
      ['h', 'Operating activities'],
      ['ind', 'Net income', -2707.42], //                  1,185 − 571.67 − 3,320.75
      ['ind', 'Change in Accounts Receivable', -953.98], // −200 + 500 + 162.38 + 86.60 + 405
      ['ind', 'Change in Inventory', 87.22], //            −60 + 34.45 − 10 − 17.22 − 34.45
      ['ind', 'Depreciation (added back)', 200],
      ['ind', 'Change in Accounts Payable', 1760], //      1,200 + 60 + 250 − 500 + 750
      ['ind', 'Change in Sales Tax Payable', 23.11], //    12.38 + 4.13 + 6.60
      ['tot', 'Net cash from operating activities', -1591.07],
      ['h', 'Investing activities'],
      ['ind', 'Purchase of Equipment & Furniture', -2400],
      ['tot', 'Net cash from investing activities', -2400],
      ['h', 'Financing activities'],
      ['ind', 'Repaid: Loans Payable', -1500],
      ['ind', "Owner's Draws", -1000],
      ['tot', 'Net cash from financing activities', -2500],
      ['grand', 'Net change in cash', -6491.07],
      ['ind', 'Cash at beginning of period', 19569.52], // checking 19,439.62 on 02-28 + 129.90
      ['ind', 'Cash at end of period', 13078.45],
      ['ok', CF_OK],
    ],
  },
  {
    name: 'cash flow, 2025: owner capital in, no investing',
    rp: { k: 'cf', ...Y2025 },
    title: 'Statement of Cash Flows',
    rows: [
      ['h', 'Operating activities'],
      ['ind', 'Net income', -4855.25],
      ['ind', 'Change in Accounts Receivable', -986.15],
      ['ind', 'Change in Inventory', -734],
      ['ind', 'Change in Accounts Payable', 275.5],
      ['ind', 'Change in Credit Card Payable', 320],
      ['ind', 'Change in Sales Tax Payable', 94.05],
      ['tot', 'Net cash from operating activities', -5885.85],
      ['h', 'Investing activities'],
      ['ind', 'No investing activity'],
      ['tot', 'Net cash from investing activities', 0],
      ['h', 'Financing activities'],
      ['ind', "Owner's Capital", 20000],
      ['ind', "Owner's Draws", -1500],
      ['tot', 'Net cash from financing activities', 18500],
      ['grand', 'Net change in cash', 12614.15],
      ['ind', 'Cash at beginning of period', 0],
      ['ind', 'Cash at end of period', 12614.15],
      ['ok', CF_OK],
    ],
  },
  {
    name: 'trial balance as of today',
    rp: { k: 'tb', to: '2026-06-20' },
    title: 'Trial Balance',
    rows: [
      ['', CHK, 10948.55, ''], ['', CASH, 129.9, ''], ['', SAV, 2000, ''], ['', AR, 2293.13, ''],
      ['', INV, 824.53, ''], ['', EQP, 2400, ''], ['', DEP, '', 200], ['', AP, '', 1760], ['', CC, '', 404.37],
      ['', TAX, '', 61.06], ['', LOAN, '', 8500], ['', CAP, '', 20000], ['', DRAW, 2500, ''],
      ['', RE, 50, ''], //                the correction only: no closing entries
      ['', SVC, '', 1515], ['', PROD, '', 1879.97], ['', OTH, '', 15],
      ['', COGS, 779.92, ''], ['', SUB, 450, ''], ['', ADV, 320, ''], ['', SOFT, 60, ''], ['', RENT, 9000, ''],
      ['', OFF, 814.37, ''], ['', FEES, 18.75, ''], ['', INS, 1200, ''], ['', REP, 95.5, ''], ['', UTIL, 275.2, ''],
      ['', DEPX, 200, ''], ['', ADJ, '', 24.45], // 10 − 34.45; the void bill's 6900 nets to nothing
      ['grand', 'Totals', 34359.85, 34359.85],
    ],
  },
  {
    name: 'receivables aging at 2025 end: each bucket at its edge, a later payment already off',
    rp: { k: 'ar', to: '2025-12-31' },
    title: 'Accounts Receivable Aging',
    rows: [
      ['', 'Acme Corp', 0, 0, 108.25, 0, 0, 108.25], //           INV-1005 due 11-30: 31 days
      ['', 'Baker, Smith & Co', 143.3, 0, 0, 0, 51.5, 194.8], //  INV-1007 due that day; INV-1002 231.50 − 100 − 80 (paid 2026)
      ['', 'Delta LLC', 0, 0, 0, 216.5, 0, 216.5], //            INV-1004 due 10-02: 90 days
      ['', 'Walk-in customer', 0, 86.6, 0, 0, 0, 86.6], //        INV-1006 due 12-01: 30 days
      ['', 'zeta studio', 0, 0, 0, 0, 300, 300], //               INV-1003 due 10-01: 91 days; small letters sort last
      ['grand', 'Total', 143.3, 86.6, 108.25, 216.5, 351.5, 906.15],
    ],
  },
  {
    name: 'receivables aging as of today',
    rp: { k: 'ar', to: '2026-06-20' },
    title: 'Accounts Receivable Aging',
    rows: [
      ['', 'Acme Corp', 86.6, 0, 0, 0, 108.25, 194.85], //         INV-1015 due 06-30
      ['', 'Baker, Smith & Co', 0, 0, 0, 233, 194.8, 427.8], //   INV-1010 433 − 200, due 03-22: 90 days
      ['', 'Delta LLC', 0, 162.38, 0, 0, 216.5, 378.88], //       INV-1013 due 06-09: 11 days
      ['', 'Walk-in customer', 0, 0, 0, 0, 86.6, 86.6],
      ['', 'zeta studio', 405, 0, 500, 0, 300, 1205], //          INV-1012 due 05-10: 41 days; INV-1016 due 07-18
      ['grand', 'Total', 491.6, 162.38, 500, 233, 906.15, 2293.13], // equals the A/R account
    ],
  },
  {
    name: 'payables aging at 2025 end: the bill paid late still shows in full',
    rp: { k: 'ap', to: '2025-12-31' },
    title: 'Accounts Payable Aging',
    rows: [
      ['', 'Northwind Supply', 0, 275.5, 0, 0, 0, 275.5], //      NW-88 due 12-20 (11 days), paid 2026-01-25
      ['grand', 'Total', 0, 275.5, 0, 0, 0, 275.5], //            City Power was paid 12-18; A/P shows 275.50 too
    ],
  },
  {
    name: 'payables aging as of today, with the reconciliation line',
    rp: { k: 'ap', to: '2026-06-20' },
    title: 'Accounts Payable Aging',
    rows: [
      ['', 'Northwind Supply', 750, 0, 0, 0, 0, 750], //          NW-102 due 06-27
      ['', 'Shield Insurance', 0, 0, 0, 700, 0, 700], //          1,200 − 500, due 03-31: 81 days
      ['', 'abc hosting', 0, 0, 60, 0, 0, 60], //                 due 05-01: 50 days
      ['grand', 'Total', 750, 0, 60, 700, 0, 1510],
      ['', 'Your Accounts Payable account shows $1,760.00. The difference comes from expenses or journal ' +
        'entries posted to it directly rather than as bills.'], // the 250 expense paid from A/P
    ],
  },
  {
    name: 'sales by customer, 2026 to date',
    rp: { k: 'sales', g: 'customer', ...YTD },
    title: 'Sales by customer',
    rows: [
      ['', 'zeta studio', '2', 905, 0, 905], //                    consulting 500 + billed time 405, untaxed
      ['', 'Baker, Smith & Co', '1', 400, 33, 433],
      ['', 'Delta LLC', '1', 150, 12.38, 162.38], //               12.375 rounds up
      ['', 'Acme Corp', '2', 149.97, 11.55, 161.52], //            69.97 + 80; 4.95 + 6.60
      ['', 'Walk-in customer', '1', 50, 4.13, 54.13], //           50 × 8.25 % = 4.125 on the invoice
      ['grand', 'Total', '', 1654.97, 61.06, 1716.03],
    ],
  },
  {
    name: 'sales by customer, 2025: equal sales keep the order first met',
    rp: { k: 'sales', g: 'customer', ...Y2025 },
    title: 'Sales by customer',
    rows: [
      ['', 'Acme Corp', '2', 700, 41.25, 741.25],
      ['', 'Baker, Smith & Co', '2', 355, 19.8, 374.8],
      ['', 'zeta studio', '1', 300, 0, 300],
      ['', 'Delta LLC', '1', 200, 16.5, 216.5], //                 INV-1004 comes before
      ['', 'Walk-in customer', '2', 200, 16.5, 216.5], //          INV-1006 and INV-1008
      ['grand', 'Total', '', 1755, 94.05, 1849.05],
    ],
  },
  {
    name: 'sales by item, 2026 to date: tax per line is a cent under the invoices\' tax',
    rp: { k: 'sales', g: 'item', ...YTD },
    title: 'Sales by item',
    rows: [
      ['', 'Widget', '13', 505, 41.66, 546.66], //                 33 + 2.06 (25 → 2.0625) + 6.60
      ['', 'Consulting', '5', 500, 0, 500],
      ['', 'Brand refresh – Logo', '3.5', 315, 0, 315], //         billed time: a line without an item, by its description
      ['', 'Gadget', '10', 234.97, 19.39, 254.36], //              4.95 + 12.38 + 2.06
      ['', 'Brand refresh – General work', '1', 90, 0, 90],
      ['', 'Setup fee', '1', 10, 0, 10], //                        a custom line, by its description
      ['grand', 'Total', '', 1654.97, 61.05, 1716.02], //          INV-1014 billed 4.13, its lines 2.06 + 2.06
    ],
  },
  {
    name: 'sales by item, 2025: the deleted item\'s line goes under its description',
    rp: { k: 'sales', g: 'item', ...Y2025 },
    title: 'Sales by item',
    rows: [
      ['', 'Widget', '21', 840, 69.3, 909.3],
      ['', 'Consulting', '6', 600, 0, 600],
      ['', 'Gadget', '12', 300, 24.75, 324.75],
      ['', 'Delivery charge', '1', 15, 0, 15],
      ['grand', 'Total', '', 1755, 94.05, 1849.05],
    ],
  },
  {
    name: 'sales by month, 2026 to date: March held only a void invoice',
    rp: { k: 'sales', g: 'month', ...YTD },
    title: 'Sales by month',
    rows: [
      ['', 'January 2026', '1', 69.97, 4.95, 74.92], //            3 × 19.99 taxed: 4.947525 → 4.95
      ['', 'February 2026', '1', 400, 33, 433],
      ['', 'April 2026', '1', 500, 0, 500],
      ['', 'May 2026', '1', 150, 12.38, 162.38],
      ['', 'June 2026', '3', 535, 10.73, 545.73], //               INV-1014, INV-1015 and the billed time
      ['grand', 'Total', '', 1654.97, 61.06, 1716.03],
    ],
  },
  {
    name: 'expenses by category, 15 January to 10 March',
    rp: { k: 'exp', g2: 'category', ...WINDOW },
    title: 'Expenses by category',
    rows: [
      ['h', 'Cost of Goods Sold'],
      ['ind', COGS, 202.25], //          30 (INV-1009) + 172.25 (INV-1010)
      ['tot', 'Total Cost of Goods Sold', 202.25],
      ['h', 'Expenses'],
      ['ind', RENT, 2400], //            02-10 and 03-10; the 01-10 rent is before the window
      ['ind', OFF, 84.37],
      ['ind', INS, 1200],
      ['tot', 'Total Expenses', 3684.37],
      ['grand', 'Total spending', 3886.62], // the equipment is an asset, not spending
    ],
  },
  {
    name: 'spending by vendor, 15 January to 10 March',
    rp: { k: 'exp', g2: 'vendor', ...WINDOW },
    title: 'Spending by vendor',
    rows: [
      ['', 'Landlord LLC', '2', 2400], // met before Tech Store, so first of the two equal amounts
      ['', 'Tech Store', '1', 2400], //   an expense document, though it bought an asset
      ['', 'Shield Insurance', '1', 1200], // the bill; Old Vendor's bill is void
      ['', 'Office Depot', '1', 84.37],
      ['grand', 'Total', '', 6084.37],
    ],
  },
  {
    name: 'spending by month, 15 January to 10 March',
    rp: { k: 'exp', g2: 'month', ...WINDOW },
    title: 'Spending by month',
    rows: [
      ['', 'January 2026', 30, 84.37, 114.37], //    15-31 January only
      ['', 'February 2026', 172.25, 1200, 1372.25],
      ['', 'March 2026', 0, 2400, 2400], //          1-10 March: insurance and rent, not the 03-11 power bill
      ['grand', 'Total', 202.25, 3684.37, 3886.62],
    ],
  },
  {
    name: 'sales tax, 2026 to date',
    rp: { k: 'grt', ...YTD },
    title: 'Sales tax report',
    rows: [
      ['', 'INV-1009', '01/15/2026', 'Acme Corp', 69.97, 59.97, 4.95],
      ['', 'INV-1010', '02/20/2026', 'Baker, Smith & Co', 400, 400, 33],
      ['', 'INV-1012', '04/10/2026', 'zeta studio', 500, 0, 0],
      ['', 'INV-1013', '05/25/2026', 'Delta LLC', 150, 150, 12.38],
      ['', 'INV-1014', '06/05/2026', 'Walk-in customer', 50, 50, 4.13],
      ['', 'INV-1015', '06/15/2026', 'Acme Corp', 80, 80, 6.6],
      ['', 'INV-1016', '06/18/2026', 'zeta studio', 405, 0, 0], //  time billed without tax
      ['grand', 'Totals', '', '', 1654.97, 739.97, 61.06],
      ['', TAX_NOTE],
    ],
  },
  {
    name: 'inventory valuation',
    rp: { k: 'inv' },
    title: 'Inventory Valuation',
    rows: [
      ['', 'Gadget', 'Physical product', '17', 10, 170], //              40 − 8 − 4 − 1 (count) − 3 − 6 − 1
      ['', 'Widget', 'Physical product', '38', 17.2245, 654.53], //      (29 × 16 + 20 × 19) ÷ 49; 38 × 17.2245 = 654.531
      ['grand', 'Total', '', '', '', 824.53],
    ],
  },
];

for (const c of CASES) {
  test(c.name, () => {
    Object.assign(rp, { from: '', to: '', g: 'customer', g2: 'category' }, c.rp);
    const rep = buildReport();
    assert.equal(rep.title, c.title);
    assert.deepEqual(rep.rows.map((r) => [r.cls, ...r.c]), c.rows);
  });
}

test('the CSV export quotes the customer named with a comma and writes amounts plainly', () => {
  Object.assign(rp, { k: 'sales', g: 'customer', ...YTD });
  assert.equal(reportCsv(buildReport()), [
    'Worked Shop',
    'Sales by customer',
    '01/01/2026 – 06/20/2026 · by invoice date',
    '',
    'Customer,Invoices,Sales,Tax,Total',
    'zeta studio,2,905.00,0.00,905.00',
    '"Baker, Smith & Co",1,400.00,33.00,433.00',
    'Delta LLC,1,150.00,12.38,162.38',
    'Acme Corp,2,149.97,11.55,161.52',
    'Walk-in customer,1,50.00,4.13,54.13',
    'Total,,1654.97,61.06,1716.03',
  ].join('\r\n'));
  Object.assign(rp, { k: 'pl', ...YTD });
  assert.match(reportCsv(buildReport()), /\r\nNet Income,-4924\.07$/);
});
