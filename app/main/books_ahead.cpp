#include "books_ahead.hpp"

#include <system_error>
#include <thread>

#include "storage.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// The size and time books.json has now; false when it cannot be asked.
bool stamp(const fs::path& path, std::uintmax_t& size, fs::file_time_type& time) {
  std::error_code ec;
  size = fs::file_size(path, ec);
  if (ec) return false;
  time = fs::last_write_time(path, ec);
  return !ec;
}

}  // namespace

void readBooksAhead(Host& host) {
  std::thread([&host] {
    std::lock_guard save(host.saveLock);
    Host::BooksAhead& ahead = host.ahead;
    if (ahead.over) return;
    ahead.over = true;
    std::string bytes;
    if (!stamp(host.booksPath, ahead.size, ahead.time) || !readFile(host.booksPath, bytes) ||
        bytes.size() != ahead.size || !isJsonObject(bytes))
      return;
    ahead.bytes = std::move(bytes);
  }).detach();
}

bool takeBooksAhead(Host& host, std::string& out) {
  Host::BooksAhead& ahead = host.ahead;
  std::string bytes = std::move(ahead.bytes);
  dropBooksAhead(host);
  std::uintmax_t size;
  fs::file_time_type time;
  if (bytes.empty() || !stamp(host.booksPath, size, time) || size != ahead.size || time != ahead.time) return false;
  out = std::move(bytes);
  return true;
}

void dropBooksAhead(Host& host) {
  host.ahead.over = true;
  host.ahead.bytes = std::string();  // gives the memory back, as clear() would not
}

}  // namespace tw
