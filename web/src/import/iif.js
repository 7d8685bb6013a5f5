// QuickBooks Desktop interchange files (.iif): tab-separated lines without quoting, in which a line
// whose first cell begins with "!" declares a table and names its columns, and each later line
// whose first cell is that table's name is one of its rows.
// QuickBooks puts double quotes around a cell that holds a comma ("Balak, Mike", "99,250.02");
// such a cell arrives without them, so names and amounts read as typed. Nothing else is unquoted.

import { capCounter } from './limits.js';

// A cell wrapped in double quotes: its inside, with doubled quotes made single.
const unquote = (c) => (c.length > 1 && c[0] === '"' && c.at(-1) === '"' ? c.slice(1, -1).replaceAll('""', '"') : c);

/** The file's tables: name in upper case → { head, rows }. Position 0 of head and of each row is
 *  the file's second column. A second declaration of a table replaces it; lines of tables not
 *  declared (yet) are ignored. Header names are trimmed, cells are not. Throws the refusals of
 *  limits.js for a file wider or longer than a file may be. */
export function iifTables(text) {
  const tables = {};
  const count = capCounter();
  for (const line of text.split(/\r?\n/)) {
    if (!line.trim()) continue;
    count.row();
    const cells = [];
    line.split('\t').forEach((c, k) => {
      count.cell();
      if (count.keeps(k, c)) cells.push(unquote(c));
    });
    const first = cells[0];
    if (first.startsWith('!')) {
      tables[first.slice(1).toUpperCase()] = { head: cells.slice(1).map((c) => c.trim()), rows: [] };
    } else {
      // Every key is in upper case, so no name can reach the object's own methods.
      tables[first.toUpperCase()]?.rows.push(cells.slice(1));
    }
  }
  return tables;
}
