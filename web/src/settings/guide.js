// The built-in user guide: its jump chips and the text of every section, written in the
// program's own vocabulary (menu names, buttons, statuses, account names) so a reader can find
// each named thing on screen. Only the product name and the tax's name vary.
import { APP, esc } from '../core/books.js';
import { taxN } from '../sales/taxrates.js';

/** Jump chips above the guide, in their own order (Switching sits after Expenses here, while its
 *  section stands near the end). */
export const GUIDE_CHIPS = [
  ['start', 'Getting started'], ['settings', 'Details & tax'], ['items', 'Services & products'],
  ['customers', 'Customers'], ['pos', 'Making a sale'], ['invoices', 'Invoices'], ['recurring', 'Recurring'],
  ['stock', 'Inventory'], ['expenses', 'Expenses'], ['import', 'Switching'], ['coa', 'Chart of accounts'],
  ['journal', 'Journal entries'], ['ledger', 'Ledger'], ['reports', 'Reports'],
  ['accounting', 'How accounting works'], ['backup', 'Backup'], ['trouble', 'Help & support'],
  ['keys', 'Keyboard'],
];

const table = (heads, rows) =>
  `<table><thead><tr>${heads.map((h) => `<th>${h}</th>`).join('')}</tr></thead><tbody>` +
  rows.map((r) => `<tr>${r.map((c) => `<td>${c}</td>`).join('')}</tr>`).join('') + '</tbody></table>';

const list = (tag, items) => `<${tag}>${items.map((i) => `<li>${i}</li>`).join('')}</${tag}>`;

// [key, title, body] for N the product name, T the tax name and t the same in lower case
// (all three already escaped).
function sections(N, T, t) {
  return [
    ['start', '1. Getting started', `
<p>Your books live on this computer, in <b>Documents › ${N}</b>. They are never sent over the internet.
${N} opens from its desktop or Start-menu shortcut in a window of its own, and it closes by itself
a few minutes after you close that window.</p>
<p>Five things to do first:</p>
${list('ol', [
    `Check your business details, add your logo and choose a backup folder in <b>Settings &amp; Backup</b>.`,
    `Price and rename the starter items in <b>Items &amp; Inventory</b>.`,
    'Add your customers under <b>Customers</b>.',
    `If you skipped it during setup, record your starting bank balance with the <b>Owner contribution</b>
     entry under <b>Journal Entries</b>.`,
    'Make your first sale in <b>Point of Sale</b>.',
  ])}`],

    ['settings', '2. Business details, logo and tax', `
<p>Your business name, tagline, address, phone, email and website print at the top of every invoice
and sales receipt. Change them any time in <b>Settings &amp; Backup</b>.</p>
<p>Your logo (an image under 600 KB) prints at the top of each invoice and receipt. Without one, your
business name prints in text.</p>
<p><b>${T}.</b> The default rate is used on every new sale, and you can change it on any single sale.
Rates change, so confirm yours at least once a year: the <b>Look up the current rate</b> link in Settings
searches for the rate your state tax agency publishes. Enter the full combined rate (state plus city and county).
If your tax has another name, such as VAT or GST, change <i>Tax name on invoices</i> in Settings, and
every screen and document uses the new name.</p>
<p>Invoice numbers are your prefix followed by the next number, for example INV-1001. They count up by
themselves; you can change the prefix and the next number in Settings.</p>`],

    ['items', '3. Adding your services and products', `
<p>Open <b>Items &amp; Inventory</b> and press <b>+ New item</b>. The form asks for:</p>
${table(['Field', 'What to enter'], [
    ['Name', 'What the customer sees on the invoice line.'],
    ['Type', `<i>One-time service</i> (a repair, an hour of consulting), <i>Recurring service</i> (a monthly
      plan, a subscription), <i>Physical product</i> (something you hand over or ship), or <i>Digital
      product</i> (a download, a licence key).`],
    ['SKU / code', 'Your own short code, if you use one. Optional.'],
    ['Description', 'Printed on the invoice line under the name.'],
    ['Selling price', 'Your usual price. Leave it at 0 when it varies; you can type the price on each sale.'],
    ['Income account', 'Where the sale is counted. Leave it on <i>Automatic by type</i> unless your accountant asks otherwise.'],
    [`<i>Charge ${t} by default</i>`, `Ticked when ${t} applies to this item. You can still change it on each sale.`],
    ['Track quantity in stock', 'For products you keep on hand: every sale lowers the stock, and you get a low-stock warning.'],
    ['Reorder when stock falls to', 'The quantity at which the item is flagged <b>Low</b>.'],
  ])}
<p>Press <b>Edit</b> to change an item, or <b>✕</b> to remove it. Past invoices keep their lines as
they were sold.</p>`],

    ['customers', '4. Customers and their records', `
<p>Open <b>Customers</b> and press <b>+ New customer</b>. The name, company, address, email and phone
print in the <b>Bill to</b> box of each invoice. Click a customer to see their page: the balance they owe,
their invoices and their records.</p>
<p>A customer record keeps track of something you look after for that customer: a contract, a
subscription, equipment you maintain, or a membership. Each has a name, a status, a type, the provider
or details, and a start and renewal date. Renewals due within 60 days show on the <b>Dashboard</b>.</p>
<p>Never keep passwords in the notes.</p>`],

    ['pos', '5. Making a sale', `
<p>Everything you sell is built in <b>Point of Sale</b>:</p>
${list('ol', [
    'Tap items to add them to the cart; tap again for one more. Use <b>+ Custom line</b> for a one-off charge.',
    'Choose the customer, or leave <i>Walk-in customer</i>.',
    `Adjust the quantity and price of each line. The <b>Tax</b> box on each line decides whether ${t} is charged on it.`,
    `Finish with <b>Charge now — paid in full</b> (pick the payment method and the bank account; this gives a
     Sales Receipt) or <b>Save as invoice — bill customer</b> (due date = invoice date plus your payment terms).`,
    `Press <b>Print / Save PDF</b>. To email an invoice, choose <i>Save as PDF</i> in the print window and
     attach the file.`,
  ])}`],

    ['invoices', '6. Invoices and payments', `
<p>Every invoice shows its status: <b>Open</b> (not yet due), <b>Partial</b> (partly paid), <b>Overdue</b>
(past its due date), <b>Paid</b> or <b>Void</b>.</p>
<p>When the customer pays, open the invoice and press <b>Receive payment</b>. Enter the amount (part
payments are fine), the method and the account the money went into.</p>
<p><b>Edit</b> changes an invoice; <b>Void</b> cancels it. Voiding reverses its accounting, removes its
payments and puts any stock back. Voided invoices stay in the list, so your invoice numbers have no gaps.</p>
<p><b>Estimates</b> quote a job before you bill it. Write one under <b>Estimates</b>, print it, and mark it
<b>Sent</b>, <b>Accepted</b> or <b>Declined</b>; past its <i>valid until</i> date an unanswered one shows
<b>Expired</b>. An estimate puts nothing in your books. <b>Make invoice</b> bills the whole estimate, a
percentage of it, or chosen amounts per line; bill it again later for the next stage. Each invoice shows
what the estimate holds, what was invoiced before and what it bills now.</p>
<p><b>Credits &amp; Refunds</b> takes a sale back. A <b>credit memo</b> reverses the sale's income and tax;
goods that come back go into stock at the cost they went out at, or, when damaged, to <i>Inventory
Adjustments</i>. Apply the credit to the customer's open invoices, refund it from a bank or cash account,
or keep it: the customer's page shows their credit, and <b>Receive payment</b> offers it. To take back
part of a paid sale at the counter, press <b>Return</b> on the sale (or on the Point of Sale screen): the
money goes back the way it was paid and a refund receipt prints.</p>
<p><b>Statements</b> show customers what they owe, as open items, with a balance brought forward, or as
every transaction, each with an aging box. Print them for every customer with a balance in one run (one
per page), or export them as CSV.</p>`],

    ['recurring', '7. Recurring billing', `
<p>For charges that repeat, build the invoice in <b>Point of Sale</b> and choose a <i>Repeat</i> schedule:
weekly, monthly, quarterly or yearly. Schedules show under <b>Recurring Billing</b>. When one is due, the
<b>Dashboard</b> offers <b>Generate now</b>. Schedules can be edited, paused or deleted.</p>`],

    ['stock', '8. Inventory', `
<p>For tracked products, press <b>Receive</b> when stock arrives: enter the quantity, the unit cost and
how it was paid. ${N} keeps a running average cost per item.</p>
<p>Each sale lowers the quantity and records its cost as <i>Cost of Goods Sold</i>. After a count, press
<b>Adjust</b> to set the real quantity; the difference goes to <i>Inventory Adjustments</i>.</p>`],

    ['expenses', '9. Expenses', `
<p>Open <b>Expenses</b> and press <b>+ New expense</b>. Enter the date, amount, payee, the category (an
expense account) and what it was paid from: a bank account, the credit card, or <i>Accounts Payable</i>
when it is not paid yet.</p>
<p>For a vendor's bill that you will pay later, open <b>Bills</b> and press <b>+ New bill</b>: the vendor,
the bill number, the bill and due dates, and one line per category. The cost counts on the bill date,
and the amount waits in <i>Accounts Payable</i> until you press <b>Pay</b> (part payments are fine).
Overdue bills show a red count next to <b>Bills</b> in the menu.</p>`],

    ['coa', '10. Chart of accounts', `
<p>The chart of accounts is the list of buckets that every dollar is sorted into. There are six
categories, and every account can take another name or number (<b>Edit</b>).</p>
${table(['Numbers', 'Category', 'What it holds'], [
    ['1000s', 'Assets', 'What the business owns: bank accounts, money customers owe you, inventory, equipment.'],
    ['2000s', 'Liabilities', `What the business owes: bills to pay, credit cards, loans, and the ${t} you collected.`],
    ['3000s', 'Equity', "The owner's share: money put in and taken out, and profit kept in the business."],
    ['4000s', 'Income', 'Money earned from sales.'],
    ['5000s', 'Cost of Goods Sold', 'What the products you sold cost you.'],
    ['6000s', 'Expenses', 'The costs of running the business: rent, software, fees, supplies.'],
  ])}
<p>Press <b>+ New account</b> to add one; tick <i>Bank or cash account</i> for accounts that hold money, so
they can receive payments. Only accounts to which nothing was ever posted can be deleted. Core accounts
such as <i>Accounts Receivable</i> cannot be deleted, but they can take another name.</p>`],

    ['journal', '11. Journal entries', `
<p>Sales, payments, expenses, bills and stock post their journal entries by themselves. For everything
else, <b>Journal Entries</b> offers quick entries:</p>
${list('ul', [
    '<b>Owner contribution</b>: money you put into the business.',
    '<b>Owner draw</b>: money you take out for yourself.',
    `<b>Transfer</b>: money moved between accounts, paying the credit card or a loan, or paying the ${t} you
     collected to the tax agency (from <i>Checking Account</i> to <i>${T} Payable</i>).`,
    '<b>Manual entry</b>: any entry, which posts only when its debits equal its credits.',
  ])}
<p>If your business already existed before ${N}, enter its opening balances as one manual entry dated
the first day: debit each asset, credit each liability, and put the difference to <i>Owner's Capital</i>.</p>`],

    ['ledger', '12. General ledger', `
<p>The <b>General Ledger</b> lists every posting to every account, with a running balance, for one account
or all of them and for the dates you choose. It can be printed and exported. Clicking an account's name in
the <b>Chart of Accounts</b> opens its ledger.</p>`],

    ['reports', '13. Reports', `
${table(['Report', 'What it tells you'], [
    ['Income Statement (P&amp;L)', 'Income minus costs and expenses: your profit for a period.'],
    ['Balance Sheet', 'What the business owns, owes and is worth on a date.'],
    ['Cash Flow', 'Where cash came from and went: operating, investing and financing. It ties to the change in your bank and cash accounts.'],
    ['Trial Balance', 'Every account with its debit or credit balance; the two columns must be equal.'],
    ['Sales', 'Sales by customer, by item or by month.'],
    ['Expenses', 'Spending by category, by vendor or by month.'],
    ['A/R Aging', 'Who owes you, and for how long.'],
    ['A/P Aging', 'What you owe your vendors, and for how long.'],
    [T, `Sales, taxable sales and ${t} billed, for your tax return.`],
    ['Inventory Valuation', 'Stock on hand at average cost.'],
  ])}
<p>Every report can be printed, saved as PDF or exported as CSV for a spreadsheet.</p>`],

    ['accounting', '14. How the accounting works', `
<p class="eqn">Assets = Liabilities + Owner's Equity</p>
<p>This is the accounting equation. It must always hold, and the <b>Dashboard</b> and the <b>Balance
Sheet</b> check it continuously.</p>
<p>${N} uses double entry: every transaction is recorded as at least one debit and one credit of the same
total, so the books always balance.</p>
${table(['Account type', 'A debit…', 'A credit…'], [
    ['Assets, Cost of Goods Sold, Expenses', 'increases it', 'decreases it'],
    ['Liabilities, Equity, Income', 'decreases it', 'increases it'],
  ])}
<p>The books are kept on the accrual basis: income counts when you invoice, and expenses count when you
incur them. Unpaid invoices wait in <i>Accounts Receivable</i>. This is the method of generally accepted
accounting principles.</p>
<p>What each action posts:</p>
${table(['When you…', 'Debit', 'Credit'], [
    ['Save an invoice or sale', 'Accounts Receivable', `Income; ${T} Payable`],
    ['Sell a tracked product', 'Cost of Goods Sold', 'Inventory'],
    ['Receive a payment', 'Bank account', 'Accounts Receivable'],
    ['Record an expense', 'Expense account', 'Bank, credit card or Accounts Payable'],
    ['Enter a bill', 'Expense account', 'Accounts Payable'],
    ['Pay a bill', 'Accounts Payable', 'Bank or credit card'],
    ['Receive stock', 'Inventory', 'Bank, credit card or Accounts Payable'],
    ['Adjust stock down', 'Inventory Adjustments', 'Inventory'],
    ['Owner contribution', 'Bank account', "Owner's Capital"],
    ['Owner draw', "Owner's Draws", 'Bank account'],
  ])}
<p>How it rolls up: journal entries feed the ledger; income and expense accounts make up the
<b>Income Statement</b>; net income flows into equity on the <b>Balance Sheet</b>, where earlier years'
profit shows under <i>Retained Earnings</i> by itself. There is no year-end closing to do.</p>`],

    ['backup', '15. Backups and moving computers', `
<p>Your books are saved after every change to <b>Documents › ${N} › books.json</b>. One dated copy per day
is kept in its backups folder for 60 days.</p>
<p>For protection against a lost or broken computer, go to <b>Settings &amp; Backup › Automatic backups</b>
and press <b>Choose backup folder…</b>. Pick a OneDrive or Google Drive folder, or a USB stick. ${N} keeps one
copy per day there for the last 30 days, refreshed while you work. <b>Back up now</b> makes a copy at once.</p>
<p>Moving to a new computer: install ${N} there, then use <b>Restore from backup…</b> with the newest file
from your backup folder, or with a file saved by <b>Download backup</b>.</p>`],

    ['trouble', '16. Troubleshooting and support', `
${list('ul', [
    `<b>"Could not save"</b>: close the window and open ${N} again from its shortcut. Your last saved work is safe.`,
    'The window does not open: wait a minute and try again. If it still does not open, restart the computer.',
    `Windows warns about the program when you install it ("Windows protected your PC"): press <b>More info</b>,
     then <b>Run anyway</b>, but only for a copy downloaded from the official ${N} website.`,
    'A number looks wrong: open the <b>General Ledger</b> for that account to see every posting behind it.',
    'Something was entered in error: void the invoice, delete the expense, or post a correcting journal entry.',
    `A backup folder problem: the drive may be unplugged or full. Plug it back in and press <b>Back up now</b>,
     or choose another folder.`,
  ])}
<p>Getting help: open <b>Settings &amp; Backup › Help &amp; support</b>. <b>Copy support info</b> copies a
short technical summary (version, settings and recent errors, never customer names or amounts) to paste
into the support chat on the ${N} website or into an email. <b>Email support</b> opens a new email with it
filled in.</p>`],

    ['import', 'Switching from another program', `
<p>Coming from QuickBooks, Square, Wave, Xero, FreshBooks or a spreadsheet? Open <b>Import / switch</b>.
${N} reads CSV files, Excel workbooks (.xlsx) and QuickBooks Desktop .iif files.</p>
${list('ol', [
    'Pick a start date. The first day of a month or of a year is easiest.',
    `Import your customers, and your products and services. The columns are matched for you, and names
     already in ${N} are skipped.`,
    `Import your trial balance for the day before the start date. Match each old account to one of yours or
     create it; the balances become one opening entry, and any imbalance goes to <i>Opening Balance Equity</i>.`,
    `Import your A/R and A/P aging detail for the same day. They become invoices to collect and bills to pay,
     and do not count as new income or expenses.`,
    `Press <b>Check my numbers</b>: receivables should equal your unpaid invoices, payables your unpaid bills,
     and inventory the stock on hand.`,
  ])}
<p>A backup is made before every import, and each import can be undone from the list at the bottom of the
Import page. Keep your old program for looking up past transactions, and have an accountant review your
opening balances.</p>`],

    ['keys', 'Working from the keyboard', `
<p>Everything in ${N} works without a mouse. <b>Tab</b> moves to the next button, field or link, and
<b>Shift+Tab</b> moves back. <b>Enter</b> presses a button or follows a link; <b>Space</b> presses a button
or ticks a box. <b>Enter</b> in a form saves it. While a dialog is open the keys stay inside it, and
<b>Esc</b> closes it without saving.</p>
${table(['Key', 'What it does'], [
    ['<b>N</b>', 'Start a new sale: opens <b>Point of Sale</b> at the item search.'],
    ['<b>I</b>', 'Start a new invoice: opens <b>Point of Sale</b> at the customer to bill.'],
    ['<b>/</b>', 'Jump to the search box of the page you are on (Invoices, Customers, Point of Sale).'],
    ['<b>Esc</b>', 'Close the open dialog without saving.'],
  ])}
<p>The letter keys do nothing while you are typing in a field or while a dialog is open. Resting the
mouse on the <b>+ New sale / invoice</b> button shows them too. To make everything larger, hold
<b>Ctrl</b> and press <b>+</b>; <b>Ctrl</b> and <b>0</b> goes back to the normal size.</p>`],

    ['', 'Important', `
<p>${N} is a record-keeping tool. It gives no tax, legal or accounting advice and files no returns. Tax
rates and rules vary by place and change over time, so confirm them with your tax agency, and have an
accountant review your books before relying on them for tax filings or lending.</p>`],
  ];
}

/** The whole guide: every section in order, inside the guide container. */
export function guideHTML() {
  const T = esc(taxN());
  const body = sections(esc(APP.name), T, esc(taxN().toLowerCase()))
    .map(([k, title, html]) => `<section${k ? ` id="g-${k}"` : ' class="mut"'}><h2>${title}</h2>${html}</section>`)
    .join('\n');
  return `<div class="guide">${body}</div>`;
}
