// libFuzzer target: raw bytes of one connection through the host's own HTTP parser, body rules,
// router, guard and endpoints, over a data folder of its own, to the reply bytes (serveBytes: the
// served connection minus the socket and its deadlines). It must never crash, leak or hang.
//
// One endpoint is answered by a stand-in: choosing a backup folder writes into whatever folder a
// request names, and a fuzzer that learns the session key (the seeds carry it) would scatter
// folders over the machine. Everything else runs as served; no desktop is set, so nothing
// outside the process is started.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "api.hpp"
#include "http_service.hpp"

namespace {

namespace fs = std::filesystem;

tw::Host& fuzzHost() {
  static tw::Host* host = [] {
    auto* h = new tw::Host;
    std::string base = (fs::temp_directory_path() / "tw-fuzz-XXXXXX").string();
    if (!mkdtemp(base.data())) std::abort();
    h->dataDir = fs::path(base) / "Tillwright";
    h->booksPath = h->dataDir / "books.json";
    h->listenPort = 47822;
    h->sessionKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";  // as in the seeds
    fs::create_directories(h->dataDir / "logs");
    h->log.open(h->logFile());
    return h;
  }();
  return *host;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  fuzzHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::Host& host = fuzzHost();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte chooses how the bytes arrive (1 to 256 at a time), so the parser also meets a
  // header or a chunk split anywhere.
  size_t piece = size ? static_cast<uint8_t>(input[0]) + 1 : 1;
  tw::serveBytes(
      input, [&](const tw::Request& head) { return tw::bodyRule(host, head); },
      [&](const tw::Request& req) {
        if (req.path == "/api/backup/folder") {
          tw::Response res;
          tw::fail(res, 400, "not while fuzzing");
          return res;
        }
        return tw::route(host, req);
      },
      piece);
  return 0;
}
