#include "api.hpp"

#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>

#include "../platform/platform.hpp"
#include "backup_api.hpp"
#include "books_kept.hpp"
#include "books_files.hpp"
#include "decimal.hpp"
#include "embedded.hpp"
#include "first_screen.hpp"
#include "folder_backup.hpp"
#include "handover.hpp"
#include "history.hpp"
#include "session_key.hpp"
#include "storage.hpp"
#include "timefmt.hpp"
#include "version.hpp"

namespace tw {
namespace fs = std::filesystem;
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr size_t kLogMessageLimit = 500;
// The body of a request that carries no record: room for the "{}" the page sends with some of them.
constexpr size_t kNoRecord = 1024;

// The refusal of a request without the session key: the page shows it as it stands.
const std::string kNoKey = std::string("Open ") + kProduct + " from its shortcut.";

Json okReply() { return Json{{"ok", true}}; }

void ping(Host& host, Response& res) {
  {
    std::lock_guard lock(host.stateLock);
    host.lastPingAt = clock().now();
    host.byeAt.reset();
  }
  reply(res, 200, Json{{"ok", true}, {"version", kVersion}});
}

// The page's beacon cannot set headers, so it carries the session key as its body.
Response bye(Host& host, const Request& req) {
  Response res;
  if (hostOK(host.listenPort, req.host) && req.method == "POST") {
    if (!sameKey(req.body, host.sessionKey)) {
      fail(res, 403, kNoKey);
      return res;
    }
    std::lock_guard lock(host.stateLock);
    host.byeAt = clock().now();
  }
  res.status = 204;
  return res;
}

// Answers the stored books and the books sequence number they are. A books file that is no longer
// one JSON object, or that exists but cannot be read, is moved aside first, so the new document the
// page then starts can never be saved over it unnoticed; one that cannot be moved either gets a
// failure, which keeps the page from saving to the host at all.
void data(Host& host, Response& res) {
  std::shared_ptr<const std::string> books;
  {
    std::lock_guard save(host.saveLock);
    bool missing;
    books = currentBooks(host, missing);
    if (!books && !missing) {
      std::string name;
      if (Status st = setAsideBooks(host.booksPath, clock().now(), name); !st) {
        host.log.write("books file unreadable; could not set it aside: " + st.error);
        return fail(res, 500, "The books file is damaged and could not be set aside: " + st.error);
      }
      dropFirstScreen(host.dataDir);
      ++host.booksSeq;
      host.log.write("books file unreadable; kept as " + name);
      std::lock_guard lock(host.stateLock);
      host.unreadable = name;
    }
    res.set(kBooksHeader, std::to_string(host.booksSeq));
  }
  res.status = 200;
  res.contentType = kJsonType;
  if (books) res.sharedBody = std::move(books);
  else res.body = "null";
}

// A save: the books, after the events of the change they hold when X-TW-History says so. The
// events reach the disk before the books are put in place: a crash between the two leaves an event
// without its change, never a change without its event.
void save(Host& host, const Request& req, Response& res) {
  constexpr const char* kRefused = "empty or damaged save rejected";
  if (req.bodyCut) return fail(res, 400, kRefused);
  std::vector<Event> events;
  std::string_view body = req.body;
  if (req.history)
    if (Status st = splitSave(*req.history, req.body, events, body); !st) return fail(res, 400, st.error);
  if (body.size() < 2 || body[0] != '{') return fail(res, 400, kRefused);
  std::uint64_t booksSeq;
  {
    std::lock_guard save(host.saveLock);
    dropKeptBooks(host);
    // The full check of a large body takes about as long as writing it to disk: it runs beside
    // the write of the temporary file, and only a body that passes it is put in place.
    auto wellFormed = std::async(std::launch::async | std::launch::deferred,
                                 [body] { return acceptableBooks(body); });
    FileReplacement books(host.booksPath);
    Status st = books.stage(body);
    if (!wellFormed.get()) return fail(res, 400, kRefused);  // the temporary file goes with `books`
    localDailyBackup(host.dataDir, clock().now());
    if (st && !events.empty()) {
      if (Status appended = host.history.append(historyPath(host.dataDir), events, host.user, host.log); !appended) {
        host.log.write("save failed: could not write the history of changes: " + appended.error);
        return fail(res, 500, "could not write the history of changes: " + appended.error);
      }
    }
    if (st) {
      dropFirstScreen(host.dataDir);
      st = books.commit();
    }
    if (!st) {
      host.log.write("save failed: " + st.error);
      return fail(res, 500, "could not write the books file: " + st.error);
    }
    booksSeq = ++host.booksSeq;
    std::lock_guard lock(host.stateLock);
    host.settings.lastSaveAt = clock().now();
    (void)saveSettings(host.dataDir, host.settings);
  }
  folderBackupInBackground(host);
  reply(res, 200, okReply());
  res.set(kBooksHeader, std::to_string(booksSeq));
}

// The value of the parameter name in a query ("a=1&from=20"), as it stands; nullopt when absent.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return std::nullopt;
}

// The history of changes from the byte offset the query's "from" names on (all of it without one),
// with the file's size, read under saveLock so that it never holds half an append. The page
// fetches what was appended since it last looked. No history yet is an empty one.
void history(Host& host, const Request& req, Response& res) {
  std::uint64_t from = 0;
  if (auto text = queryValue(req.query, "from")) {
    auto offset = decimalNumber(*text);
    if (!offset) return fail(res, 400, "from is not a byte offset");
    from = *offset;
  }
  std::string bytes;
  std::uint64_t size = 0;
  Status st;
  {
    std::lock_guard save(host.saveLock);
    st = readFileFrom(historyPath(host.dataDir), from, bytes, size);
  }
  if (!st && !st.missing) return fail(res, 500, "could not read the history of changes: " + st.error);
  res.status = 200;
  res.contentType = "application/x-ndjson; charset=utf-8";
  res.body = std::move(bytes);
  res.set(kHistorySizeHeader, std::to_string(size));
}

void logEntry(Host& host, const Request& req, Response& res) {
  std::string message;
  if (auto j = decode(req.body))
    if (auto m = textMember(*j, "message")) message = oneLogLine(*m, kLogMessageLimit);
  if (!message.empty()) host.log.write("app error: " + message);
  reply(res, 200, okReply());
}

void open(Host& host, const Request& req, Response& res) {
  std::string what;
  if (auto j = decode(req.body))
    if (auto w = textMember(*j, "what")) what = *w;
  fs::path folder;
  if (what == "data") {
    folder = host.dataDir;
  } else if (what == "backup") {
    std::lock_guard lock(host.stateLock);
    if (!host.settings.backupFolder.empty())
      folder = backupSubfolder(host.settings.backupFolder, host.config.productName);
  }
  if (folder.empty()) return fail(res, 400, "nothing to open");
  std::error_code ec;
  fs::create_directories(folder, ec);
  platform::openFolder(folder);
  reply(res, 200, okReply());
}

// The page's files. Unknown paths, /api/ ones included, end here as 404.
Response staticFile(const Host& host, const Request& req) {
  Response res;
  if (!hostOK(host.listenPort, req.host)) {
    res.status = 403;
    res.contentType = "text/plain; charset=utf-8";
    res.body = "forbidden\n";
    return res;
  }
  res.set("X-TW-Server", kVersion);
  std::string_view path = req.path == "/" ? "/index.html" : std::string_view(req.path);
  if (path == "/index.html") {
    res.set("Cache-Control", "no-store");
    // No other site may show the page in a frame and steer clicks on it; the policy the page's
    // build wrote beside it limits its scripts to its own and its requests to this host.
    res.set("X-Frame-Options", "DENY");
    if (const EmbeddedFile* policy = findEmbedded("/index.html.csp"))
      res.set("Content-Security-Policy", std::string(policy->bytes));
  }
  const EmbeddedFile* file = findEmbedded(path);
  if (!file) {
    res.status = 404;
    res.contentType = "text/plain; charset=utf-8";
    res.body = "404 page not found\n";
    return res;
  }
  res.contentType = file->contentType;
  res.staticBody = file->bytes;
  return res;
}

using Endpoint = void (*)(Host&, const Request&, Response&);

struct Guarded {
  std::string_view path;
  Endpoint endpoint;
  size_t bodyLimit;
  bool postOnly = false;  // other methods get 405 without their body being read
};

const Guarded kGuarded[] = {
    {"/api/ping", [](Host& h, const Request&, Response& r) { ping(h, r); }, kNoRecord},
    {"/api/data", [](Host& h, const Request&, Response& r) { data(h, r); }, kNoRecord},
    {"/api/save", save, kSaveLimit, true},
    {"/api/history", history, kNoRecord},
    {"/api/state", [](Host& h, const Request&, Response& r) { reply(r, 200, stateView(h)); }, kNoRecord},
    {"/api/log", logEntry, kDecodeLimit},
    {"/api/open", open, kDecodeLimit},
    {"/api/backup/folder", backupFolderEndpoint, kDecodeLimit},
    {"/api/backup/pick", [](Host&, const Request&, Response& r) { backupPickEndpoint(r); }, kNoRecord},
    {"/api/backup/now", [](Host& h, const Request&, Response& r) { backupNowEndpoint(h, r); }, kNoRecord},
    {"/api/backup/before", backupBeforeEndpoint, kDecodeLimit},
    {"/api/first-screen", firstScreenEndpoint, kFirstScreenLimit},
};

const Guarded* guarded(std::string_view path) {
  for (auto& g : kGuarded)
    if (g.path == path) return &g;
  return nullptr;
}

bool guardPasses(int listenPort, const Request& req) { return hostOK(listenPort, req.host) && req.xtw == "1"; }

bool keyPasses(const Host& host, const Request& req) { return req.key && sameKey(*req.key, host.sessionKey); }

// Answers a new start's challenge with the proof that this host holds the session key and listens
// on this port. The asker needs no key; it learns the proof and nothing else, and keeps nothing
// of the host alive.
Response prove(const Host& host, const Request& req) {
  Response res;
  res.set("X-TW-Server", kVersion);
  res.set("Cache-Control", "no-store");
  if (!guardPasses(host.listenPort, req))
    fail(res, 403, "forbidden");
  else if (req.method != "GET")
    fail(res, 405, "GET only");
  else if (!req.challenge || !isChallenge(*req.challenge) || host.sessionKey.empty())
    fail(res, 400, "no challenge");
  else {
    reply(res, 200, okReply());
    // Its own port, never one the request names: an answer relayed from another port fails there.
    res.set(kProofHeader, handoverProof(host.sessionKey, host.listenPort, *req.challenge));
  }
  return res;
}

}  // namespace

void reply(Response& res, int status, const Json& value) {
  res.status = status;
  res.contentType = kJsonType;
  // Texts from outside (log lines, folder names) need not be valid UTF-8; they are shown with
  // replacement characters rather than failing the reply.
  res.body = value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void fail(Response& res, int status, const std::string& message) {
  reply(res, status, Json{{"ok", false}, {"error", message}});
}

bool hostOK(int listenPort, const std::optional<std::string>& hostHeader) {
  if (!hostHeader) return false;
  std::string port = ":" + std::to_string(listenPort);
  return *hostHeader == "127.0.0.1" + port || *hostHeader == "localhost" + port;
}

std::optional<Json> decode(std::string_view body) {
  // Streaming parse reads the first value and leaves whatever follows it, as a decoder should.
  std::istringstream in(std::string(body.substr(0, kDecodeLimit)));
  Json j;
  try {
    in >> j;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return j;
}

Json stateView(Host& host) {
  std::error_code ec;
  std::lock_guard lock(host.stateLock);
  auto size = fs::file_size(host.booksPath, ec);
  auto tail = logTail(host.logFile(), 15);
  const Settings& s = host.settings;
  return Json{
      {"ok", true},
      {"version", kVersion},
      {"product", host.config.productName},
      {"os", host.os},
      {"user", host.user},
      {"support_email", host.config.supportEmail},
      {"support_url", host.config.supportUrl},
      {"data_dir", pathText(host.dataDir)},
      {"data_size", ec ? 0 : size},
      {"last_save_at", rfc3339(s.lastSaveAt)},
      {"backup",
       {{"folder", s.backupFolder},
        {"last_at", rfc3339(s.lastBackupAt)},
        {"error", s.lastBackupErr},
        {"others_can_write", othersCanWrite(s.backupFolder, host.config.productName)}}},
      {"onedrive", oneDriveFolder()},
      {"log_tail", tail ? Json(*tail) : Json(nullptr)},
      {"can_pick", platform::canPickFolder()},
      {"unreadable", host.unreadable},
  };
}

BodyRule bodyRule(const Host& host, const Request& head) {
  if (head.path == kProvePath) return {true, 0};  // everything it needs is in the header
  const Guarded* g = guarded(head.path);
  bool keyed = g && guardPasses(host.listenPort, head) && keyPasses(host, head);
  bool refused = g ? !keyed || (g->postOnly && head.method != "POST") : !hostOK(host.listenPort, head.host);
  if (refused) return {true, 0};
  return {false, g ? g->bodyLimit : kNoRecord, keyed};
}

Response route(Host& host, const Request& req) {
  if (req.path == "/api/bye") return bye(host, req);
  if (req.path == kProvePath) return prove(host, req);
  const Guarded* g = guarded(req.path);
  if (!g) return staticFile(host, req);
  Response res;
  // Set before any check: a refusal from this host still tells a probe who answered.
  res.set("X-TW-Server", kVersion);
  res.set("Cache-Control", "no-store");
  if (!guardPasses(host.listenPort, req))
    fail(res, 403, "forbidden");
  else if (!keyPasses(host, req))
    fail(res, 403, kNoKey);
  else if (g->postOnly && req.method != "POST")
    fail(res, 405, "POST only");
  else
    g->endpoint(host, req, res);
  return res;
}

}  // namespace tw
