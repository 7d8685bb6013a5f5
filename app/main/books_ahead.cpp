/*
 * Loads the books once on a detached thread, so that a later request can take them from memory.
 * Both sides share host.ahead under saveLock; the flag `over` ends the attempt for good once it is
 * read, taken or dropped.
 */
#include "books_ahead.hpp"

#include <thread>

#include "storage.hpp"

namespace tw {

void readBooksAhead(Host& host) {
  std::thread([&host] {
    std::lock_guard save(host.saveLock);
    Host::BooksAhead& ahead = host.ahead;
    if (ahead.over) return;
    ahead.over = true;
    std::string bytes;
    auto stamp = stampOf(host.booksPath);
    if (!stamp || !readFile(host.booksPath, bytes) || bytes.size() != stamp->size || !isJsonObject(bytes)) return;
    ahead.stamp = *stamp;
    ahead.bytes = std::move(bytes);
  }).detach();
}

bool takeBooksAhead(Host& host, std::string& out) {
  Host::BooksAhead& ahead = host.ahead;
  std::string bytes = std::move(ahead.bytes);
  dropBooksAhead(host);
  // Takes no lock itself, so the caller must hold saveLock. A file changed since the read has
  // another stamp, and its old bytes are discarded.
  if (bytes.empty() || stampOf(host.booksPath) != ahead.stamp) return false;
  out = std::move(bytes);
  return true;
}

void dropBooksAhead(Host& host) {
  host.ahead.over = true;
  host.ahead.bytes = std::string();  // gives the memory back, as clear() would not
}

}  // namespace tw
