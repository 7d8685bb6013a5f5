#include "first_screen.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "api.hpp"
#include "decimal.hpp"
#include "storage.hpp"

namespace tw {
namespace fs = std::filesystem;
namespace {

// The first line of the kept file for books.json with this stamp. Compared as text, so a line in
// any other form (that of an earlier version, for one) simply does not match.
std::string stampLine(const platform::FileStamp& stamp) {
  return std::to_string(stamp.size) + " " + std::to_string(stamp.written) + " " + std::to_string(stamp.changed) +
         " " + std::to_string(stamp.volume) + " " + std::to_string(stamp.file);
}

// The books sequence number a request names; nullopt when it names none or not as a decimal number.
std::optional<std::uint64_t> namedBooks(const Request& req) {
  return req.books ? decimalNumber(*req.books) : std::nullopt;
}

void keep(Host& host, const Request& req, Response& res) {
  // Checked before the lock: the check of a large document need not hold up a save.
  bool wellFormed = !req.bodyCut && isJsonObject(req.body);
  std::lock_guard save(host.saveLock);
  auto stamp = platform::fileStamp(host.booksPath);
  if (namedBooks(req) != host.booksSeq || !stamp) return fail(res, 409, "the books changed since");
  if (!wellFormed) return fail(res, 400, "not a first screen");
  if (Status st = writeFileAtomic(firstScreenPath(host.dataDir), stampLine(*stamp) + "\n" + req.body); !st) {
    host.log.write("first screen not kept: " + st.error);
    return fail(res, 500, st.error);
  }
  reply(res, 200, Json{{"ok", true}});
}

// Without saveLock: at start the books read ahead hold it for as long as reading a large book
// takes, which is what the first screen is there to spare the owner. The kept file is read before
// books.json's stamp is taken, and every replacement of either is a rename, so a document is only
// ever handed out with the stamp of the books it was made for; a save running meanwhile at worst
// leaves it describing the books as they stood a moment before, which the page replaces with the
// whole books it reads next.
void handOut(Host& host, Response& res) {
  std::string bytes;
  bool kept = static_cast<bool>(readFile(firstScreenPath(host.dataDir), bytes));
  auto stamp = platform::fileStamp(host.booksPath);
  size_t lineEnd = std::string::npos;
  if (kept && stamp) lineEnd = bytes.find('\n');
  if (lineEnd == std::string::npos || bytes.compare(0, lineEnd, stampLine(*stamp)) != 0)
    return fail(res, 404, "no first screen");
  bytes.erase(0, lineEnd + 1);
  res.status = 200;
  res.contentType = "application/json; charset=utf-8";
  res.body = std::move(bytes);
}

}  // namespace

fs::path firstScreenPath(const fs::path& dataDir) { return dataDir / "first-screen.cache"; }

void dropFirstScreen(const fs::path& dataDir) {
  std::error_code ec;
  fs::remove(firstScreenPath(dataDir), ec);
}

void firstScreenEndpoint(Host& host, const Request& req, Response& res) {
  if (req.method == "POST") return keep(host, req, res);
  handOut(host, res);
}

}  // namespace tw
