// Bundles the page into build/web: one self-contained index.html (markup, style sheet and
// script inlined) beside the static assets the host embeds (logo, favicon, fonts).
import * as esbuild from 'esbuild';
import { createHash } from 'node:crypto';
import { cpSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const out = join(web, '..', 'build', 'web');

// The page's script, and the first one, which runs in the head before the page's own is read.
const bundle = async (entry) => (await esbuild.build({
  entryPoints: [join(web, 'src', ...entry)],
  bundle: true,
  format: 'iife',
  target: 'es2020',
  write: false,
  legalComments: 'none',
})).outputFiles[0].text;
const js = await bundle(['main.js']);
const early = await bundle(['core', 'early.js']);
const css = readFileSync(join(web, 'src', 'style.css'), 'utf8');
const page = readFileSync(join(web, 'src', 'index.html'), 'utf8');

// A function replacer keeps "$&"-style sequences in the bundle from being read as patterns;
// "</script" inside the bundle would end the element early, so it is escaped.
const inline = (code) => `<script>\n${code.replace(/<\/script/gi, '<\\/script')}</script>`;
const html = page
  .replace('<!--EARLY-->', () => inline(early))
  .replace('<!--STYLE-->', () => `<style>\n${css}</style>`)
  .replace('<!--SCRIPT-->', () => inline(js));

// The page's Content-Security-Policy, which the host sends with it (index.html.csp beside the page).
// Scripts run only when their text hashes to one of the page's own inline scripts, so the policy
// is rebuilt with every bundle and cannot drift from it. The save worker starts from a blob: URL;
// inline styles and style attributes are drawn markup; a company logo is a data: URL.
const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
if (scripts.length !== html.split('<script').length - 1) throw new Error('index.html has a <script> with attributes');
const sha256 = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${scripts.map(sha256).join(' ')}`,
  'worker-src blob:',
  "connect-src 'self'",
  "img-src 'self' data:",
  "font-src 'self'",
  "style-src 'unsafe-inline'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join('; ');

// Built beside the output and swapped in whole, so a host build reading build/web never sees
// half a tree.
const tmp = `${out}.tmp-${process.pid}`;
rmSync(tmp, { recursive: true, force: true });
mkdirSync(tmp, { recursive: true });
cpSync(join(web, 'assets'), tmp, { recursive: true });
writeFileSync(join(tmp, 'index.html'), html);
writeFileSync(join(tmp, 'index.html.csp'), policy);
rmSync(out, { recursive: true, force: true });
renameSync(tmp, out);
console.log(`built ${join('build', 'web', 'index.html')} (${html.length} bytes)`);
