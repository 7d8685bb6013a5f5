// The books read and checked ahead, at start-up: the page's first request is for them, and on a
// large book reading and checking the file takes longer than the window takes to open.
#pragma once

#include <string>

#include "host.hpp"

namespace tw {

// Reads books.json on a thread of its own, holding saveLock as every reader does. The bytes are
// kept only when they are one JSON object and no request for the books came first.
void readBooksAhead(Host& host);

// With saveLock held: moves the bytes read ahead into out and gives true when books.json is still
// the file they were read from. Whatever was read ahead is dropped either way, so the copy lives
// only until the first request for the books or the first save.
bool takeBooksAhead(Host& host, std::string& out);

// With saveLock held: drops whatever was read ahead and reads nothing more (a save is replacing the file).
void dropBooksAhead(Host& host);

}  // namespace tw
