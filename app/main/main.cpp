// Start-up of the host: configuration, data folder, log, port (or hand-over to a running host),
// settings, watchdog, window, then the HTTP service until the process ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "../platform/platform.hpp"
#include "api.hpp"
#include "books_ahead.hpp"
#include "host.hpp"
#include "http_service.hpp"
#include "storage.hpp"
#include "version.hpp"
#include "watchdog.hpp"

namespace fs = std::filesystem;
using namespace tw;

namespace {

constexpr int kPortsScanned = 10;

std::string addressOf(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

}  // namespace

int main() {
  static Host host;  // its lastPingAt is the start time; static: the watchdog and sessions outlive main's frame
  host.config = loadConfig(platform::executableDir() / "config.json");

  fs::path base = platform::environmentPath("TW_DATA_DIR");
  if (base.empty()) base = platform::documentsDir();
  host.dataDir = base / pathFromText(host.config.productName);
  host.booksPath = host.dataDir / "books.json";

  std::error_code ec;
  fs::create_directories(host.dataDir / "logs", ec);
  if (ec || !fs::is_directory(host.dataDir / "logs", ec))
    platform::fatal(std::string(kProduct) + " could not create its data folder:\n" + pathText(host.dataDir) +
                    "\n\n" + (ec ? ec.message() : "not a folder"));
  host.log.open(host.logFile());

  std::unique_ptr<Listener> listener;
  std::string listenError;
  for (int p = host.config.port; p < host.config.port + kPortsScanned && !listener; ++p) {
    listener = listenLoopback(p, listenError);
    if (listener) {
      host.listenPort = p;
    } else if (existingInstance(p)) {
      // Another host of this system serves the books: show its window and leave.
      platform::openWindow(addressOf(p));
      return 0;
    }
  }
  if (!listener)
    platform::fatal(std::string(kProduct) + " could not start because the ports it uses are busy.\n\n" + listenError);

  loadState(host.dataDir, host.settings);
  host.os = platform::osVersion();
  host.log.write(std::string(kProduct) + " " + kVersion + " started on port " + std::to_string(host.listenPort) +
                 " (" + host.os + ")");

  std::thread([] {
    runWatchdog(host, [] { std::_Exit(0); });
  }).detach();

  readBooksAhead(host);
  std::string address = addressOf(host.listenPort);
  if (platform::environmentPath("TW_NO_WINDOW").empty()) {
    platform::openWindow(address);
  } else {
    std::printf("%s is running at %s\n", kProduct, address.c_str());
    std::fflush(stdout);
  }

  Status st = listener->serve([](const Request& head) { return bodyRule(host.listenPort, head); },
                              [](const Request& req) { return route(host, req); });
  platform::fatal(std::string(kProduct) + " stopped unexpectedly:\n" + st.error);
}
