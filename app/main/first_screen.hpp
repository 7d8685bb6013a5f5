// The page's first screen, kept beside the books: a small JSON document with what the dashboard
// needs, so that on a large book the page can draw it at once while the whole books still load.
// It is handed out only while books.json is exactly the file it was made for: a first screen of
// other books would show the owner wrong figures.
#pragma once

#include <cstddef>
#include <filesystem>

#include "host.hpp"
#include "http_types.hpp"

namespace tw {

inline constexpr size_t kFirstScreenLimit = 16777216;  // bytes of a first screen that are read

// <dataDir>/first-screen.cache: a line with the stamp of books.json the document was kept for
// (platform::FileStamp: "<size> <written> <changed> <volume> <file>"), then the document's bytes
// as the page sent them.
std::filesystem::path firstScreenPath(const std::filesystem::path& dataDir);

// Under saveLock, before books.json is replaced or set aside: removes the kept first screen, so a
// crash between the two never leaves one that outlives its books. A missing file is the usual case;
// a failure to remove is ignored, as the stamp still keeps the document from being served.
void dropFirstScreen(const std::filesystem::path& dataDir);

// /api/first-screen. POST keeps the body (one JSON object) for books.json as it is now, provided
// X-TW-Books names the current Host::booksSeq and there are books: 409 "the books changed since"
// otherwise, 400 "not a first screen" for another body, 500 with the reason when it cannot be
// written. Any other method answers the kept document, or 404 "no first screen" when there is
// none for books.json as it is now; it does not wait for saveLock (see there).
void firstScreenEndpoint(Host& host, const Request& req, Response& res);

}  // namespace tw
