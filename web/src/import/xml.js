// A small XML reader for workbook parts, in place of the browser's DOM parser, which builds a node
// for every cell and takes seconds on a sheet of ten thousand rows. It walks the text once and
// tells its caller about each element opened and closed and each run of text, with entities
// decoded; element names are compared as written (a prefixed x:row is not a row). Whatever is
// not well-formed is refused: unbalanced or crossed tags, a tag without its ">", a broken
// attribute, an unknown entity, text outside the root. Document type declarations, which no
// workbook needs and which could expand entities without end, are refused too.

const ENT = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const ATTRS = /^(?:\s+[^\s=<>"'/]+\s*=\s*(?:"[^"<]*"|'[^'<]*'))*\s*$/;
const ATTR = /([^\s=]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

/** Text with its entity and character references replaced; null when one is not well-formed. */
export function unescapeXml(s) {
  if (!s.includes('&')) return s;
  let bad = false;
  const out = s.replace(/&([^;&]*);?/g, (m, name) => {
    if (!m.endsWith(';')) { bad = true; return m; }
    if (name[0] === '#') {
      const n = name[1] === 'x' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      if (!(n > 0 && n <= 0x10ffff) || !/^#(x[0-9a-fA-F]+|[0-9]+)$/.test(name)) { bad = true; return m; }
      return String.fromCodePoint(n);
    }
    if (!(name in ENT)) { bad = true; return m; }
    return ENT[name];
  });
  return bad ? null : out;
}

/** The attributes of a tag's attribute text, name as written → value with entities decoded. */
export function attrsOf(text) {
  const out = {};
  for (const m of text.matchAll(ATTR)) out[m[1]] = unescapeXml(m[2] ?? m[3]) ?? '';
  return out;
}

/** A reader of the XML `text` of the part named `part`. h.open(name, attrText, empty),
 *  h.close(name) and h.text(decoded) hear the document in order. `run(budget)` reads about
 *  `budget` tags and gives true while there is more; a caller may pause between runs (`at()` is
 *  how far into the text it has read). Throws
 *  "not well-formed" with the part's name. */
export function xmlReader(text, part, h) {
  const bad = () => new Error(`This Excel file is damaged: its part ${part} is not well-formed XML.`);
  const stack = [];
  let i = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  let roots = 0;
  const n = text.length;

  function run(budget) {
    while (budget-- > 0) {
      const lt = text.indexOf('<', i);
      const end = lt < 0 ? n : lt;
      if (end > i) {
        const raw = text.slice(i, end);
        if (stack.length) {
          const s = unescapeXml(raw);
          if (s === null) throw bad();
          h.text(s);
        } else if (raw.trim()) throw bad();
      }
      if (lt < 0) {
        if (stack.length || roots !== 1) throw bad();
        return false;
      }
      const c = text.charCodeAt(lt + 1);
      if (c === 63) { // <? ... ?>
        const e = text.indexOf('?>', lt + 2);
        if (e < 0) throw bad();
        i = e + 2;
      } else if (c === 33) { // <!-- -->, <![CDATA[ ]]>, or a declaration
        if (text.startsWith('<!--', lt)) {
          const e = text.indexOf('-->', lt + 4);
          if (e < 0) throw bad();
          i = e + 3;
        } else if (text.startsWith('<![CDATA[', lt) && stack.length) {
          const e = text.indexOf(']]>', lt + 9);
          if (e < 0) throw bad();
          h.text(text.slice(lt + 9, e));
          i = e + 3;
        } else throw bad();
      } else {
        const gt = text.indexOf('>', lt + 1);
        if (gt < 0) throw bad();
        if (c === 47) { // </name>
          const name = text.slice(lt + 2, gt).trimEnd();
          if (stack.pop() !== name) throw bad();
          h.close(name);
        } else {
          const empty = text.charCodeAt(gt - 1) === 47;
          const body = text.slice(lt + 1, empty ? gt - 1 : gt);
          let k = 0;
          while (k < body.length && body.charCodeAt(k) > 32) k++;
          const name = body.slice(0, k);
          const attrs = body.slice(k);
          if (!name || /[<>"'=&]/.test(name) || (attrs && !ATTRS.test(attrs))) throw bad();
          if (!stack.length && roots++) throw bad();
          h.open(name, attrs, empty);
          if (empty) h.close(name);
          else stack.push(name);
        }
        i = gt + 1;
      }
    }
    return true;
  }
  return { run, at: () => i };
}

/** Reads the whole part at once (small parts). */
export function readXml(text, part, h) {
  const r = xmlReader(text, part, h);
  while (r.run(1e9));
}
