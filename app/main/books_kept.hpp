// books.json as it stands, kept in memory while it is still the file on disk: read and checked
// ahead at start-up, and again by the first request for the books after a save. On a large book,
// reading and checking the file takes longer than sending it, and a window opened again would
// otherwise pay for that each time while its first screen draws. A save does not keep its own
// body: copying tens of megabytes would cost every save more than the next request's read.
#pragma once

#include <memory>
#include <string>

#include "host.hpp"

namespace tw {

// At start-up, on a thread of its own: reads and keeps the books, unless a request has already.
void readBooksAhead(Host& host);

// With saveLock held: the books as books.json holds them now. From memory while the file still has
// the stamp they were kept with; otherwise read, and kept when they are one JSON object. Null when
// there is nothing to hand out: `missing` then tells a missing file from one that cannot be read
// or is not a JSON object.
std::shared_ptr<const std::string> currentBooks(Host& host, bool& missing);

// With saveLock held: forgets the kept books (books.json is being replaced or set aside).
void dropKeptBooks(Host& host);

}  // namespace tw
