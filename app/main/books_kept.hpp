// books.json as it stands, kept in memory while it is still the file on disk: read and checked
// ahead at start-up, then replaced by the body of each save. On a large book, reading and checking
// the file takes longer than sending it, and a window opened again would otherwise pay for that
// each time while its first screen draws.
#pragma once

#include <memory>
#include <string>

#include "host.hpp"

namespace tw {

// At start-up, on a thread of its own: keeps the books unless a request or a save came first.
void readBooksAhead(Host& host);

// With saveLock held: the books as books.json holds them now. From memory while the file still has
// the stamp they were kept with; otherwise read, and kept when they are one JSON object. Null when
// there is nothing to hand out: `missing` then tells a missing file from one that cannot be read
// or is not a JSON object.
std::shared_ptr<const std::string> currentBooks(Host& host, bool& missing);

// With saveLock held, once a save has put `bytes` in place as books.json.
void keepSavedBooks(Host& host, std::shared_ptr<const std::string> bytes);

// With saveLock held: forgets the kept books (books.json is being replaced or set aside).
void dropKeptBooks(Host& host);

}  // namespace tw
