// One HTTP request and its reply as the handlers see them, apart from any socket or library.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// The header with Host::booksSeq: on the replies that hand out or replace the books, and on the
// request that hands in a first screen made from them.
inline constexpr const char* kBooksHeader = "X-TW-Books";

// The header of a save that carries events: how many bytes at the start of its body they take
// (history_line.hpp); and the header with the size of history.jsonl on the replies that hand it out.
inline constexpr const char* kHistoryHeader = "X-TW-History";
inline constexpr const char* kHistorySizeHeader = "X-TW-History-Size";

// The challenge a new start sends to the server on a taken port, and the proof a running host
// answers it with (handover.hpp).
inline constexpr const char* kChallengeHeader = "X-TW-Challenge";
inline constexpr const char* kProofHeader = "X-TW-Proof";

struct Request {
  std::string method;              // exactly as sent ("POST", "GET", ...)
  std::string path;                // the target without its query
  std::optional<std::string> host; // the Host header, if any
  std::optional<std::string> xtw;  // the X-TW header, if any
  std::string body;
  bool bodyCut = false;            // the body was longer than the service reads for this request
  std::optional<std::string> key;  // the X-TW-Key header (the session key), if any
  std::optional<std::string> books = std::nullopt;  // the X-TW-Books header, if any; a brace list may leave it out
  std::optional<std::string> challenge = std::nullopt;  // the X-TW-Challenge header, if any
  std::optional<std::string> history = std::nullopt;    // the X-TW-History header, if any
  std::string query = {};                               // the target after its "?", if any
};

// What the service may read of a request's body, decided from its header alone.
struct BodyRule {
  bool answerNow = false;  // answered from the header alone; its body is never read
  size_t limit = 0;        // otherwise the most bytes of body read; a longer one is answered as cut
  bool keyed = false;      // carries the credential that earns a reserved connection (ServiceLimits)
};

struct Response {
  int status = 200;
  std::string contentType;         // none for 204
  std::vector<std::pair<std::string, std::string>> headers;
  // The body is the first of these that is set: bytes of its own; bytes shared with the host
  // (the books it keeps, sent without a copy while a save may replace them); bytes built into
  // the executable.
  std::string body;
  std::shared_ptr<const std::string> sharedBody;
  std::string_view staticBody;

  std::string_view bytes() const {
    if (!body.empty()) return body;
    return sharedBody ? std::string_view(*sharedBody) : staticBody;
  }

  void set(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  const std::string* header(std::string_view name) const {
    for (auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
};

}  // namespace tw
