import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { icon } from '../src/core/icons.js';

const SRC = new URL('../src/', import.meta.url).pathname;
const sources = readdirSync(SRC, { recursive: true }).filter((f) => /\.(js|css|html)$/.test(f))
  .map((f) => [f, readFileSync(join(SRC, f), 'utf8')]);

// Characters a browser draws from an emoji font by default: without one they show as empty boxes.
// Symbols drawn as text (✓, ⚠, ▶) are in the ordinary fonts and stay.
const EMOJI = /\p{Emoji_Presentation}|\p{Extended_Pictographic}\uFE0F/gu;

test('the page draws no emoji from a font: without an emoji font they show as empty boxes', () => {
  const found = [];
  for (const [file, text] of sources) {
    text.split('\n').forEach((line, i) => {
      for (const m of line.matchAll(EMOJI)) {
        found.push(`${file}:${i + 1} U+${m[0].codePointAt(0).toString(16).toUpperCase()}`);
      }
    });
  }
  assert.deepEqual(found, []);
});

test('every picture the page names is drawn, hidden from screen readers, and keeps its emoji as text', () => {
  const names = new Set();
  for (const [, text] of sources) {
    for (const m of text.matchAll(/\bicon(?:\('|: ')(\w+)'/g)) names.add(m[1]);
  }
  assert.deepEqual([...names].sort(), ['box', 'people', 'person', 'receipt', 'scales', 'sheet']);
  for (const name of names) {
    const html = icon(name);
    assert.match(html, /^<span class="ico"><svg [^>]*focusable="false" aria-hidden="true">.*<(path|rect|circle) .*<\/svg><span class="sr">[^<]+<\/span><\/span>$/, name);
    assert.doesNotMatch(html, /undefined/, name);
  }
  // The words around a picture read as they always have: "2. 📦 Products & services".
  assert.equal(`2. ${icon('box')} Products`.replace(/<[^>]+>/g, ''), '2. \u{1F4E6} Products');
});
