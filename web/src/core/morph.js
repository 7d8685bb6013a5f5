// Redrawing a view in place. Views are markup built afresh on every change; when the same view is
// drawn again, its elements whose markup has not changed stay as they are, so the browser builds,
// lays out and paints only what changed: recording a payment redraws one row of the invoice list,
// not all of them. Elements with an id and form controls are always built anew, with all they
// hold: a view's after-draw wiring finds its elements by id and attaches listeners to them, and a
// control's live value must follow the new markup. DOM only at call time.

const FRESH = '[id], input, select, textarea';

// An element that must be built anew rather than changed in place.
const isFresh = (node) => node.nodeType === Node.ELEMENT_NODE && node.matches(FRESH);

// Whether `old` can stay for `neu` as it is: the same markup, and nothing in it built anew.
const keeps = (old, neu) => old.isEqualNode(neu) &&
  !(old.nodeType === Node.ELEMENT_NODE && (isFresh(old) || old.querySelector(FRESH)));

// Whether `old` can be brought to `neu` in place: elements of one kind, neither built anew.
const alike = (old, neu) => old.nodeType === Node.ELEMENT_NODE && neu.nodeType === Node.ELEMENT_NODE &&
  old.namespaceURI === neu.namespaceURI && old.localName === neu.localName && !isFresh(old) && !isFresh(neu);

function copyAttributes(old, neu) {
  for (const a of [...old.attributes]) {
    if (neu.hasAttributeNS(a.namespaceURI, a.localName)) continue;
    // The focus code lets a heading hold the focus with a tabindex of its own (focusBack): taken
    // from the heading that has it, the focus would drop to the page.
    if (a.name === 'tabindex' && old === document.activeElement) continue;
    old.removeAttributeNode(a);
  }
  for (const a of neu.attributes) {
    const { namespaceURI: ns, localName, name, value } = a;
    if (old.getAttributeNS(ns, localName) !== value) old.setAttributeNS(ns, name, value);
  }
}

// Brings old's children to neu's, moving neu's nodes across where old has nothing to keep. A
// single node dropped or added (a paid invoice leaving the unpaid list) leaves the rest in place.
function morphChildren(old, neu) {
  let o = old.firstChild;
  for (let n = neu.firstChild; n;) {
    const next = n.nextSibling;
    if (o && keeps(o, n)) {
      o = o.nextSibling;
      n = next;
    } else if (o?.nextSibling && keeps(o.nextSibling, n)) {
      const gone = o;
      o = o.nextSibling;
      gone.remove();
    } else if (o && next && keeps(o, next)) {
      old.insertBefore(n, o);
      n = next;
    } else if (o && alike(o, n)) {
      copyAttributes(o, n);
      morphChildren(o, n);
      o = o.nextSibling;
      n = next;
    } else if (o?.nodeType === Node.TEXT_NODE && n.nodeType === Node.TEXT_NODE) {
      o.data = n.data;
      o = o.nextSibling;
      n = next;
    } else {
      old.insertBefore(n, o);
      if (o) {
        const gone = o;
        o = o.nextSibling;
        gone.remove();
      }
      n = next;
    }
  }
  while (o) {
    const gone = o;
    o = o.nextSibling;
    gone.remove();
  }
}

/** Brings the contents of `el` to the markup `html`, keeping what has not changed (see above). */
export function morphInto(el, html) {
  const t = document.createElement('template');
  t.innerHTML = html;
  morphChildren(el, t.content);
}

// The markup each element was last given through placeMarkup.
const placed = new WeakMap();

/** Puts html in el, unless it is the markup el was last given here: markup that has not changed
 *  costs the browser nothing to build and lay out again, and changed markup is brought in place
 *  (morphInto), so a count going up in the navigation changes that count only. For elements whose
 *  markup only ever comes from here. */
export function placeMarkup(el, html) {
  if (placed.get(el) === html) return;
  // An empty element is simply filled.
  if (el.firstElementChild) morphInto(el, html);
  else el.innerHTML = html;
  placed.set(el, html);
}
