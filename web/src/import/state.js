// The import view's working state, held in page memory only: lost on reload, kept while the user
// visits other views.
export const imp = {
  step: 'customers', // the kind being worked on
  file: '', // name of the loaded file
  head: [], // its column names, trimmed
  rows: [], // the data rows below the header row
  date1904: false, // whether the file's serial dates count from 1904 (some workbooks made on a Mac)
  map: {}, // field key → column number; absent for a skipped field
  amap: {}, // opening balances: account name as written → account id or "new:" + type
  start: '', // the start date chosen while the page is open
  refusal: '', // why the last file chosen was not loaded, shown until another is loaded or the file dropped
};

/** Drops the loaded file and its mapping; the kind and the start date stay. */
export function dropFile() {
  Object.assign(imp, { file: '', head: [], rows: [], date1904: false, map: {}, amap: {}, refusal: '' });
}
