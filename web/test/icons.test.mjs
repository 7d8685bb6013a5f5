import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { icon } from '../src/core/icons.js';

const SRC = new URL('../src/', import.meta.url).pathname;
const sources = readdirSync(SRC, { recursive: true }).filter((f) => /\.(js|css|html)$/.test(f))
  .map((f) => [f, readFileSync(join(SRC, f), 'utf8')]);

test('the page draws no pictograph from a font: without an emoji font they show as empty boxes', () => {
  const found = [];
  for (const [file, text] of sources) {
    text.split('\n').forEach((line, i) => {
      for (const m of line.matchAll(/\p{Extended_Pictographic}/gu)) {
        found.push(`${file}:${i + 1} U+${m[0].codePointAt(0).toString(16).toUpperCase()}`);
      }
    });
  }
  assert.deepEqual(found, []);
});

test('every icon the page names is drawn, hidden from screen readers beside words and read out alone', () => {
  const names = new Set();
  for (const [, text] of sources) {
    for (const m of text.matchAll(/\bicon(?:\('|: ')(\w+)'/g)) names.add(m[1]);
  }
  assert.ok(names.size >= 10, [...names].join());
  for (const name of names) {
    const svg = icon(name);
    assert.match(svg, /^<svg [^>]*focusable="false" aria-hidden="true">.*<(path|rect|circle) /, name);
    assert.doesNotMatch(svg, /undefined/, name);
  }
  assert.match(icon('warn', 'Saving failed & <retry>'), /role="img" aria-label="Saving failed &amp; &lt;retry&gt;"/);
});
