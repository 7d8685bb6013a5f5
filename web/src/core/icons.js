// The product's icons, drawn as small inline SVG in the colour and size of the text beside them.
// Pictographs from a font would depend on the computer: without an emoji font they show as empty
// boxes. Each shape is drawn on a 24-unit square with round 2-unit strokes; `solid` parts are
// filled instead.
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
  warn: '<path d="M12 3.5L2.5 20h19z"/><path d="M12 10v4.5M12 17.5v.01"/>',
  check: '<path d="M5 12.5l4.5 4.5L19 7"/>',
  // A ticked box: a checklist's progress.
  ticked: '<rect x="3.5" y="3.5" width="17" height="17" rx="2"/><path d="M8 12l3 3 5-6"/>',
  left: '<path d="M15 5l-7 7 7 7"/>',
  right: '<path d="M9 5l7 7-7 7"/>',
  play: '<path class="solid" d="M6.5 3.5v17L20.5 12z"/>',
  stop: '<rect class="solid" x="5" y="5" width="14" height="14" rx="1.5"/>',
  // Leaves this window: a link that opens in the browser.
  external: '<path d="M14 4h6v6M20 4l-9 9"/><path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"/>',
};

/** The icon `name` as inline SVG. Beside words that say the same it is hidden from screen readers;
 *  standing alone it needs `label`, which it is then read as. */
export function icon(name, label = '') {
  const says = label ? `role="img" aria-label="${esc(label)}"` : 'aria-hidden="true"';
  return `<svg class="ico" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" ` +
    `stroke-linecap="round" stroke-linejoin="round" focusable="false" ${says}>${SHAPES[name]}</svg>`;
}
