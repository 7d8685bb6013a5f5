// The five kinds of import, in the order a switch goes through them, and for each the fields it
// reads with the column headings other programs' exports use for them (in comparison form, see
// `norm`, most likely first). The first required field is the one a blank-headed first column
// goes to; invoices and bills require the amount still owed as well. A field's `later` headings
// are taken only when none of its own is there: an aging report's "Amount" is the invoice's
// total, and what is still owed stands in its "Open Balance" or "Balance Due".

export const IMP_ORDER = ['customers', 'items', 'opening', 'invoices', 'bills'];

/** The fields that hold amounts, read by parseAmt. */
export const AMOUNT_FIELDS = ['price', 'cost', 'qty', 'debit', 'credit', 'balance'];

// key, label, header names, required, headings taken only when none of the names is there
const f = (key, label, names, req = false, later = []) => ({ key, label, names, req, later });

const STILL_OWED = ['open balance', 'balance', 'amount due', 'due amount', 'balance due', 'outstanding',
  'open amount', 'amount outstanding', 'unpaid amount', 'remaining balance'];

export const IMP = {
  customers: {
    title: 'Customers', icon: 'people', iif: 'CUST', sub: 'Names, emails, phones, addresses',
    help: 'QuickBooks: Sales › Customers › Export (or Reports › Customer Contact List). Square: Customers › Export. ' +
      'Xero/Wave/FreshBooks: Contacts or Clients › Export. Excel/Sheets: one customer per row.',
    fields: [
      f('name', 'Customer / business name', ['customer', 'customer name', 'display name', 'name', 'company',
        'company name', 'contact name', 'full name', 'client', 'client name', 'organization', 'contactname'], true),
      f('first', 'First name', ['first name', 'given name', 'firstname']),
      f('last', 'Last name', ['last name', 'family name', 'surname', 'lastname']),
      f('contact', 'Contact person', ['contact', 'contact person', 'primary contact', 'cont1']),
      f('email', 'Email', ['email', 'email address', 'e mail', 'main email', 'emailaddress']),
      f('phone', 'Phone', ['phone', 'phone number', 'main phone', 'mobile', 'telephone', 'phone1', 'phonenumber']),
      f('address', 'Street address', ['billing address', 'address', 'bill to', 'street', 'address line 1',
        'billing street', 'address 1', 'baddr1', 'street address', 'poaddressline1']),
      f('city', 'City', ['city', 'billing city', 'baddr3', 'pocity']),
      f('state', 'State', ['state', 'region', 'province', 'billing state', 'pocity region', 'poregion']),
      f('zip', 'ZIP / postal code', ['zip', 'postal code', 'zip code', 'billing zip', 'postcode', 'popostalcode']),
      f('notes', 'Notes', ['notes', 'note', 'memo']),
    ],
  },
  items: {
    title: 'Products & services', icon: 'box', iif: 'INVITEM', sub: 'Prices, costs and stock on hand',
    help: 'QuickBooks: Sales › Products and services › Export (Desktop: File › Utilities › Export › Lists to IIF). ' +
      'Square: Items › Export library. Excel/Sheets: one item per row with name and price.',
    fields: [
      f('name', 'Item name', ['product/service name', 'product/service', 'item name', 'name', 'item', 'product',
        'product name', 'service', 'itemname'], true),
      f('desc', 'Description', ['description', 'sales description', 'desc', 'details', 'salesdescription']),
      f('price', 'Selling price', ['price', 'sales price', 'rate', 'unit price', 'price/rate', 'sales price/rate',
        'salesunitprice']),
      f('cost', 'Cost per unit', ['cost', 'purchase cost', 'unit cost', 'default unit cost', 'purchaseunitprice']),
      f('qty', 'Quantity on hand', ['qty on hand', 'quantity on hand', 'current quantity', 'quantity', 'on hand',
        'stock', 'qnty', 'in stock']),
      f('sku', 'SKU / code', ['sku', 'item code', 'code', 'variation sku', 'itemcode']),
      f('type', 'Type', ['type', 'item type', 'invitemtype']),
      f('taxable', 'Taxable', ['taxable', 'sales tax', 'tax', 'is taxable']),
    ],
  },
  opening: {
    title: 'Opening balances', icon: 'scales', iif: 'ACCNT', sub: 'Account balances on your start date',
    help: 'Export a Trial Balance report as of the day before your start date. QuickBooks: Reports › Trial Balance › ' +
      'Export to Excel. Desktop users can also use a Chart of Accounts .iif with opening balances.',
    fields: [
      f('account', 'Account name', ['account', 'account name', 'name', 'full name', 'accountname'], true),
      f('number', 'Account number', ['account number', 'number', 'acct', 'acct no', 'code', 'account code', 'accnum']),
      f('type', 'Account type', ['type', 'account type', 'accnttype', 'class']),
      f('debit', 'Debit', ['debit', 'debits', 'dr']),
      f('credit', 'Credit', ['credit', 'credits', 'cr']),
      f('balance', 'Balance (if one column)', ['balance', 'amount', 'ending balance', 'net', 'obamount', 'total',
        'closing balance']),
    ],
  },
  invoices: {
    title: 'Open invoices (money owed to you)', icon: 'receipt', iif: '', sub: 'Unpaid customer invoices',
    help: 'Export an A/R Aging Detail (or Open Invoices) report as of the day before your start date. ' +
      'Only unpaid amounts are imported.',
    fields: [
      f('customer', 'Customer', ['customer', 'name', 'client', 'contact', 'customer name', 'to'], true),
      f('num', 'Invoice number', ['num', 'no', 'invoice', 'invoice number', 'invoice no', 'number', 'ref',
        'reference', 'transaction number']),
      f('date', 'Invoice date', ['date', 'invoice date', 'transaction date', 'issue date']),
      f('due', 'Due date', ['due date', 'due', 'due on']),
      f('balance', 'Amount still owed', STILL_OWED, true, ['amount', 'total']),
    ],
  },
  bills: {
    title: 'Unpaid bills (money you owe)', icon: 'sheet', iif: '', sub: 'Unpaid vendor bills',
    help: 'Export an A/P Aging Detail (or Unpaid Bills) report as of the day before your start date. ' +
      'Only unpaid amounts are imported.',
    fields: [
      f('vendor', 'Vendor', ['vendor', 'supplier', 'name', 'payee', 'contact', 'vendor name', 'from'], true),
      f('num', 'Bill number', ['num', 'no', 'bill', 'bill number', 'bill no', 'number', 'ref', 'reference',
        'invoice number']),
      f('date', 'Bill date', ['date', 'bill date', 'transaction date']),
      f('due', 'Due date', ['due date', 'due', 'due on']),
      f('balance', 'Amount still owed', STILL_OWED, true, ['amount', 'total']),
    ],
  },
};

/** The word for what a kind brings in, as its button and toast say it: "account balances" for
 *  opening balances, else the title in lower case without its part in parentheses. */
export const impWord = (kind) =>
  (kind === 'opening' ? 'account balances' : IMP[kind].title.replace(/\s*\(.*\)\s*/, '').toLowerCase());
