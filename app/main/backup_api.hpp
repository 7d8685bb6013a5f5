// The backup endpoints of the API: the folder picker, the choice of the backup folder, "Back up
// now", and the copy kept before the page replaces the whole books. Behind the guard of api.cpp.
#pragma once

#include "host.hpp"
#include "http_types.hpp"

namespace tw {

// /api/backup/pick: the system folder picker; {"ok": true, "path"} or 400 with the reason.
void backupPickEndpoint(Response& res);

// /api/backup/folder {"path"}: checks and stores the backup folder (empty text turns folder
// backups off) and makes the first backup; the state object, or 400/500 with the reason.
void backupFolderEndpoint(Host& host, const Request& req, Response& res);

// /api/backup/now: a folder backup regardless of the 10-minute spacing; the state object, or 400.
void backupNowEndpoint(Host& host, Response& res);

// /api/backup/before {"what": "restore" or "import"}: keeps the books as they are before the page
// replaces them; {"ok": true, "file": name in the backups folder, empty when there were no books}.
void backupBeforeEndpoint(Host& host, const Request& req, Response& res);

}  // namespace tw
