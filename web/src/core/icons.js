// The product's pictures for things (the import's steps, a task's person), drawn as small inline
// SVG in the colour and size of the text beside them. The same pictures as emoji would depend on
// the computer: without an emoji font they show as empty boxes. Each still carries its emoji as
// text, kept out of sight (`.sr`), so the words around it read and copy as they always have. The
// emoji are written as escapes so that none stands in the page's source. Each shape is drawn on a
// 24-unit square with round 2-unit strokes.
import { esc } from './util.js';

const SHAPES = {
  // People: a customer list.
  people: '<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c0-3.6 2.9-6.2 6.5-6.2s6.5 2.6 6.5 6.2"/>' +
    '<circle cx="17" cy="9" r="2.5"/><path d="M17.5 14c2.4.4 4 2.6 4 5.5"/>',
  person: '<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.2 3.6-7 8-7s8 2.8 8 7"/>',
  // A parcel: products and services.
  box: '<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5M12 12v9"/>',
  // A balance: account balances.
  scales: '<path d="M12 4v16M8 20h8M5 7h14"/><path d="M5 7l-3 7a3 3 0 0 0 6 0zM19 7l-3 7a3 3 0 0 0 6 0z"/>',
  // A receipt with a torn foot: invoices.
  receipt: '<path d="M6 3h12v18l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5L6 21z"/><path d="M9 8h6M9 12h6M9 16h3"/>',
  // A sheet with a folded corner: bills.
  sheet: '<path d="M14 3H6v18h12V7zM14 3v4h4"/><path d="M9 12h6M9 16h6"/>',
};

// The emoji each picture stands for in the text.
const CHARS = {
  people: '\u{1F465}',
  person: '\u{1F464}',
  box: '\u{1F4E6}',
  scales: '\u2696\uFE0F',
  receipt: '\u{1F9FE}',
  sheet: '\u{1F4C4}',
};

/** The picture `name`: its drawing, hidden from screen readers, and its emoji as text out of sight. */
export const icon = (name) => `<span class="ico"><svg viewBox="0 0 24 24" fill="none" stroke="currentColor" ` +
  `stroke-width="2" stroke-linecap="round" stroke-linejoin="round" focusable="false" aria-hidden="true">` +
  `${SHAPES[name]}</svg><span class="sr">${esc(CHARS[name])}</span></span>`;
