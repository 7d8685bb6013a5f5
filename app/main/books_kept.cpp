#include "books_kept.hpp"

#include <thread>

#include "storage.hpp"

namespace tw {

void readBooksAhead(Host& host) {
  std::thread([&host] {
    std::lock_guard save(host.saveLock);
    bool missing;
    (void)currentBooks(host, missing);
  }).detach();
}

std::shared_ptr<const std::string> currentBooks(Host& host, bool& missing) {
  Host::KeptBooks& kept = host.kept;
  missing = false;
  auto stamp = platform::fileStamp(host.booksPath);
  if (kept.bytes && stamp == kept.stamp) return kept.bytes;
  dropKeptBooks(host);
  std::string bytes;
  Status read = readFile(host.booksPath, bytes);
  missing = !read && read.missing;
  if (!read || !isJsonObject(bytes)) return nullptr;
  auto books = std::make_shared<const std::string>(std::move(bytes));
  // A file that changed while it was read (its size no longer the stamp's) is not kept: the next
  // request reads it again.
  if (stamp && books->size() == stamp->size) kept = {books, *stamp};
  return books;
}

void dropKeptBooks(Host& host) { host.kept = {}; }

}  // namespace tw
