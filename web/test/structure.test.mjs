// The page's modules import each other without a loop, between files and between folders, and
// core/ imports nothing from a feature folder: features register with core instead (see shell.js).
// The import graph is esbuild's own reading of web/src.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const modules = readdirSync(src, { recursive: true }).filter((f) => f.endsWith('.js'));

// Module (path under web/src) → the modules it imports.
async function importGraph() {
  const { metafile } = await esbuild.build({
    absWorkingDir: src, entryPoints: modules, bundle: true, write: false, metafile: true, format: 'esm', outdir: 'unused',
    logLevel: 'silent',
  });
  return new Map(Object.entries(metafile.inputs).map(([path, input]) => [path, input.imports.map((i) => i.path)]));
}

// The loops of a graph: each one as the path that closes it, first node repeated at the end.
function loops(graph) {
  const found = [];
  const state = new Map(); // node → 'open' while on the path, 'done' once left
  const path = [];
  const visit = (n) => {
    state.set(n, 'open');
    path.push(n);
    for (const m of graph.get(n) || []) {
      if (state.get(m) === 'open') found.push([...path.slice(path.indexOf(m)), m].join(' → '));
      else if (!state.has(m)) visit(m);
    }
    path.pop();
    state.set(n, 'done');
  };
  for (const n of graph.keys()) if (!state.has(n)) visit(n);
  return found;
}

const folder = (path) => (path.includes('/') ? path.split('/')[0] : '');

test('no module imports itself through others', async () => {
  assert.deepEqual(loops(await importGraph()), []);
});

test('no folder imports itself through others', async () => {
  const folders = new Map();
  for (const [from, tos] of await importGraph()) {
    const f = folder(from);
    if (!f) continue; // main.js and the page's first script sit above the folders
    const into = folders.get(f) || new Set();
    for (const to of tos) if (folder(to) !== f) into.add(folder(to));
    folders.set(f, into);
  }
  assert.deepEqual(loops(folders), []);
});

test('core imports nothing from a feature folder', async () => {
  const out = [];
  for (const [from, tos] of await importGraph()) {
    if (folder(from) !== 'core') continue;
    for (const to of tos) if (folder(to) !== 'core') out.push(`${from} → ${to}`);
  }
  assert.deepEqual(out, []);
});
