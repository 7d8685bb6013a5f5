// End-to-end tests of the real executable: each test starts a private copy (with its own
// config.json beside it) on a temporary TW_DATA_DIR with TW_NO_WINDOW=1 and talks HTTP to it; the
// window tests give it a desktop whose browser and dialog are stand-ins that record what they got.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "handover.hpp"
#include "history_line.hpp"
#include "http_client.hpp"
#include "http_types.hpp"
#include "json_fields.hpp"
#include "temp_dir.hpp"
#include "timefmt.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::request;
using test::HttpReply;

// A port range nobody else on the machine is likely to use at the same moment.
int freshPort() {
  static std::mt19937 rng(std::random_device{}());
  return std::uniform_int_distribution<int>(20000, 40000)(rng);
}

// One copy of the host: its executable and config.json in one folder, its data in another.
class HostProcess {
 public:
  // dataBase: the TW_DATA_DIR to use; a folder of its own when empty.
  explicit HostProcess(int configPort, fs::path dataBase = {}) : port(configPort) {
    fs::copy_file(TW_HOST_BINARY, dir.path / "tillwright");
    writeText(dir.path / "config.json", "{\"port\": " + std::to_string(configPort) + "}");
    base = dataBase.empty() ? dir.path / "data" : dataBase;
    dataDir = base / "Tillwright";
  }
  ~HostProcess() { stop(); }

  // Starts the copy; returns the first line it printed (empty when it printed none within 15 s),
  // from which it takes the port and the session key.
  std::string start() {
    int out = launch({});
    if (out < 0) return "";
    std::string line;
    pollfd p{out, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
      char c[256];
      ssize_t n = read(out, c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<size_t>(n));
    }
    close(out);
    std::smatch m;
    if (std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+)/(#k=([0-9a-f]+))?)"))) {
      port = std::stoi(m[1]);
      key = m[3];
    }
    return line;
  }

  // Starts the copy with a desktop to open its window on: its programs are looked for in desktopBin
  // first. Returns at once.
  void startWithWindow(const fs::path& desktopBin) { close(launch(desktopBin)); }

  // Waits up to `limit` for the process to end; its exit status, or -1 if it still runs.
  int waitExit(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }

  // Requests as the page sends them: with the session key, unless the headers name their own.
  HttpReply get(const std::string& path, const test::Headers& h = {}) { return request(port, "GET", path, "", keyed(h)); }
  HttpReply post(const std::string& path, const std::string& body, const test::Headers& h = {}) {
    return request(port, "POST", path, body, keyed(h));
  }
  test::Headers keyed(test::Headers h) const {
    if (std::none_of(h.begin(), h.end(), [](auto& kv) { return kv.first == "X-TW-Key"; })) h.emplace_back("X-TW-Key", key);
    return h;
  }
  Json state() { return Json::parse(get("/api/state").body); }

  TempDir dir;
  fs::path base, dataDir;

 private:
  // Forks and runs the copy, without a desktop unless desktopBin is given; the read end of its
  // standard output, or -1.
  int launch(const fs::path& desktopBin) {
    int out[2];
    if (pipe(out) != 0) return -1;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("TW_DATA_DIR", base.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      if (desktopBin.empty()) {
        setenv("TW_NO_WINDOW", "1", 1);
        unsetenv("DISPLAY");
      } else {
        unsetenv("TW_NO_WINDOW");
        setenv("DISPLAY", ":99", 1);
        setenv("PATH", (desktopBin.string() + ":" + getenv("PATH")).c_str(), 1);
      }
      std::string exe = (dir.path / "tillwright").string();
      execl(exe.c_str(), exe.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    return out[0];
  }

 public:
  int port;
  std::string key;  // the session key it printed
  pid_t pid = -1;
};

// The line a host prints in place of opening a window: its address, the session key in the fragment.
std::string runningLine(int port, const std::string& key) {
  return "Tillwright is running at http://127.0.0.1:" + std::to_string(port) + "/#k=" + key + "\n";
}

class HostE2E : public testing::Test {
 protected:
  void SetUp() override {
    std::string line = host.start();
    ASSERT_EQ(host.key.size(), 64u) << line;
    ASSERT_EQ(line, runningLine(host.port, host.key));
  }
  HostProcess host{freshPort()};
};

TEST_F(HostE2E, GuardAndItsHeaders) {
  std::string port = std::to_string(host.port);
  struct {
    test::Headers headers;
    int status;
  } cases[] = {
      {{}, 200},
      {{{"Host", "localhost:" + port}}, 200},
      {{{"Host", "127.0.0.1"}}, 403},
      {{{"Host", "[::1]:" + port}}, 403},
      {{{"Host", "LOCALHOST:" + port}}, 403},
      {{{"Host", "127.0.0.1:" + std::to_string(host.port + 1)}}, 403},
      {{{"X-TW", ""}}, 403},
      {{{"X-TW", "true"}}, 403},
  };
  for (auto& c : cases) {
    HttpReply r = host.get("/api/ping", c.headers);
    EXPECT_EQ(r.status, c.status) << (c.headers.empty() ? "" : c.headers[0].second);
    EXPECT_EQ(r.header("x-tw-server"), "1.2.0");
    EXPECT_EQ(r.header("cache-control"), "no-store");
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  }
  EXPECT_EQ(host.get("/api/ping").body, "{\"ok\":true,\"version\":\"1.2.0\"}\n");
  EXPECT_EQ(host.get("/api/ping", {{"X-TW", ""}}).body, "{\"ok\":false,\"error\":\"forbidden\"}\n");

  HttpReply page = host.get("/", {{"Host", "evil.example"}});
  EXPECT_EQ(page.status, 403);
  EXPECT_EQ(page.body, "forbidden\n");
}

TEST_F(HostE2E, ByeAnswers204WithoutHeaders) {
  for (const char* method : {"GET", "POST"}) {
    // The beacon sets no header of its own; its body is the key.
    HttpReply r = request(host.port, method, "/api/bye", host.key, {{"X-TW", ""}});
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.body, "");
    EXPECT_FALSE(r.has("x-tw-server"));
    EXPECT_FALSE(r.has("cache-control"));
    EXPECT_FALSE(r.has("content-length"));
  }
}

TEST_F(HostE2E, PageAndFilesWithTheirCaching) {
  for (const char* path : {"/", "/index.html"}) {
    HttpReply r = host.get(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.header("cache-control"), "no-store");
    EXPECT_EQ(r.header("x-tw-server"), "1.2.0");
    // Never in a frame, and only the scripts the page's build wrote the policy for.
    EXPECT_EQ(r.header("x-frame-options"), "DENY");
    EXPECT_EQ(r.header("content-security-policy"), readText(fs::path(TW_WEB_DIR) / "index.html.csp"));
    EXPECT_NE(r.header("content-security-policy").find("frame-ancestors 'none'"), std::string::npos);
  }
  struct {
    const char* path;
    const char* type;
  } files[] = {{"/logo.svg", "image/svg+xml"},
               {"/favicon.svg", "image/svg+xml"},
               {"/fonts/inter-latin-400-normal.woff2", "font/woff2"},
               {"/fonts/Inter-OFL.txt", "text/plain; charset=utf-8"}};
  for (auto& f : files) {
    HttpReply r = host.get(f.path);
    if (r.status == 404) continue;  // a build of the page without this asset
    EXPECT_EQ(r.status, 200) << f.path;
    EXPECT_EQ(r.header("content-type"), f.type) << f.path;
    EXPECT_FALSE(r.has("cache-control")) << f.path;
    EXPECT_EQ(r.body.size(), fs::file_size(fs::path(TW_WEB_DIR) / (f.path + 1))) << f.path;
  }
  HttpReply head = request(host.port, "HEAD", "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
}

TEST_F(HostE2E, UnknownPathsAnswer404) {
  for (const char* path : {"/api/foo", "/api/backup", "/missing.js"}) {
    HttpReply r = host.post(path, "{}");
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.header("x-tw-server"), "1.2.0") << path;
  }
}

TEST_F(HostE2E, LogEntriesAreTrimmedToOneLineAndShownInTheState) {
  host.post("/api/log", R"({"message":")" + std::string(600, 'x') + "\"}");
  host.post("/api/log", R"({"message":"first\nsecond"})");
  Json tail = host.state()["log_tail"];
  ASSERT_GE(tail.size(), 3u);
  std::string last = tail[tail.size() - 1], before = tail[tail.size() - 2];
  EXPECT_TRUE(last.ends_with(" app error: first second")) << last;
  EXPECT_TRUE(before.ends_with(" app error: " + std::string(500, 'x')));
  EXPECT_NE(tail[0].get<std::string>().find("Tillwright 1.2.0 started on port " + std::to_string(host.port)),
            std::string::npos);
}

TEST_F(HostE2E, OpenFolders) {
  EXPECT_EQ(host.post("/api/open", R"({"what":"data"})").status, 200);
  HttpReply r = host.post("/api/open", R"({"what":"backup"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"nothing to open\"}\n");
}

// A typed folder, its first backup, "Back up now", turning off, and a folder that goes away while
// the owner keeps working; then the copy kept before a restore.
TEST_F(HostE2E, FolderBackupsAndTheCopyBeforeARestore) {
  fs::path usb = host.dir.path / "usb";
  fs::create_directory(usb);
  fs::path file = usb / "Tillwright Backups" / ("Tillwright-" + localDate(std::chrono::system_clock::now()) + ".json");
  ASSERT_EQ(host.post("/api/save", R"({"v":1})").status, 200);

  HttpReply chosen = host.post("/api/backup/folder", Json{{"path", usb.string() + "/"}}.dump());
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  EXPECT_EQ(Json::parse(chosen.body)["backup"]["folder"], usb.string());
  EXPECT_EQ(readText(file), R"({"v":1})");

  for (const char* doc : {R"({"v":2})", R"({"v":3})"}) {
    ASSERT_EQ(host.post("/api/save", doc).status, 200);
    ASSERT_EQ(host.post("/api/backup/now", "{}").status, 200);
    EXPECT_EQ(readText(file), doc);
  }

  fs::remove_all(usb);
  writeText(usb, "the stick is gone and a file took its name");
  ASSERT_EQ(host.post("/api/save", R"({"v":4})").status, 200);
  HttpReply failed = host.post("/api/backup/now", "{}");
  EXPECT_EQ(failed.status, 400);
  EXPECT_TRUE(Json::parse(failed.body)["error"].get<std::string>().starts_with("Backup failed: ")) << failed.body;
  Json state = host.state();
  EXPECT_NE(state["backup"]["error"], "");
  ASSERT_EQ(host.post("/api/save", R"({"v":5})").status, 200);  // saving goes on
  EXPECT_EQ(host.get("/api/data").body, R"({"v":5})");

  HttpReply off = host.post("/api/backup/folder", R"({"path":""})");
  ASSERT_EQ(off.status, 200);
  EXPECT_EQ(Json::parse(off.body)["backup"]["last_at"], state["backup"]["last_at"]);

  HttpReply kept = host.post("/api/backup/before", R"({"what":"restore"})");
  ASSERT_EQ(kept.status, 200);
  std::string name = Json::parse(kept.body)["file"];
  EXPECT_EQ(readText(host.dataDir / "backups" / name), R"({"v":5})");
}

// A backup folder other accounts can write to (mode 0777, no sticky bit), with links put where
// Tillwright's files go, pointing at a private file: the executable writes through none of them,
// and the state warns of the folder.
TEST_F(HostE2E, ABackupFolderOthersCanWriteIsWarnedOfAndNoLinkInItIsFollowed) {
  fs::path shared = host.dir.path / "shared", sub = shared / "Tillwright Backups", secret = host.dir.path / "secret";
  fs::create_directories(sub);
  fs::permissions(shared, fs::perms::all);
  fs::permissions(sub, fs::perms::all);
  writeText(secret, "the owner's private file");
  std::string day = "Tillwright-" + localDate(std::chrono::system_clock::now()) + ".json";
  for (const fs::path& link : {shared / ".tw-write-test", sub / (day + ".tmp"), sub / day}) fs::create_symlink(secret, link);

  ASSERT_EQ(host.post("/api/save", R"({"v":1})").status, 200);
  HttpReply chosen = host.post("/api/backup/folder", Json{{"path", shared.string()}}.dump());
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  EXPECT_EQ(Json::parse(chosen.body)["backup"]["others_can_write"], true);
  ASSERT_EQ(host.post("/api/save", R"({"v":2})").status, 200);
  ASSERT_EQ(host.post("/api/backup/now", "{}").status, 200);

  EXPECT_EQ(readText(secret), "the owner's private file");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sub / day)));
  EXPECT_EQ(readText(sub / day), R"({"v":2})");
}

TEST_F(HostE2E, SavesRefusedAndAccepted) {
  EXPECT_EQ(host.get("/api/data").body, "null");
  Json before = host.state();
  EXPECT_EQ(before["data_size"], 0);
  EXPECT_EQ(before["last_save_at"], "0001-01-01T00:00:00Z");

  HttpReply wrongMethod = host.get("/api/save");
  EXPECT_EQ(wrongMethod.status, 405);
  EXPECT_EQ(wrongMethod.body, "{\"ok\":false,\"error\":\"POST only\"}\n");
  EXPECT_EQ(wrongMethod.header("x-tw-server"), "1.2.0");
  for (const char* body : {"", "{", " {}", "[]", "{\"a\":", "{} x"}) {
    HttpReply r = host.post("/api/save", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"empty or damaged save rejected\"}\n");
  }
  EXPECT_FALSE(fs::exists(host.dataDir / "books.json"));
  EXPECT_FALSE(holdsTemporary(host.dataDir));

  // Claims more than the 200 MiB the host reads: refused without the rest ever arriving.
  HttpReply huge = test::sendRaw(host.port, "POST /api/save HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port) +
                                                "\r\nX-TW: 1\r\nX-TW-Key: " + host.key +
                                                "\r\nContent-Length: 209715201\r\n\r\n{}");
  EXPECT_EQ(huge.status, 400);
  EXPECT_EQ(huge.body, "{\"ok\":false,\"error\":\"empty or damaged save rejected\"}\n");
  EXPECT_EQ(huge.header("x-tw-server"), "1.2.0");

  EXPECT_EQ(host.post("/api/save", "{}").status, 200);
  EXPECT_EQ(readText(host.dataDir / "books.json"), "{}");
  std::string doc = R"({"company":{"name":"Test Shop"},"v":3,"note":"café ✓"})";
  auto savedAt = std::chrono::system_clock::now();
  EXPECT_EQ(host.post("/api/save", doc).body, "{\"ok\":true}\n");
  EXPECT_EQ(host.get("/api/data").body, doc);

  Json after = host.state();
  EXPECT_EQ(after["data_size"], doc.size());
  auto at = parseRfc3339(after["last_save_at"].get<std::string>());
  ASSERT_TRUE(at && *at);
  EXPECT_LT(std::chrono::abs(**at - savedAt), std::chrono::seconds(1));
}

TEST_F(HostE2E, DailyCopyHoldsThePreviousBooks) {
  writeText(host.dataDir / "books.json", R"({"v":"yesterday"})");
  ASSERT_EQ(host.post("/api/save", R"({"v":"today 1"})").status, 200);
  ASSERT_EQ(host.post("/api/save", R"({"v":"today 2"})").status, 200);
  fs::path copy = host.dataDir / "backups" / ("books-" + localDate(std::chrono::system_clock::now()) + ".json");
  EXPECT_EQ(readText(copy), R"({"v":"yesterday"})");
  EXPECT_EQ(readText(host.dataDir / "books.json"), R"({"v":"today 2"})");
}

TEST_F(HostE2E, UnreadableBooksAreKeptAsideAndReported) {
  writeText(host.dataDir / "books.json", "{\"company\":{\"na");  // cut short
  EXPECT_EQ(host.get("/api/data").body, "null");
  std::string kept = host.state()["unreadable"];
  ASSERT_TRUE(kept.starts_with("books-unreadable-")) << kept;
  EXPECT_EQ(readText(host.dataDir / kept), "{\"company\":{\"na");
  ASSERT_EQ(host.post("/api/save", "{}").status, 200);  // the page's new books go to books.json...
  EXPECT_EQ(readText(host.dataDir / kept), "{\"company\":{\"na");  // ...and the old file stays
}

TEST_F(HostE2E, ConcurrentSavesLeaveOneWholeDocument) {
  std::vector<std::string> docs;
  for (int i = 0; i < 8; ++i) docs.push_back(R"({"window":)" + std::to_string(i) + R"(,"pad":")" + std::string(200000 + i * 1000, 'a' + i) + "\"}");
  std::vector<std::thread> writers;
  std::atomic<int> accepted{0};
  for (auto& d : docs)
    writers.emplace_back([&, d] {
      for (int round = 0; round < 3; ++round)
        if (host.post("/api/save", d).status == 200) ++accepted;
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(accepted, 24);
  std::string stored = readText(host.dataDir / "books.json");
  EXPECT_NE(std::find(docs.begin(), docs.end(), stored), docs.end());
  EXPECT_FALSE(holdsTemporary(host.dataDir));
}

// The host's address space (VmSize): memory it reserved, whether or not it was touched yet.
size_t addressSpace(pid_t pid) {
  std::string status = readText("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmSize:");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7)) * 1024;
}

TEST_F(HostE2E, RefusedAndOversizedRequestsAreAnsweredWithoutTheirBodies) {
  std::string good = "Host: 127.0.0.1:" + std::to_string(host.port) + "\r\nX-TW-Key: " + host.key + "\r\n";
  std::string bad = "Host: evil.example:" + std::to_string(host.port) + "\r\n";
  std::string keyless = "Host: 127.0.0.1:" + std::to_string(host.port) + "\r\n";
  struct {
    std::string head;
    int status;
  } cases[] = {
      {"POST /api/save HTTP/1.1\r\n" + good + "Content-Type: text/plain\r\nContent-Length: 209715200\r\n", 403},
      {"POST /api/save HTTP/1.1\r\n" + bad + "X-TW: 1\r\nContent-Length: 209715200\r\n", 403},
      {"POST /api/save HTTP/1.1\r\n" + keyless + "X-TW: 1\r\nContent-Length: 209715200\r\n", 403},
      {"PUT /api/save HTTP/1.1\r\n" + good + "X-TW: 1\r\nContent-Length: 1000000\r\n", 405},
      {"POST /api/log HTTP/1.1\r\n" + good + "X-TW: 1\r\nContent-Length: 1048577\r\n", 200},
      {"POST /api/ping HTTP/1.1\r\n" + good + "X-TW: 1\r\nContent-Length: 1000000\r\n", 200},
      {"POST /index.html HTTP/1.1\r\n" + bad + "Content-Length: 209715200\r\n", 403},
  };
  // Only the header is sent: a host that waited for the body would never answer.
  for (auto& c : cases) EXPECT_EQ(test::sendRaw(host.port, c.head + "\r\n").status, c.status) << c.head;
}

TEST_F(HostE2E, DeclaredLengthsReserveNoMemory) {
  for (int i = 0; i < 8; ++i) ASSERT_EQ(host.post("/api/save", R"({"warm":)" + std::to_string(i) + "}").status, 200);
  size_t before = addressSpace(host.pid);
  std::string head = "POST /api/save HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port) +
                     "\r\nContent-Length: 209715200\r\n";
  std::vector<std::unique_ptr<test::Conn>> saves;
  for (int i = 0; i < 12; ++i) {
    // Twelve no-cors posts from a page, then twelve guarded saves that stop after their first byte.
    EXPECT_EQ(test::sendRaw(host.port, head + "Content-Type: text/plain\r\n\r\n").status, 403);
    saves.push_back(std::make_unique<test::Conn>(host.port));
    ASSERT_TRUE(saves.back()->send(head + "X-TW: 1\r\nX-TW-Key: " + host.key + "\r\nExpect: 100-continue\r\n\r\n"));
    ASSERT_TRUE(saves.back()->readUntil("100 Continue\r\n\r\n"));
    ASSERT_TRUE(saves.back()->send("{"));
  }
  EXPECT_EQ(host.get("/api/ping").status, 200);
  size_t after = addressSpace(host.pid);
  std::cout << "address space " << before / 1048576 << " MiB, with 24 declared saves " << after / 1048576 << " MiB\n";
  EXPECT_LT(after, before + (300u << 20));  // a reservation of each declared length would be 2.4 GB
  saves.clear();
  EXPECT_EQ(host.post("/api/save", R"({"after":1})").status, 200);
}

TEST_F(HostE2E, JsonConformanceSuiteThroughSave) {
  fs::path corpus = TW_JSON_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (auto& entry : fs::directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with("y_") && !name.starts_with("n_")) continue;  // i_: either answer is right
    std::string body = readText(entry.path());
    bool want = name.starts_with("y_") && body.size() >= 2 && body[0] == '{';
    HttpReply r = host.post("/api/save", body);
    EXPECT_EQ(r.status, want ? 200 : 400) << name;
    if (want) {
      EXPECT_EQ(readText(host.dataDir / "books.json"), body) << name;
    }
    ++files;
  }
  EXPECT_GT(files, 250);
  // Nesting far deeper than the suite's, inside an object so the first byte passes.
  EXPECT_EQ(host.post("/api/save", "{\"a\":" + std::string(500000, '[')).status, 400);
  EXPECT_EQ(host.post("/api/save", "{\"a\":" + std::string(300000, '[') + std::string(300000, ']') + "}").status, 200);
  EXPECT_EQ(host.get("/api/ping").status, 200);
}

TEST_F(HostE2E, SecondStartHandsOverAndExitsAtOnce) {
  // The user's second start finds the key in the data folder, and the host proves it holds it.
  HostProcess same(host.port, host.base);
  auto logSize = fs::file_size(host.dataDir / "logs" / "tillwright.log");
  std::string line = same.start();
  EXPECT_EQ(same.waitExit(std::chrono::seconds(5)), 0);
  // No desktop here, so the window it would open is the address it prints.
  EXPECT_EQ(line, runningLine(host.port, host.key));
  EXPECT_EQ(fs::file_size(host.dataDir / "logs" / "tillwright.log"), logSize);  // nothing logged
  EXPECT_EQ(host.get("/api/ping").status, 200);
}

// A start over another data folder (another account) has no key the host could prove, so it
// hands nothing over and serves its own books on the next port.
TEST_F(HostE2E, AStartOverAnotherDataFolderServesOnTheNextPort) {
  HostProcess other(host.port);
  std::string line = other.start();
  EXPECT_EQ(line, runningLine(host.port + 1, other.key));
  EXPECT_NE(other.key, host.key);
  EXPECT_EQ(other.get("/api/ping").status, 200);
  EXPECT_EQ(host.get("/api/ping").status, 200);
}

// The first screen outlives the run it was kept in, as the books do; the books' number starts
// again with each run, so one named in an earlier run keeps nothing.
TEST_F(HostE2E, TheFirstScreenIsThereAtTheNextStart) {
  EXPECT_EQ(host.get("/api/data").header("x-tw-books"), "0");
  HttpReply saved = host.post("/api/save", R"({"v":1})");
  ASSERT_EQ(saved.header("x-tw-books"), "1");
  std::string doc = R"({"dashboard":{"cash":12.5}})";
  EXPECT_EQ(host.post("/api/first-screen", doc, {{"X-TW-Books", "1"}}).status, 200);
  host.stop();
  host.start();
  EXPECT_EQ(host.get("/api/first-screen").body, doc);
  EXPECT_EQ(host.get("/api/data").header("x-tw-books"), "0");
  EXPECT_EQ(host.post("/api/first-screen", "{}", {{"X-TW-Books", "1"}}).status, 409);
  EXPECT_EQ(host.get("/api/first-screen").body, doc);
}

// The events of a save come back from /api/history as lines of one chain from line 1, each by the
// account the host runs as; a run that ended inside an append leaves an unfinished line, which the
// next start cuts off before it goes on.
TEST_F(HostE2E, ASaveWithEventsThenTheHistoryChained) {
  auto saveWith = [&](const std::string& events, const std::string& books) {
    return host.post("/api/save", events + books, {{"X-TW-History", std::to_string(events.size())}}).status;
  };
  ASSERT_EQ(saveWith("{\"id\":\"e1\",\"what\":\"invoice 1001 – café\"}\n{\"id\":\"e2\"}\n", R"({"v":1})"), 200);
  host.stop();
  fs::path file = host.dataDir / "history.jsonl";
  std::string whole = readText(file);
  writeText(file, whole + R"({"n":3,"prev":")");
  host.start();
  EXPECT_EQ(readText(file), whole);
  std::string log = readText(host.dataDir / "logs" / "tillwright.log");
  EXPECT_NE(log.find("history of changes: cut off an unfinished last line"), std::string::npos) << log;
  ASSERT_EQ(saveWith("{\"id\":\"e3\"}\n", R"({"v":2})"), 200);

  HttpReply got = host.get("/api/history");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.header("content-type"), "application/x-ndjson; charset=utf-8");
  EXPECT_EQ(got.header("x-tw-history-size"), std::to_string(got.body.size()));
  EXPECT_EQ(got.body, readText(file));
  std::string user = getpwuid(geteuid())->pw_name;
  EXPECT_EQ(host.state()["user"], user);
  std::istringstream lines(got.body);
  ChainEnd end;
  std::vector<std::string> ids;
  for (std::string line; std::getline(lines, line);) {
    auto link = chainLink(line);
    ASSERT_TRUE(link) << line;
    Json j = Json::parse(line);
    EXPECT_EQ(j["n"], end.n + 1);
    EXPECT_EQ(j["prev"], end.hash);
    EXPECT_EQ(j["user"], user);
    ids.push_back(j["id"]);
    end = *link;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"e1", "e2", "e3"}));
  size_t second = got.body.find('\n') + 1;
  HttpReply rest = host.get("/api/history?from=" + std::to_string(second));
  EXPECT_EQ(rest.body, got.body.substr(second));
  EXPECT_EQ(rest.header("x-tw-history-size"), std::to_string(got.body.size()));
}

// Every /api/ path, without the key or with a wrong one, is refused from its header alone (only
// the header is sent, with a large declared body); the goodbye, whose body is the key, is refused
// too. Nothing of it reaches the books.
TEST_F(HostE2E, WithoutTheSessionKeyEveryApiPathIsRefused) {
  const char* paths[] = {"/api/ping", "/api/data", "/api/save", "/api/state", "/api/log", "/api/open",
                         "/api/backup/folder", "/api/backup/pick", "/api/backup/now", "/api/backup/before",
                         "/api/first-screen", "/api/history"};
  std::string wrong = host.key;
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  std::string hostLine = "Host: 127.0.0.1:" + std::to_string(host.port) + "\r\nX-TW: 1\r\n";
  for (const char* path : paths) {
    for (const std::string& keyLine : std::vector<std::string>{"", "X-TW-Key: " + wrong + "\r\n", "X-TW-Key: \r\n"}) {
      HttpReply r = test::sendRaw(host.port, std::string("POST ") + path + " HTTP/1.1\r\n" + hostLine + keyLine +
                                                 "Content-Length: 100000000\r\n\r\n");
      EXPECT_EQ(r.status, 403) << path << " " << keyLine;
      EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"Open Tillwright from its shortcut.\"}\n") << path;
      EXPECT_EQ(r.header("x-tw-server"), "1.2.0") << path;
    }
    EXPECT_NE(host.post(path, "{}").status, 403) << path;  // with the key
  }
  EXPECT_EQ(request(host.port, "POST", "/api/bye", wrong).status, 403);
  EXPECT_EQ(request(host.port, "POST", "/api/bye", host.key).status, 204);
  EXPECT_EQ(host.get("/api/data").body, "{}");
}

TEST_F(HostE2E, TheKeyIsKeptForTheUserAloneAndNeverLogged) {
  EXPECT_EQ(readText(host.dataDir / "session.key"), host.key);
  writeText(host.dataDir / "books.json", R"({"v":0})");
  ASSERT_EQ(host.post("/api/save", R"({"v":1})").status, 200);  // makes the daily copy and settings.json
  host.post("/api/log", R"({"message":"an error"})");
  host.get("/api/ping", {{"X-TW-Key", "wrong"}});
  HostProcess second(host.port, host.base);
  second.start();
  second.waitExit(std::chrono::seconds(5));

  auto mode = [](const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
  };
  EXPECT_EQ(mode(host.dataDir), 0700u);
  fs::path daily = host.dataDir / "backups" / ("books-" + localDate(std::chrono::system_clock::now()) + ".json");
  for (const fs::path& f : {host.dataDir / "session.key", host.dataDir / "books.json", host.dataDir / "settings.json",
                            host.dataDir / "logs" / "tillwright.log", daily})
    EXPECT_EQ(mode(f), 0600u) << f;

  std::string log = readText(host.dataDir / "logs" / "tillwright.log");
  EXPECT_NE(log.find("app error: an error"), std::string::npos);
  EXPECT_EQ(log.find(host.key), std::string::npos) << log;
}

// A socket that holds a port and accepts connections (into its backlog) but never answers.
struct SilentListener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  explicit SilentListener(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 16) == 0;
  }
  ~SilentListener() { close(fd); }
  bool bound = false;
};

// A stand-in server on a port: it answers every request with what `answer` makes of it, and
// records every byte it receives.
class StandIn {
 public:
  using Answer = std::function<std::string(const std::string& request)>;
  StandIn(int port, Answer answer) : listener_(port), answer_(std::move(answer)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~StandIn() {
    shutdown(listener_.fd, SHUT_RDWR);  // ends the accept
    thread_.join();
  }
  bool bound() const { return listener_.bound; }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve() {
    for (int fd; (fd = accept(listener_.fd, nullptr, nullptr)) >= 0; close(fd)) {
      std::string request;
      char buf[4096];
      pollfd p{fd, POLLIN, 0};
      while (request.find("\r\n\r\n") == std::string::npos && poll(&p, 1, 2000) > 0) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(mutex_);
        received_ += request;
      }
      std::string reply = answer_(request);
      send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  SilentListener listener_;
  Answer answer_;
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// The value of the header name in an HTTP message's text; empty when it has none.
std::string headerIn(const std::string& message, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(message, m, std::regex("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase))) return "";
  return m[1];
}

// A start whose port is held by a server that is not this data folder's host, whatever it says,
// passes it over: no window there, and no key.
TEST(HandOver, AServerThatCannotProveTheKeyGetsNoWindow) {
  const std::string kept(64, '7');  // the key an earlier host left in the data folder
  auto reply = [](const std::string& proof) {
    return "HTTP/1.1 200 OK\r\nX-TW-Server: 1.2.0\r\n" + (proof.empty() ? "" : "X-TW-Proof: " + proof + "\r\n") +
           "Content-Type: application/json\r\nContent-Length: 38\r\nConnection: close\r\n\r\n"
           "{\"ok\":true,\"version\":\"1.2.0\"}\n      ";
  };
  int base = 0;
  struct {
    const char* what;
    StandIn::Answer answer;
  } standIns[] = {
      {"no proof", [&](const std::string&) { return reply(""); }},
      {"the challenge sent back", [&](const std::string& req) { return reply(headerIn(req, kChallengeHeader)); }},
      {"a proof with another key",
       [&](const std::string& req) {
         return reply(handoverProof(std::string(64, '8'), base, headerIn(req, kChallengeHeader)));
       }},
  };
  for (auto& s : standIns) {
    base = freshPort();
    StandIn standIn(base, s.answer);
    ASSERT_TRUE(standIn.bound());
    HostProcess host(base);
    writeText(host.dataDir / "session.key", kept);
    std::string line = host.start();
    EXPECT_EQ(line, runningLine(base + 1, host.key)) << s.what;
    EXPECT_EQ(host.get("/api/ping").status, 200) << s.what;
    std::string received = standIn.received();
    EXPECT_NE(received, "") << s.what;
    for (const std::string& key : {kept, host.key}) EXPECT_EQ(received.find(key), std::string::npos) << s.what;
  }
}

// A server on the first port that passes every request on to the real host on the next port
// (as it came, or with the Host header made to fit) gets no window either: the window goes to the
// real host, on its own port.
TEST(HandOver, AServerPassingTheChallengeOnToTheRealHostGetsNoWindow) {
  for (bool fitHost : {false, true}) {
    int base = freshPort();
    HostProcess real(base + 1);
    std::string started = real.start();
    ASSERT_EQ(started, runningLine(base + 1, real.key));
    std::string from = "Host: 127.0.0.1:" + std::to_string(base) + "\r\n";
    std::string to = "Host: 127.0.0.1:" + std::to_string(base + 1) + "\r\n";
    StandIn relay(base, [&](std::string request) {
      if (fitHost && request.find(from) != std::string::npos) request.replace(request.find(from), from.size(), to);
      test::Conn onward(base + 1);
      std::string reply;
      if (onward.send(request)) onward.readToEnd(&reply);
      return reply;
    });
    ASSERT_TRUE(relay.bound());
    HostProcess second(base, real.base);
    std::string line = second.start();
    EXPECT_EQ(second.waitExit(std::chrono::seconds(5)), 0) << fitHost;
    EXPECT_EQ(line, runningLine(base + 1, real.key)) << fitHost;
    EXPECT_NE(relay.received(), "") << fitHost;
    EXPECT_EQ(relay.received().find(real.key), std::string::npos) << fitHost;
  }
}

// Connections without the key, 64 that ping again and again (a refusal ends its connection, and
// it comes straight back) and 16 that send nothing, never keep the page's keyed requests out.
TEST_F(HostE2E, KeylessConnectionsCannotKeepTheKeyedOnesOut) {
  std::atomic<bool> flooding{true};
  auto connect = [&] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(host.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  };
  std::string ping = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port) + "\r\nX-TW: 1\r\n\r\n";
  // Holds a connection until the host closes it or the flood ends, then takes another; one that
  // pings sends one at once and another after every 100 ms of quiet.
  auto hold = [&](bool pings) {
    while (flooding) {
      int fd = connect();
      if (fd < 0) continue;
      pollfd p{fd, POLLIN, 0};
      bool open = !pings || send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) > 0;
      while (open && flooding) {
        int ready = poll(&p, 1, 100);
        char buf[4096];
        if (ready > 0) open = recv(fd, buf, sizeof buf, 0) > 0;
        else if (ready == 0 && pings) open = send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) > 0;
      }
      close(fd);
    }
  };
  std::vector<std::thread> flood;
  for (int i = 0; i < 80; ++i) flood.emplace_back(hold, i < 64);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int i = 0; i < 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    HttpReply r = host.get("/api/ping");
    EXPECT_EQ(r.status, 200) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << i;
  }
  flooding = false;
  for (auto& t : flood) t.join();
}

// The programs of a desktop, as stand-ins: a browser that records its arguments (after its process
// id) and stays open, and zenity, which records its arguments and ends.
struct FakeDesktop {
  fs::path bin;
  explicit FakeDesktop(const fs::path& dir) : bin(dir) {
    fs::create_directories(bin);
    auto script = [&](const char* name, const char* then) {
      writeText(bin / name, std::string("#!/bin/sh\n{ echo $$; printf '%s\\n' \"$@\"; } >\"$0.args.part\"\n"
                                        "mv \"$0.args.part\" \"$0.args\"\n") + then + "\n");
      fs::permissions(bin / name, fs::perms::owner_all);
    };
    script("chromium", "exec sleep 60");
    script("zenity", "exit 0");
  }
  // What program was started with (its process id first), once it has been; empty after 15 s.
  std::vector<std::string> started(const char* program) {
    fs::path args = bin / (std::string(program) + ".args");
    for (int i = 0; i < 300 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    std::istringstream in(readText(args));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Ends the stand-in browser the host started, which outlives the host.
struct BrowserProcess {
  pid_t pid;
  ~BrowserProcess() {
    if (pid > 0) kill(pid, SIGKILL);
  }
};

// When window.html cannot be written, the browser is started on the bare address (its command
// line is readable by every account), and the owner is told why the window has no key.
TEST(HostWindow, WithoutItsWindowFileTheWindowOpensWithoutTheKeyAndTheOwnerIsTold) {
  HostProcess host(freshPort());
  fs::create_directories(host.dataDir / "window.html");  // a folder where the file should be
  FakeDesktop desktop(host.dir.path / "bin");
  host.startWithWindow(desktop.bin);
  std::vector<std::string> browser = desktop.started("chromium");
  ASSERT_EQ(browser.size(), 3u);
  BrowserProcess running{std::stoi(browser[0])};
  std::string key = readText(host.dataDir / "session.key");
  ASSERT_EQ(key.size(), 64u);
  EXPECT_TRUE(std::regex_match(browser[1], std::regex(R"(--app=http://127\.0\.0\.1:\d+/)"))) << browser[1];
  for (auto& arg : browser) EXPECT_EQ(arg.find(key), std::string::npos) << arg;

  std::vector<std::string> told = desktop.started("zenity");
  std::string said;
  for (auto& arg : told) said += arg + "\n";
  EXPECT_NE(said.find("--warning"), std::string::npos) << said;
  EXPECT_NE(said.find("could not write its window file in\n" + host.dataDir.string()), std::string::npos) << said;
  EXPECT_NE(said.find("Is a directory"), std::string::npos) << said;
  std::string log = readText(host.dataDir / "logs" / "tillwright.log");
  EXPECT_NE(log.find("could not write the window file in " + host.dataDir.string() + ": Is a directory"),
            std::string::npos) << log;
  EXPECT_EQ(log.find(key), std::string::npos);
}

// The browser the host starts holds nothing of the host's but its three standard streams: once the
// host has ended, its port is free again while the browser still runs.
TEST(HostWindow, TheBrowserKeepsNoSocketOrFileOfTheHost) {
  int port = freshPort();
  HostProcess host(port);
  FakeDesktop desktop(host.dir.path / "bin");
  host.startWithWindow(desktop.bin);
  std::vector<std::string> browser = desktop.started("chromium");
  ASSERT_FALSE(browser.empty());
  BrowserProcess running{std::stoi(browser[0])};
  fs::path proc = "/proc/" + browser[0];
  for (int i = 0; i < 100 && readText(proc / "comm") != "sleep\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::string> held;
  for (auto& fd : fs::directory_iterator(proc / "fd")) {
    std::error_code ec;
    held.push_back(fd.path().filename().string() + " " + fs::read_symlink(fd.path(), ec).string());
  }
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));

  host.stop();
  SilentListener again(port);
  EXPECT_TRUE(again.bound);
}

TEST(HostStartUp, BusyOrSilentPortsAreSkipped) {
  int base = freshPort();
  SilentListener foreign(base), second(base + 1);
  ASSERT_TRUE(foreign.bound && second.bound);
  HostProcess host(base);
  auto t0 = std::chrono::steady_clock::now();
  std::string line = host.start();
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(line, runningLine(base + 2, host.key));
  // Two silent ports at two seconds each, not a hang.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(host.get("/api/ping").status, 200);
}

TEST(HostStartUp, NoFreePortIsFatal) {
  int base = freshPort();
  std::vector<std::unique_ptr<SilentListener>> all;
  for (int p = base; p < base + 10; ++p) all.push_back(std::make_unique<SilentListener>(p));
  HostProcess host(base);
  // Claiming nothing it prints no address; it must end with status 1 after ten probes.
  EXPECT_EQ(host.start(), "");
  EXPECT_EQ(host.waitExit(std::chrono::seconds(40)), 1);
}

}  // namespace
}  // namespace tw
