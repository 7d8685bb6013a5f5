// Start-up of the host: configuration, data folder, log, port (or hand-over to a running host),
// settings, watchdog, window, then the HTTP service until the process ends.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "../platform/platform.hpp"
#include "api.hpp"
#include "books_kept.hpp"
#include "handover.hpp"
#include "history.hpp"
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
// A temporary file older than this is no save in progress (a large book writes in seconds).
constexpr std::chrono::minutes kLeftTemporaryAge{10};

// Opens the window on port with key. When the key cannot reach the window unseen by other
// accounts, the window opens without it, and the log and the owner are told why.
void openKeyedWindow(Host& host, int port, const std::string& key) {
  std::string failure = platform::openWindow(windowAddress(port, key), host.dataDir);
  if (failure.empty()) return;
  std::string folder = pathText(host.dataDir);
  host.log.write("could not write the window file in " + folder + ": " + failure +
                 "; the window opened without its key");
  platform::tellOwner(std::string(kProduct) + " could not write its window file in\n" + folder + "\n\n" + failure +
                      "\n\nso the window cannot receive its key and shows only \"Open " + kProduct +
                      " from its shortcut.\"");
}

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
  std::optional<std::string> keptKey;  // read when a port is first found taken
  for (int p = host.config.port; p < host.config.port + kPortsScanned; ++p) {
    listener = listenLoopback(p, listenError);
    if (listener) {
      host.listenPort = p;
      break;
    }
    // Another host of this system may serve the books there. Only one that proves it holds the
    // key kept in this data folder gets the window (and so the key); anything else on the port
    // is passed over like any busy port.
    if (!keptKey) keptKey = readKeyFile(host.dataDir);
    if (!keptKey->empty() && provesKey(p, *keptKey)) {
      openKeyedWindow(host, p, *keptKey);
      return 0;
    }
  }
  if (!listener)
    platform::fatal(std::string(kProduct) + " could not start because the ports it uses are busy.\n\n" + listenError);

  host.sessionKey = newSessionKey();
  if (host.sessionKey.empty())
    platform::fatal(std::string(kProduct) + " could not start: the system gave it no random numbers for its session key.");

  // This host alone writes in the data folder now; what a crash left half-written goes.
  for (const fs::path& dir : {host.dataDir, host.dataDir / "backups"}) removeLeftTemporaries(dir, kLeftTemporaryAge);

  loadState(host.dataDir, host.settings);
  host.os = platform::osVersion();
  host.user = platform::userName();
  host.log.write(std::string(kProduct) + " " + kVersion + " started on port " + std::to_string(host.listenPort) +
                 " (" + host.os + ")");
  {
    // The books open whatever the history holds; a save that brings events tries it again.
    std::lock_guard save(host.saveLock);
    if (Status st = host.history.learn(historyPath(host.dataDir), host.log); !st)
      host.log.write("could not read the history of changes: " + st.error);
  }

  std::thread([] {
    runWatchdog(host, [] { std::_Exit(0); });
  }).detach();

  readBooksAhead(host);
  // Kept for a second start, which opens its window on this host. The entry names the file only.
  if (Status st = writeKeyFile(host.dataDir, host.sessionKey); !st)
    host.log.write("could not keep the session key: " + st.error);

  // The address with the key goes to the window or the console, never to the log.
  if (platform::environmentPath("TW_NO_WINDOW").empty()) {
    openKeyedWindow(host, host.listenPort, host.sessionKey);
  } else {
    std::printf("%s is running at %s\n", kProduct, windowAddress(host.listenPort, host.sessionKey).c_str());
    std::fflush(stdout);
  }

  Status st = listener->serve([](const Request& head) { return bodyRule(host, head); },
                              [](const Request& req) { return route(host, req); });
  platform::fatal(std::string(kProduct) + " stopped unexpectedly:\n" + st.error);
}
