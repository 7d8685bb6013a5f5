// Start-up of the host: configuration, data folder, log, port (or hand-over to a running host),
// settings, watchdog, window, then the HTTP service until the process ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "../platform/platform.hpp"
#include "api.hpp"
#include "books_kept.hpp"
#include "host.hpp"
#include "http_service.hpp"
#include "session_key.hpp"
#include "storage.hpp"
#include "version.hpp"
#include "watchdog.hpp"

namespace fs = std::filesystem;
using namespace tw;

namespace {

constexpr int kPortsScanned = 10;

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
  // Nobody but the user may look into the books, their copies, the log or the session key.
  platform::keepPrivate(host.dataDir);
  host.log.open(host.logFile());

  std::unique_ptr<Listener> listener;
  std::string listenError;
  for (int p = host.config.port; p < host.config.port + kPortsScanned && !listener; ++p) {
    listener = listenLoopback(p, listenError);
    if (listener) {
      host.listenPort = p;
    } else if (existingInstance(p)) {
      // Another host of this system serves the books: show its window, with the key it keeps in
      // this data folder, and leave.
      platform::openWindow(windowAddress(p, readKeyFile(host.dataDir)), host.dataDir);
      return 0;
    }
  }
  if (!listener)
    platform::fatal(std::string(kProduct) + " could not start because the ports it uses are busy.\n\n" + listenError);

  host.sessionKey = newSessionKey();
  if (host.sessionKey.empty())
    platform::fatal(std::string(kProduct) + " could not start: the system gave it no random numbers for its session key.");

  loadState(host.dataDir, host.settings);
  host.os = platform::osVersion();
  host.log.write(std::string(kProduct) + " " + kVersion + " started on port " + std::to_string(host.listenPort) +
                 " (" + host.os + ")");

  std::thread([] {
    runWatchdog(host, [] { std::_Exit(0); });
  }).detach();

  readBooksAhead(host);
  // Kept for a second start, which opens its window on this host. The entry names the file only.
  if (Status st = writeKeyFile(host.dataDir, host.sessionKey); !st)
    host.log.write("could not keep the session key: " + st.error);

  // The address with the key goes to the window or the console, never to the log.
  std::string address = windowAddress(host.listenPort, host.sessionKey);
  if (platform::environmentPath("TW_NO_WINDOW").empty()) {
    platform::openWindow(address, host.dataDir);
  } else {
    std::printf("%s is running at %s\n", kProduct, address.c_str());
    std::fflush(stdout);
  }

  Status st = listener->serve([](const Request& head) { return bodyRule(host, head); },
                              [](const Request& req) { return route(host, req); });
  platform::fatal(std::string(kProduct) + " stopped unexpectedly:\n" + st.error);
}
