// The rules of the Business details form and the logo: what each field stores in `db.company`.
// The form checks nothing else; invoices read these members as they are.

/** The text members the form stores trimmed. */
export const COMPANY_TEXTS = ['name', 'tagline', 'address', 'phone', 'email', 'website', 'invPrefix', 'footer',
  'taxName', 'accent'];

/** The largest logo taken, in bytes: it travels inside the books with every save. */
export const LOGO_MAX = 600000;

/** A field read as a number; empty or unreadable gives 0. */
export function numberOr0(text) {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

/** The next invoice number from its field: the whole number at its start (sign allowed, a
 *  fraction cut off), at least 1; unreadable or 0 gives 1. */
export function nextInvOf(text) {
  const n = parseInt(String(text ?? ''), 10);
  return Number.isFinite(n) && n > 1 ? n : 1;
}

/** Stores the form's values (field name → raw text) in the company record c. */
export function applyCompany(c, v) {
  for (const k of COMPANY_TEXTS) c[k] = String(v[k] ?? '').trim();
  c.taxRate = numberOr0(v.taxRate);
  c.terms = numberOr0(v.terms);
  c.nextInv = nextInvOf(v.nextInv);
}
