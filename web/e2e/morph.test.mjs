// A view drawn again in place: the result is exactly the new markup, unchanged elements are the
// same nodes as before, and elements with an id and form controls are always new.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openModules } from './modules.mjs';

let m;
before(async () => { m = await openModules(); });
after(() => m.close());

const row = (n) => `<tr><td>#${n}</td><td><button data-act="x" data-id="${n}">Pay</button></td></tr>`;
const rows = (ns) => `<table><tbody>${ns.map(row).join('')}</tbody></table>`;

// Each case: markup before, markup after, and the texts of the cells whose rows must be kept.
const CASES = [
  ['a row dropped from the middle', rows([1, 2, 3, 4, 5]), rows([1, 2, 4, 5, 6]), ['#1', '#2', '#4', '#5']],
  ['a row dropped from the top', rows([1, 2, 3, 4]), rows([2, 3, 4]), ['#2', '#3', '#4']],
  ['a row added at the top', rows([2, 3]), rows([1, 2, 3]), ['#2', '#3']],
  ['one row changed', rows([1, 2, 3]), rows([1, 2, 3]).replace('#2', '#2b'), ['#1', '#3']],
  ['everything different', rows([1, 2]), '<h1>Other</h1><p>text <b>bold</b></p>', []],
  ['text and attributes only', '<p class="a" title="t">one <i>two</i></p>', '<p class="b">uno <i>two</i></p>', []],
  ['down to nothing', rows([1, 2]), '', []],
  ['from nothing', '', rows([1]), []],
  ['svg', '<svg viewBox="0 0 10 10"><rect width="3" height="4"></rect></svg>',
    '<svg viewBox="0 0 10 20"><rect width="5" height="4"></rect><circle r="2"></circle></svg>', []],
];

test('the result is the new markup, and unchanged rows stay the same nodes', async () => {
  const out = await m.page.evaluate(async (cases) => {
    const { morphInto } = await import('/web/src/core/morph.js');
    return cases.map(([name, a, b, keep]) => {
      const el = document.createElement('div');
      document.body.append(el);
      el.innerHTML = a;
      const before = new Map([...el.querySelectorAll('tr')].map((tr) => [tr.cells[0].textContent, tr]));
      morphInto(el, b);
      const want = document.createElement('div');
      want.innerHTML = b;
      const kept = [...el.querySelectorAll('tr')].filter((tr) => before.get(tr.cells[0].textContent) === tr)
        .map((tr) => tr.cells[0].textContent);
      el.remove();
      return [name, el.innerHTML === want.innerHTML ? 'same' : el.innerHTML, kept];
    });
  }, CASES);
  for (const [i, [name, result, kept]] of out.entries()) {
    assert.equal(result, 'same', name);
    assert.deepEqual(kept, CASES[i][3], name);
  }
});

test('elements with an id and form controls are built anew; a focused heading keeps the focus', async () => {
  const r = await m.page.evaluate(async () => {
    const { morphInto } = await import('/web/src/core/morph.js');
    const el = document.createElement('div');
    document.body.append(el);
    const html = '<h1>Title</h1><div class="card"><div id="box"><span>in a box</span></div>' +
      '<input class="q" value=""><p>kept</p><details><summary>More</summary>hidden</details></div>';
    el.innerHTML = html;
    // Focused the way the focus code puts it on a view's heading.
    const h1 = el.querySelector('h1');
    h1.tabIndex = -1;
    h1.focus();
    const box = el.querySelector('#box span');
    const input = el.querySelector('input');
    const p = el.querySelector('p');
    const card = el.querySelector('.card');
    input.value = 'typed';
    el.querySelector('details').open = true;
    morphInto(el, html);
    const r = {
      boxNew: el.querySelector('#box span') !== box,
      inputNew: el.querySelector('input') !== input,
      value: el.querySelector('input').value,
      pKept: el.querySelector('p') === p,
      cardKept: el.querySelector('.card') === card,
      closed: !el.querySelector('details').open,
      headingFocused: document.activeElement === h1 && el.querySelector('h1') === h1,
    };
    el.remove();
    return r;
  });
  assert.deepEqual(r,
    { boxNew: true, inputNew: true, value: '', pKept: true, cardKept: true, closed: true, headingFocused: true });
});
