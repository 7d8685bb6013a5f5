// Bundles the page into build/web: one self-contained index.html (markup, style sheet and
// script inlined) beside the static assets the host embeds (logo, favicon, fonts).
import * as esbuild from 'esbuild';
import { cpSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const out = join(web, '..', 'build', 'web');

const script = await esbuild.build({
  entryPoints: [join(web, 'src', 'main.js')],
  bundle: true,
  format: 'iife',
  target: 'es2020',
  write: false,
  legalComments: 'none',
});
const js = script.outputFiles[0].text;
const css = readFileSync(join(web, 'src', 'style.css'), 'utf8');
const page = readFileSync(join(web, 'src', 'index.html'), 'utf8');

// A function replacer keeps "$&"-style sequences in the bundle from being read as patterns;
// "</script" inside the bundle would end the element early, so it is escaped.
const html = page
  .replace('<!--STYLE-->', () => `<style>\n${css}</style>`)
  .replace('<!--SCRIPT-->', () => `<script>\n${js.replace(/<\/script/gi, '<\\/script')}</script>`);

// Built beside the output and swapped in whole, so a host build reading build/web never sees
// half a tree.
const tmp = `${out}.tmp-${process.pid}`;
rmSync(tmp, { recursive: true, force: true });
mkdirSync(tmp, { recursive: true });
cpSync(join(web, 'assets'), tmp, { recursive: true });
writeFileSync(join(tmp, 'index.html'), html);
rmSync(out, { recursive: true, force: true });
renameSync(tmp, out);
console.log(`built ${join('build', 'web', 'index.html')} (${html.length} bytes)`);
