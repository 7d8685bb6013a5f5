// The safety copy taken before every import run (of another program's files, or of a bank statement). Under the host the host keeps the books about to
// be changed as a restore point in its backups folder (the page's local storage could not hold a
// large book); the run waits for it and does not start when it fails. In the browser alone the
// copy goes to local storage beside the books' own copy.
import { APP, db } from './books.js';
import { SYS, io, serverMode, sys } from './host-link.js';
import { keepBooksBefore } from './save.js';

export const LOCAL_COPY_FAILED = 'Nothing was imported: this browser could not keep a safety copy of your books ' +
  '(its storage is full or blocked). Download a backup under Settings & Backup, then try again.';

/** Keeps a copy of the books as they are now, named for `what` is about to happen ("import" or
 *  "bank-import"); throws, with the host's own message under the host, when no copy could be
 *  made. Also starts a folder backup when one is set up. */
export async function safetyCopy(what = 'import') {
  if (serverMode) {
    await keepBooksBefore(what); // sends any change still waiting first, so the copy holds it
    // The folder backup is a second line of defence: not waited for, and its failure shows elsewhere.
    if (SYS?.backup?.folder) sys('backup/now', {}).catch(() => {});
    return;
  }
  try {
    io.storage().setItem(APP.key + '_preimport', JSON.stringify({ ...db, imports: [] }));
  } catch {
    throw new Error(LOCAL_COPY_FAILED);
  }
}
