// The password that guards the closing date. Only a salted PBKDF2-SHA-256 hash of it is kept in
// the books ({ salt, hash, iter }, hex texts), never the password, so a copy of books.json does not
// give it away; a typed password is checked by deriving its hash again and comparing every byte.
// Wrong tries are limited in memory: every fifth wrong one in a row makes the owner wait.
// No DOM: WebCrypto is the browser's, and Node's globalThis.crypto in the tests.

// 600,000 rounds take 0.12-0.18 s in Chromium on a two-core machine: slow for someone trying
// passwords by the million against a copy of the books, unnoticed by the owner typing one.
export const ITERATIONS = 600000;
const SALT_BYTES = 16;
const HASH_BITS = 256;

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const unhex = (text) => Uint8Array.from(String(text).match(/../g) || [], (h) => parseInt(h, 16));

// The same password typed with composed or decomposed accents gives the same bytes.
async function derive(text, salt, iter) {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(String(text).normalize('NFC')),
    'PBKDF2', false, ['deriveBits']);
  return new Uint8Array(await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: iter },
    key, HASH_BITS));
}

/** The { salt, hash, iter } the books keep for the password `text`: a new random salt each time. */
export async function makePassword(text) {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  return { salt: hex(salt), hash: hex(await derive(text, salt, ITERATIONS)), iter: ITERATIONS };
}

/** True when a and b hold the same bytes. Every byte is looked at whatever the first difference,
 *  so the time taken does not tell how much of a guessed hash was right. */
export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i] ^ b[i];
  return diff === 0;
}

/** True when `text` is the password kept in `closing` ({ salt, hash, iter }); false when it
 *  keeps none. */
export async function passwordFits(text, closing) {
  // A count far past the one written here can only come from an edited file: it would hang the page.
  if (!closing?.hash || !closing.salt || !(closing.iter > 0 && closing.iter <= 10 * ITERATIONS)) return false;
  return sameBytes(await derive(text, unhex(closing.salt), closing.iter), unhex(closing.hash));
}

const TRIES = 5;
const WAIT_MS = 30000;

/** The refusal while the owner must wait `seconds` more. */
export const waitWords = (seconds) =>
  `Too many wrong tries. Try again in ${seconds} ${seconds === 1 ? 'second' : 'seconds'}.`;
export const WRONG = 'That is not the closing password.';

/** A checker of typed passwords that counts wrong tries: every fifth wrong one in a row refuses
 *  every try for the next 30 seconds; a right one starts the count again. `now` gives the time in
 *  milliseconds (tests hand in their own clock). */
export function passwordChecker(now = () => Date.now()) {
  let wrong = 0;
  let until = 0;
  return {
    /** Resolves when `text` is the password kept in `closing`; otherwise rejects with the
     *  user-facing refusal (wrong, or wait so many seconds). */
    async check(text, closing) {
      const left = Math.ceil((until - now()) / 1000);
      if (left > 0) throw new Error(waitWords(left));
      if (await passwordFits(text, closing)) {
        wrong = 0;
        return;
      }
      if (++wrong % TRIES) throw new Error(WRONG);
      until = now() + WAIT_MS;
      throw new Error(waitWords(WAIT_MS / 1000));
    },
  };
}

/** The page's one checker: the settings card and the exception dialog share its count. */
export const closingPassword = passwordChecker();
