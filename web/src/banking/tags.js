// A forgiving reader of the tagged text in OFX and CAMT files, which turns it into a tree of
// elements without insisting on well-formed XML, because bank files often are not:
//   - OFX 1.x is SGML: a value element has no closing tag (<TRNAMT>-20.00 then the next tag), while
//     aggregates do close. An element that holds text is closed by the next tag, and so is an
//     empty one whose name is never closed anywhere in the file. A closing tag closes everything
//     opened inside its element; a closing tag with nothing open to close is ignored.
//   - text keeps a bare "&" as it is; "&amp;amp;" is one "&"; <BR> and <BR/> are a space;
//     CDATA sections are their text; comments, declarations and <?...?> instructions are skipped.
//   - a namespace prefix is dropped from a name (ns:Stmt is Stmt); attributes are not read.
// One pass over the text, with every search moving forward, so a hostile file cannot make it slow;
// tags nested deeper than MAX_DEPTH refuse the file.
import { MAX_DEPTH, TOO_DEEP } from './limits.js';

const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
const ENTITY = /&(?:amp;)+|&(#[xX][0-9a-fA-F]{1,6}|#\d{1,7}|[a-zA-Z]{2,6});/g;

/** Text with its entity and character references replaced; a run of "&amp;" counts as one "&",
 *  and whatever is no known reference (a bare "&") stays as written. */
export function decodeEntities(s) {
  if (!s.includes('&')) return s;
  return s.replace(ENTITY, (m, ref) => {
    if (!ref) return '&';
    if (ref[0] !== '#') return NAMED[ref.toLowerCase()] ?? m;
    const n = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : Number(ref.slice(1));
    return n > 0 && n <= 0x10ffff && !(n >= 0xd800 && n < 0xe000) ? String.fromCodePoint(n) : m;
  });
}

/** The tree of the tagged `text`: a root { name: '', line, text, children } whose descendants are
 *  the file's elements, each with the 1-based line of its opening tag and the text it holds
 *  (entities decoded, white space as written). fold: names in upper case (OFX ignores case).
 *  repeatsClose: opening an element closes an open one of the same name first, as OFX never
 *  nests an element in its own kind (an unclosed <STMTTRN> ends at the next one). */
export function tagTree(text, { fold = false, repeatsClose = false } = {}) {
  const nameOf = (raw) => {
    const s = raw.slice(raw.indexOf(':') + 1);
    return fold ? s.toUpperCase() : s;
  };
  const closed = new Set();
  for (const m of text.matchAll(/<\/([^\s<>]+)/g)) closed.add(nameOf(m[1]));

  const n = text.length;
  let line = 1;
  let nextNewline = text.indexOf('\n');
  const lineAt = (p) => {
    while (nextNewline >= 0 && nextNewline < p) {
      line++;
      nextNewline = text.indexOf('\n', nextNewline + 1);
    }
    return line;
  };

  const root = { name: '', line: 1, text: '', children: [] };
  const stack = [root];
  const top = () => stack[stack.length - 1];
  const addText = (s) => {
    const t = top();
    if (t !== root && !t.children.length) t.text += s;
  };
  const closeTo = (name) => {
    for (let k = stack.length - 1; k > 0; k--) {
      if (stack[k].name === name) { stack.length = k; return; }
    }
  };
  const open = (name, at, empty) => {
    const t = top();
    if (t !== root && !t.children.length && (t.text.trim() || !closed.has(t.name))) stack.pop();
    if (repeatsClose) closeTo(name);
    const node = { name, line: lineAt(at), text: '', children: [] };
    top().children.push(node);
    if (empty) return;
    stack.push(node);
    if (stack.length > MAX_DEPTH + 1) throw new Error(TOO_DEEP);
  };

  const skipTo = (mark, from) => {
    const e = text.indexOf(mark, from);
    return e < 0 ? n : e + mark.length;
  };
  let gt = -1; // the first ">" at or after the tag being read; n when there is none
  let i = 0;
  while (i < n) {
    const lt = text.indexOf('<', i);
    const end = lt < 0 ? n : lt;
    if (end > i) addText(decodeEntities(text.slice(i, end)));
    if (lt < 0) break;
    if (text.startsWith('<![CDATA[', lt)) {
      const e = text.indexOf(']]>', lt + 9);
      addText(text.slice(lt + 9, e < 0 ? n : e));
      i = e < 0 ? n : e + 3;
      continue;
    }
    if (text.startsWith('<!--', lt)) { i = skipTo('-->', lt + 4); continue; }
    if (text.startsWith('<?', lt)) { i = skipTo('?>', lt + 2); continue; }
    if (gt <= lt) {
      gt = text.indexOf('>', lt + 1);
      if (gt < 0) gt = n;
    }
    // A "<" that starts no tag is text: one with no ">" after it, or another "<" before its ">".
    if (gt === n) {
      addText(decodeEntities(text.slice(lt)));
      break;
    }
    const last = text.lastIndexOf('<', gt);
    if (last > lt) {
      addText(decodeEntities(text.slice(lt, last)));
      i = last;
      continue;
    }
    const body = text.slice(lt + 1, gt);
    if (!/^[/!]?[A-Za-z_]/.test(body)) {
      addText('<');
      i = lt + 1;
      continue;
    }
    i = gt + 1;
    if (body[0] === '!') continue;
    const closing = body[0] === '/';
    const empty = !closing && body.endsWith('/');
    const raw = body.slice(closing ? 1 : 0, empty ? -1 : undefined).trim().split(/\s/, 1)[0];
    if (raw.toUpperCase() === 'BR') addText(' ');
    else if (closing) closeTo(nameOf(raw));
    else open(nameOf(raw), lt, empty);
  }
  return root;
}

/** The first child of `node` named `name`, or undefined. */
export const child = (node, name) => node?.children.find((c) => c.name === name);

/** The element at the end of a path of child names from `node`, or undefined. */
export const at = (node, ...path) => path.reduce((n, name) => child(n, name), node);

/** The first element named `name` inside `node`, at any depth, in file order. */
export function find(node, name) {
  for (const c of node?.children ?? []) {
    const hit = c.name === name ? c : find(c, name);
    if (hit) return hit;
  }
  return undefined;
}

/** Every element inside `node` with one of the `names`, in file order, not looking inside one found. */
export function findAll(node, ...names) {
  const out = [];
  const walk = (n) => {
    for (const c of n?.children ?? []) {
      if (names.includes(c.name)) out.push(c);
      else walk(c);
    }
  };
  walk(node);
  return out;
}

/** An element's text, trimmed, with each run of white space one space; '' for no element. */
export const textOf = (node) => (node ? node.text.replace(/\s+/g, ' ').trim() : '');
