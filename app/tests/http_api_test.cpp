// The request handler without a socket: guard, replies and endpoints over a temporary data folder.
#include "api.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "api_fixture.hpp"
#include "books_kept.hpp"
#include "first_screen.hpp"
#include "history.hpp"
#include "storage.hpp"
#include "timefmt.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(HostOK, OnlyTheTwoExactForms) {
  struct {
    std::optional<std::string> host;
    bool ok;
  } cases[] = {
      {"127.0.0.1:47822", true},  {"localhost:47822", true},   {std::nullopt, false},
      {"", false},                {"127.0.0.1", false},         {"localhost", false},
      {"[::1]:47822", false},     {"LOCALHOST:47822", false},   {"127.0.0.1:47823", false},
      {"127.0.0.1:047822", false}, {"example.com:47822", false}, {" 127.0.0.1:47822", false},
  };
  for (auto& c : cases) EXPECT_EQ(hostOK(47822, c.host), c.ok) << c.host.value_or("(none)");
}

// Only a request that passes the guard with the key is keyed (it may take a connection kept for
// the page); the challenge of a new start is answered from its header and needs no key.
TEST_F(Api, BodyRuleAnswersRefusedRequestsFromTheirHeaderOthersReadASmallRecordOrASave) {
  const std::optional<std::string> good = "127.0.0.1:47822", bad = "evil.example:47822", one = "1", none;
  const std::optional<std::string> key = kKey, wrongKey = std::string(64, '0');
  struct {
    const char* method;
    const char* path;
    std::optional<std::string> host, xtw, key;
    bool answerNow;
    size_t limit;
    bool keyed = false;
  } cases[] = {
      {"POST", "/api/save", good, one, key, false, kSaveLimit, true},
      {"POST", "/api/save", good, none, key, true, 0},      // a no-cors post from any page
      {"POST", "/api/save", bad, one, key, true, 0},        // a rebound name
      {"POST", "/api/save", good, one, none, true, 0},      // another account, without the key
      {"POST", "/api/save", good, one, wrongKey, true, 0},  // or guessing it
      {"PUT", "/api/save", good, one, key, true, 0},        // 405 without the body
      {"POST", "/api/log", good, one, key, false, kDecodeLimit, true},
      {"POST", "/api/backup/folder", good, one, key, false, kDecodeLimit, true},
      {"POST", "/api/log", good, none, key, true, 0},
      {"POST", "/api/log", good, one, none, true, 0},
      {"POST", "/api/ping", good, one, key, false, 1024, true},
      {"POST", "/api/first-screen", good, one, key, false, kFirstScreenLimit, true},
      {"GET", "/api/history", good, one, key, false, 1024, true},
      {"GET", "/api/history", good, one, none, true, 0},
      {"POST", "/api/bye", good, none, none, false, 1024},  // the beacon's body is its key
      {"POST", "/api/bye", bad, none, none, true, 0},
      {"POST", "/api/unknown", good, none, none, false, 1024},
      {"GET", "/index.html", bad, none, none, true, 0},
      {"GET", "/index.html", good, none, key, false, 1024},
      {"GET", "/api/prove", good, one, none, true, 0},
      {"GET", "/api/prove", good, one, key, true, 0},
  };
  for (auto& c : cases) {
    BodyRule rule = bodyRule(host_, Request{c.method, c.path, c.host, c.xtw, "", false, c.key});
    EXPECT_EQ(rule.answerNow, c.answerNow) << c.method << " " << c.path << " " << c.key.value_or("(no key)");
    EXPECT_EQ(rule.keyed, c.keyed) << c.method << " " << c.path << " " << c.key.value_or("(no key)");
    if (!c.answerNow) {
      EXPECT_EQ(rule.limit, c.limit) << c.method << " " << c.path;
    }
  }
}

TEST(Decode, ReadsTheFirstValueOfTheFirstMebibyte) {
  auto body = [](size_t padding) {
    return R"({"message":")" + std::string(padding, 'a') + R"("})";
  };
  size_t frame = body(0).size();
  EXPECT_TRUE(decode(body(kDecodeLimit - frame)));      // exactly 1 MiB
  EXPECT_FALSE(decode(body(kDecodeLimit - frame + 1)));  // one byte more: cut, incomplete
  EXPECT_TRUE(decode(R"({"what":"data"} trailing)"));
  EXPECT_FALSE(decode(""));
  EXPECT_FALSE(decode("{broken"));
}

TEST_F(Api, GuardRefusesWithTheServerHeaders) {
  for (auto xtw : {std::optional<std::string>{}, std::optional<std::string>{"true"}}) {
    Request r{"GET", "/api/ping", "127.0.0.1:47822", xtw, "", false, kKey};
    Response res = route(host_, r);
    EXPECT_EQ(res.status, 403);
    EXPECT_EQ(res.body, "{\"ok\":false,\"error\":\"forbidden\"}\n");
    ASSERT_TRUE(res.header("X-TW-Server"));
    EXPECT_EQ(*res.header("X-TW-Server"), "1.2.0");
    EXPECT_EQ(*res.header("Cache-Control"), "no-store");
  }
}

// Every guarded path, asked without the session key or with a wrong one, is refused before its
// endpoint runs; with the key it is served.
TEST_F(Api, EveryApiPathWantsTheSessionKey) {
  // The save comes last: until it is served with the key, no books file may exist.
  const char* paths[] = {"/api/ping", "/api/data", "/api/state", "/api/log", "/api/open", "/api/backup/folder",
                         "/api/backup/pick", "/api/backup/now", "/api/backup/before", "/api/first-screen",
                         "/api/history", "/api/save"};
  std::optional<std::string> keys[] = {std::nullopt, "", std::string(64, '0'), std::string(kKey) + "0",
                                       std::string(kKey).substr(0, 63), std::string(kKey).substr(0, 63) + "F"};
  for (const char* path : paths) {
    for (auto& key : keys) {
      Request r{"POST", path, "127.0.0.1:47822", "1", R"({"v":1})", false, key};
      Response res = route(host_, r);
      EXPECT_EQ(res.status, 403) << path << " " << key.value_or("(none)");
      EXPECT_EQ(json(res)["error"], "Open Tillwright from its shortcut.") << path;
      ASSERT_TRUE(res.header("X-TW-Server")) << path;  // a second start still recognises the host
    }
    EXPECT_FALSE(fs::exists(host_.booksPath)) << path;
    EXPECT_NE(call(path, "POST", R"({"what":"restore"})").status, 403) << path;
  }
}

// A new start's challenge gets the proof for this host's own port, without any key, and nothing
// else: no ping is recorded. The proof is pinned to its exact form, which every version of the
// host must answer alike (an HMAC-SHA256 with the key over "tillwright hand-over\n<port>\n<challenge>").
TEST_F(Api, ProveAnswersAChallengeWithTheProofForItsOwnPortOnly) {
  const std::string challenge = std::string(32, 'f') + std::string(32, '0');
  auto prove = [&](const char* method, const char* hostHeader, std::optional<std::string> xtw,
                   std::optional<std::string> given) {
    Request r{method, "/api/prove", hostHeader, xtw, "", false, std::nullopt};
    r.challenge = given;
    return route(host_, r);
  };
  TimePoint pinged = host_.lastPingAt;
  Response res = prove("GET", "127.0.0.1:47822", "1", challenge);
  EXPECT_EQ(res.status, 200);
  ASSERT_TRUE(res.header(kProofHeader));
  EXPECT_EQ(*res.header(kProofHeader), "73a7ac7ba4621c4665bc75440bbb71e1ce6c958ccf13ae4162efccbb92452cc7");
  EXPECT_EQ(res.body, "{\"ok\":true}\n");
  EXPECT_EQ(host_.lastPingAt, pinged);

  struct {
    const char* method;
    const char* host;
    std::optional<std::string> xtw, challenge;
    int status;
  } refused[] = {
      {"GET", "127.0.0.1:47823", "1", challenge, 403},  // passed on from a server on another port
      {"GET", "evil.example:47822", "1", challenge, 403},
      {"GET", "127.0.0.1:47822", std::nullopt, challenge, 403},
      {"POST", "127.0.0.1:47822", "1", challenge, 405},
      {"GET", "127.0.0.1:47822", "1", std::nullopt, 400},
      {"GET", "127.0.0.1:47822", "1", challenge.substr(1), 400},
      {"GET", "127.0.0.1:47822", "1", std::string(64, 'F'), 400},
      {"GET", "127.0.0.1:47822", "1", std::string(64, 'g'), 400},
  };
  for (auto& c : refused) {
    Response r = prove(c.method, c.host, c.xtw, c.challenge);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.host << " " << c.challenge.value_or("(none)");
    EXPECT_FALSE(r.header(kProofHeader)) << c.host << " " << c.challenge.value_or("(none)");
  }
  host_.sessionKey.clear();
  EXPECT_FALSE(prove("GET", "127.0.0.1:47822", "1", challenge).header(kProofHeader));
}

TEST_F(Api, AHostWithoutAKeyServesNoOne) {
  host_.sessionKey.clear();
  Request r{"GET", "/api/ping", "127.0.0.1:47822", "1", "", false, ""};
  EXPECT_EQ(route(host_, r).status, 403);
}

TEST_F(Api, ByeRecordsOnlyAPostWithAGoodHostAndTheKey) {
  // The beacon carries neither X-TW nor the key header: its body is the key.
  auto bye = [](const char* method, const char* host, std::string body) {
    return Request{method, "/api/bye", host, std::nullopt, std::move(body), false, std::nullopt};
  };
  Request get = bye("GET", "127.0.0.1:47822", kKey), badHost = bye("POST", "evil:47822", kKey),
          noKey = bye("POST", "localhost:47822", ""), wrongKey = bye("POST", "localhost:47822", std::string(64, 'a')),
          post = bye("POST", "localhost:47822", kKey);
  for (auto* r : {&get, &badHost}) {
    Response res = route(host_, *r);
    EXPECT_EQ(res.status, 204);
    EXPECT_TRUE(res.headers.empty());
    EXPECT_FALSE(host_.byeAt);
  }
  for (auto* r : {&noKey, &wrongKey}) {
    EXPECT_EQ(route(host_, *r).status, 403);
    EXPECT_FALSE(host_.byeAt);
  }
  EXPECT_EQ(route(host_, post).status, 204);
  EXPECT_TRUE(host_.byeAt);
  call("/api/ping");
  EXPECT_FALSE(host_.byeAt);
}

TEST_F(Api, SaveRulesAndWhatASaveLeaves) {
  EXPECT_EQ(call("/api/save", "GET").status, 405);
  EXPECT_EQ(json(call("/api/save", "PUT", "{}"))["error"], "POST only");
  EXPECT_EQ(json(call("/api/save", "POST", " {}"))["error"], "empty or damaged save rejected");
  EXPECT_FALSE(fs::exists(host_.booksPath));
  EXPECT_FALSE(host_.settings.lastSaveAt);

  EXPECT_EQ(call("/api/save", "POST", "{}").status, 200);
  EXPECT_EQ(readText(host_.booksPath), "{}");
  EXPECT_TRUE(host_.settings.lastSaveAt);
  EXPECT_TRUE(fs::exists(host_.dataDir / "settings.json"));

  Request cut{"POST", "/api/save", "127.0.0.1:47822", "1", "{}", true, kKey};
  EXPECT_EQ(route(host_, cut).status, 400);
  EXPECT_EQ(readText(host_.booksPath), "{}");

  // Refused after its bytes were staged: nothing of it stays, and no daily copy is made for it.
  Time savedAt = host_.settings.lastSaveAt;
  for (const char* body : {"{\"a\":", "{\"a\":1} {}", "{\"a\":\"\xff\"}"}) {
    EXPECT_EQ(call("/api/save", "POST", body).status, 400) << body;
    EXPECT_EQ(readText(host_.booksPath), "{}");
    EXPECT_FALSE(holdsTemporary(host_.dataDir));
    EXPECT_FALSE(fs::exists(host_.dataDir / "backups"));
    EXPECT_EQ(host_.settings.lastSaveAt, savedAt);
  }
}

class HistoryApi : public Api {
 protected:
  void SetUp() override {
    Api::SetUp();
    host_.user = "alice";
  }
  // A save of books with the events before them, as the page sends one.
  Response save(const std::string& events, const std::string& books) {
    return call("/api/save", "POST", events + books, std::to_string(events.size()));
  }
  std::string history() { return readText(historyPath(host_.dataDir)); }
  // The lines of history.jsonl, each checked as the next link of one chain from line 1.
  std::vector<std::string> chain() {
    std::vector<std::string> lines;
    std::istringstream in(history());
    ChainEnd end;
    for (std::string line; std::getline(in, line);) {
      auto link = chainLink(line);
      EXPECT_TRUE(link && link->n == end.n + 1 && line.find("\"prev\":\"" + end.hash + "\"") != std::string::npos)
          << line;
      if (link) end = *link;
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(HistoryApi, ASaveAppendsItsEventsOnceAndNothingRewindsThem) {
  ASSERT_EQ(save("{\"id\":\"e1\",\"what\":\"invoice\"}\n{\"id\":\"e2\"}\n", R"({"v":1})").status, 200);
  EXPECT_EQ(readText(host_.booksPath), R"({"v":1})");
  std::vector<std::string> lines = chain();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with(R"({"n":1,"prev":"","user":"alice","id":"e1","what":"invoice","hash":")"))
      << lines[0];
  std::string first = history();

  // Sent again (its answer was lost): the books are written, the events are not appended twice.
  ASSERT_EQ(save("{\"id\":\"e1\",\"what\":\"invoice\"}\n{\"id\":\"e2\"}\n", R"({"v":1})").status, 200);
  EXPECT_EQ(history(), first);
  // A restore is a save of other books: the history stays.
  ASSERT_EQ(call("/api/save", "POST", R"({"v":0})").status, 200);
  EXPECT_EQ(history(), first);
  // The day's copy, made by the first save of a day, is of the books before it, and beside them
  // stands the history as it was with them, without the save's own events.
  fs::remove_all(host_.dataDir / "backups");
  ASSERT_EQ(save("{\"id\":\"e2\"}\n{\"id\":\"e3\"}\n", R"({"v":2})").status, 200);
  EXPECT_EQ(chain().size(), 3u);
  EXPECT_NE(history().find(R"("id":"e3")"), std::string::npos);
  fs::path daily = host_.dataDir / "backups" / ("books-" + localDate(clock().now()) + ".json");
  EXPECT_EQ(readText(daily), R"({"v":0})");
  EXPECT_EQ(readText(historyCopyName(daily)), first);
}

TEST_F(HistoryApi, ASaveWithBadEventsOrBadBooksWritesNothing) {
  const std::string event = "{\"id\":\"e1\"}\n", books = R"({"v":1})";
  struct {
    std::optional<std::string> header;
    std::string body;
    const char* error;
  } cases[] = {
      {"x", event + books, "X-TW-History is not a number of bytes"},
      {"", event + books, "X-TW-History is not a number of bytes"},
      {"99", event + books, "X-TW-History counts more bytes than the save holds"},
      {"11", event + books, "the events of the save are not whole lines"},
      {"0", books, "the events of the save are not whole lines"},
      {"3", "{}\n" + books, "event 1 of the save is not one JSON object with at least one member"},
      {"16", event + "[1]\n" + books, "event 2 of the save is not one JSON object with at least one member"},
      {"12", event + " {}", "empty or damaged save rejected"},   // the events are fine, the books not
      {"12", event + "[1]", "empty or damaged save rejected"},
      {"12", event + R"({"v":)", "empty or damaged save rejected"},  // refused once it is staged
      {std::nullopt, event + books, "empty or damaged save rejected"},  // events without the header: no books
  };
  for (auto& c : cases) {
    Response res = call("/api/save", "POST", c.body, c.header);
    EXPECT_EQ(res.status, 400) << c.body;
    EXPECT_EQ(json(res)["error"], c.error) << "[" << c.header.value_or("(none)") << "] " << c.body;
    EXPECT_FALSE(fs::exists(host_.booksPath));
    EXPECT_FALSE(fs::exists(historyPath(host_.dataDir)));
    EXPECT_FALSE(holdsTemporary(host_.dataDir));
  }
  Request cut{"POST", "/api/save", "127.0.0.1:47822", "1", event + books, true, kKey};
  cut.history = "12";
  EXPECT_EQ(json(route(host_, cut))["error"], "empty or damaged save rejected");
  EXPECT_FALSE(fs::exists(historyPath(host_.dataDir)));
}

TEST_F(HistoryApi, BooksAreNotPutInPlaceWhenTheirEventsCannotBeWritten) {
  ASSERT_EQ(save("{\"id\":\"e1\"}\n", R"({"v":1})").status, 200);
  std::string first = history();
  fs::path file = historyPath(host_.dataDir);
  fs::remove(file);
  fs::create_directory(file);  // nothing can be appended to it now
  Response res = save("{\"id\":\"e2\"}\n", R"({"v":2})");
  EXPECT_EQ(res.status, 500);
  std::string error = json(res)["error"];
  EXPECT_TRUE(error.starts_with("could not write the history of changes: ")) << error;
  EXPECT_NE(error.find("history.jsonl"), std::string::npos) << error;
  EXPECT_EQ(readText(host_.booksPath), R"({"v":1})");
  EXPECT_FALSE(holdsTemporary(host_.dataDir));
  std::string logged = logTail(host_.logFile(), 1)->back();
  EXPECT_TRUE(logged.ends_with("save failed: " + error)) << logged;
  // A save without events goes on as ever.
  EXPECT_EQ(call("/api/save", "POST", R"({"v":3})").status, 200);

  // The file back as it was: the same events, sent again, are appended after what it holds.
  fs::remove(file);
  writeText(file, first);
  ASSERT_EQ(save("{\"id\":\"e2\"}\n", R"({"v":2})").status, 200);
  EXPECT_EQ(readText(host_.booksPath), R"({"v":2})");
  EXPECT_EQ(chain().size(), 2u);
}

TEST_F(HistoryApi, IsHandedOutWholeOrFromAByteOffset) {
  auto size = [](const Response& r) { return r.header(kHistorySizeHeader) ? *r.header(kHistorySizeHeader) : "(none)"; };
  Response none = call("/api/history");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.contentType, "application/x-ndjson; charset=utf-8");
  EXPECT_EQ(none.bytes(), "");
  EXPECT_EQ(size(none), "0");

  ASSERT_EQ(save("{\"id\":\"e1\"}\n{\"id\":\"e2\"}\n", "{}").status, 200);
  std::string whole = history();
  size_t firstLine = whole.find('\n') + 1;
  std::string total = std::to_string(whole.size());
  struct {
    std::string target;
    std::string body;
  } cases[] = {
      {"/api/history", whole},
      {"/api/history?from=0", whole},
      {"/api/history?from=" + std::to_string(firstLine), whole.substr(firstLine)},
      {"/api/history?x=1&from=" + std::to_string(firstLine), whole.substr(firstLine)},
      {"/api/history?from=" + total, ""},
      {"/api/history?from=" + total + "0", ""},
  };
  for (auto& c : cases) {
    Response res = call(c.target);
    EXPECT_EQ(res.status, 200) << c.target;
    EXPECT_EQ(res.bytes(), c.body) << c.target;
    EXPECT_EQ(size(res), total) << c.target;
  }
  for (const char* from : {"", "-1", "1e3", "abc", " 1"}) {
    std::string target = std::string("/api/history?from=") + from;
    Response res = call(target);
    EXPECT_EQ(res.status, 400) << target;
    EXPECT_EQ(json(res)["error"], "from is not a byte offset") << target;
  }
}

TEST_F(Api, DataAnswersNullThenTheStoredBytes) {
  Response none = call("/api/data");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, "null");
  EXPECT_EQ(none.contentType, "application/json; charset=utf-8");
  std::string doc = "{\"v\": 1,\n \"z\":[1.50]}";
  call("/api/save", "POST", doc);
  Response sending = call("/api/data");
  EXPECT_EQ(sending.bytes(), doc);
  // A reply still being sent keeps the books it started with while a save replaces them.
  call("/api/save", "POST", "{\"v\":2}");
  EXPECT_EQ(sending.bytes(), doc);
  EXPECT_EQ(call("/api/data").bytes(), "{\"v\":2}");
}

// Keeps the books as the start-up read does, on this thread.
void keepBooksNow(Host& host) {
  std::lock_guard save(host.saveLock);
  bool missing;
  (void)currentBooks(host, missing);
}

// Puts text in books.json's place as someone might by hand, with the old file's last write time
// copied to it: written to another file and renamed over it, or written into it.
void replaceByRenameKeepingTime(const fs::path& file, const std::string& text) {
  fs::path other = file;
  other += ".new";
  writeText(other, text);
  fs::last_write_time(other, fs::last_write_time(file));
  fs::rename(other, file);
}
void rewriteKeepingTime(const fs::path& file, const std::string& text) {
  auto time = fs::last_write_time(file);
  writeText(file, text);
  fs::last_write_time(file, time);
}

TEST_F(Api, KeptBooksAreNeverServedStale) {
  const std::string first = "{\"v\":1,\"n\":1}", longer = "{\"v\":1,\"n\":22}", saved = "{\"v\":1,\"n\":3}";
  const std::string sameSize = "{\"v\":1,\"n\":4}", sameSize2 = "{\"v\":1,\"n\":5}";
  struct Case {
    const char* what;
    std::function<void()> after;  // what happens between keeping the books and the request
    std::string served;
  };
  const Case cases[] = {
      {"nothing", [] {}, first},
      {"the file replaced by hand", [&] { writeText(host_.booksPath, longer); }, longer},
      {"renamed over by one of its size and time", [&] { replaceByRenameKeepingTime(host_.booksPath, sameSize); },
       sameSize},
      {"rewritten to its size, its time put back", [&] { rewriteKeepingTime(host_.booksPath, sameSize2); }, sameSize2},
      {"a save", [&] { call("/api/save", "POST", saved); }, saved},
      {"a save refused", [&] { call("/api/save", "POST", "{\"v\":"); }, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.kept = {};
    writeText(host_.booksPath, first);
    keepBooksNow(host_);
    ASSERT_TRUE(host_.kept.bytes);
    c.after();
    EXPECT_EQ(call("/api/data").bytes(), c.served);
    // What was served stays kept for the next window, as long as it is the file on disk.
    ASSERT_TRUE(host_.kept.bytes);
    EXPECT_EQ(*host_.kept.bytes, c.served);
    EXPECT_EQ(readText(host_.booksPath), c.served);
  }
  // A damaged file is never kept: it is set aside at the request.
  host_.kept = {};
  writeText(host_.booksPath, "{\"v\":");
  keepBooksNow(host_);
  EXPECT_FALSE(host_.kept.bytes);
  EXPECT_EQ(call("/api/data").bytes(), "null");
  EXPECT_FALSE(fs::exists(host_.booksPath));
}

TEST_F(Api, UnreadableBooksAreSetAsideNeverOverwritten) {
  writeText(host_.booksPath, std::string(4096, '\0'));
  Response res = call("/api/data");
  EXPECT_EQ(res.body, "null");
  std::string kept = json(call("/api/state"))["unreadable"];
  ASSERT_TRUE(kept.starts_with("books-unreadable-")) << kept;
  EXPECT_EQ(readText(host_.dataDir / kept), std::string(4096, '\0'));
  EXPECT_FALSE(fs::exists(host_.booksPath));
  auto tail = logTail(host_.logFile(), 1);
  EXPECT_TRUE(tail->back().ends_with("books file unreadable; kept as " + kept)) << tail->back();
}

TEST_F(Api, BooksThatExistButCannotBeReadAreSetAsideToo) {
  // A folder in its place: it exists, and reading it fails (as a locked or forbidden file would).
  fs::create_directory(host_.booksPath);
  writeText(host_.booksPath / "inside.txt", "kept");
  EXPECT_EQ(call("/api/data").bytes(), "null");
  std::string kept = json(call("/api/state"))["unreadable"];
  ASSERT_TRUE(kept.starts_with("books-unreadable-")) << kept;
  EXPECT_EQ(readText(host_.dataDir / kept / "inside.txt"), "kept");
  EXPECT_EQ(call("/api/save", "POST", "{}").status, 200);
  EXPECT_EQ(readText(host_.dataDir / kept / "inside.txt"), "kept");
}

class FirstScreen : public Api {
 protected:
  Response keep(std::optional<std::string> books, std::string body, bool cut = false) {
    return route(host_, Request{"POST", "/api/first-screen", "127.0.0.1:47822", "1", std::move(body), cut, kKey,
                                std::move(books)});
  }
  static std::string booksOf(const Response& r) { return r.header("X-TW-Books") ? *r.header("X-TW-Books") : "(none)"; }
  fs::path cache() const { return firstScreenPath(host_.dataDir); }
  const std::string doc = R"({"cash":[1,2.50],"name":"café"})";
};

// Handed back only while books.json is the file it was kept for; whatever replaces or sets the
// books aside ends it, and each of those counts in X-TW-Books.
TEST_F(FirstScreen, IsHandedBackOnlyForTheBooksItWasMadeFor) {
  EXPECT_EQ(json(call("/api/first-screen")), Json::parse(R"({"ok":false,"error":"no first screen"})"));
  EXPECT_EQ(call("/api/first-screen").status, 404);
  struct {
    const char* what;
    std::function<Response()> after;  // what happens to the books after the first screen is kept
    bool counts;                      // it replaces or sets aside the books: its reply counts up
    bool removes;                     // the kept file goes with it
  } cases[] = {
      {"a save", [&] { return call("/api/save", "POST", R"({"n":2})"); }, true, true},
      {"the file replaced by hand",
       [&] {
         writeText(host_.booksPath, R"({"n":333})");
         return Response{};
       },
       false, false},
      {"renamed over by one of its size and time",
       [&] {
         replaceByRenameKeepingTime(host_.booksPath, R"({"n":3})");
         return Response{};
       },
       false, false},
      {"rewritten to its size, its time put back",
       [&] {
         rewriteKeepingTime(host_.booksPath, R"({"n":4})");
         return Response{};
       },
       false, false},
      {"the file damaged and set aside",
       [&] {
         writeText(host_.booksPath, "{\"n\":");
         return call("/api/data");
       },
       true, true},
  };
  std::uint64_t seq = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Response saved = call("/api/save", "POST", R"({"n":1})");
    EXPECT_EQ(booksOf(saved), std::to_string(++seq));
    EXPECT_EQ(booksOf(call("/api/data")), std::to_string(seq));
    EXPECT_EQ(keep(booksOf(saved), doc).body, "{\"ok\":true}\n");
    Response kept = call("/api/first-screen");
    EXPECT_EQ(kept.status, 200);
    EXPECT_EQ(kept.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(kept.body, doc);

    EXPECT_EQ(booksOf(c.after()), c.counts ? std::to_string(++seq) : "(none)");
    EXPECT_EQ(call("/api/first-screen").status, 404);
    EXPECT_EQ(fs::exists(cache()), !c.removes);
  }
}

TEST_F(FirstScreen, KeepsNothingForOtherBooksOrABadBody) {
  EXPECT_EQ(keep("0", doc).status, 409);  // the number is right, but there are no books
  call("/api/save", "POST", "{}");
  struct {
    std::optional<std::string> books;
    std::string body;
    bool cut;
    int status;
  } cases[] = {
      // Made for other books (one save ago, or none yet), or not named as a decimal number.
      {std::nullopt, doc, false, 409}, {"0", doc, false, 409}, {"2", doc, false, 409}, {"", doc, false, 409},
      {" 1", doc, false, 409}, {"1 ", doc, false, 409}, {"+1", doc, false, 409}, {"0x1", doc, false, 409},
      {"18446744073709551617", doc, false, 409},
      // For these books, but not one JSON object, or cut.
      {"1", "[1]", false, 400}, {"1", "{\"a\":", false, 400}, {"1", "{} {}", false, 400}, {"1", "", false, 400},
      {"1", doc, true, 400},
  };
  for (auto& c : cases) {
    Response res = keep(c.books, c.body, c.cut);
    std::string what = c.books.value_or("(none)") + " " + c.body;
    EXPECT_EQ(res.status, c.status) << what;
    EXPECT_EQ(json(res)["error"], c.status == 409 ? "the books changed since" : "not a first screen") << what;
    EXPECT_FALSE(fs::exists(cache())) << what;
  }
  // A file that cannot be written: the reason is answered and logged.
  fs::create_directory(cache());
  Response res = keep("1", doc);
  EXPECT_EQ(res.status, 500);
  std::string error = json(res)["error"];
  EXPECT_NE(error.find("first-screen.cache"), std::string::npos) << error;
  EXPECT_TRUE(logTail(host_.logFile(), 1)->back().ends_with("first screen not kept: " + error));
  EXPECT_EQ(call("/api/first-screen").status, 404);
}

TEST_F(Api, LogEntryIsCutAndKeptOnOneLine) {
  call("/api/log", "POST", R"({"MESSAGE":"line one\nline two"})");
  call("/api/log", "POST", R"({"message":")" + std::string(600, 'm') + "\"}");
  call("/api/log", "POST", R"({"message":"forged\r2026/01/01 00:00:00 entry\u2028\u0000\u001b[2J\u0085"})");
  call("/api/log", "POST", "not json");
  EXPECT_EQ(json(call("/api/log", "POST", R"({"message":7})"))["ok"], true);
  auto tail = logTail(host_.logFile(), 3);
  EXPECT_TRUE(tail->at(0).ends_with(" app error: line one line two")) << tail->at(0);
  EXPECT_TRUE(tail->at(1).ends_with(" app error: " + std::string(500, 'm')));
  EXPECT_TRUE(tail->at(2).ends_with(" app error: forged 2026/01/01 00:00:00 entry   [2J")) << tail->at(2);  // the last blank is trimmed with the file
}

TEST_F(Api, ALogEntryIsNeverCutInsideACharacter) {
  // 499 ASCII bytes and a two-byte "é": a cut at 500 bytes would split the character.
  call("/api/log", "POST", R"({"message":")" + std::string(499, 'a') + "\u00e9\"}");
  Response res = call("/api/state");
  EXPECT_EQ(res.status, 200);
  std::string last = json(res)["log_tail"].back();
  EXPECT_TRUE(last.ends_with(" app error: " + std::string(499, 'a'))) << last;
}

TEST_F(Api, OpenChoosesOnlyKnownFolders) {
  EXPECT_EQ(call("/api/open", "POST", R"({"what":"data"})").status, 200);
  for (const char* body : {R"({"what":"Data"})", R"({"what":"backup"})", "{}", "junk"}) {
    Response res = call("/api/open", "POST", body);
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_EQ(json(res)["error"], "nothing to open");
  }
  host_.settings.backupFolder = (dir_.path / "usb").string();
  EXPECT_EQ(call("/api/open", "POST", R"({"what":"backup"})").status, 200);
  EXPECT_TRUE(fs::is_directory(dir_.path / "usb" / "Tillwright Backups"));
}

TEST_F(Api, StateBeforeAnySave) {
  host_.user = "alice";
  Json s = json(call("/api/state"));
  EXPECT_EQ(s["user"], "alice");
  EXPECT_EQ(s["ok"], true);
  EXPECT_EQ(s["version"], "1.2.0");
  EXPECT_EQ(s["data_size"], 0);
  EXPECT_EQ(s["last_save_at"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(s["backup"]["last_at"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(s["unreadable"], "");
  EXPECT_EQ(s["support_email"], "");
  EXPECT_TRUE(s["log_tail"].is_array());
}

TEST_F(Api, UnknownPathsAre404FromTheFileHandler) {
  for (const char* path : {"/api/foo", "/api/backup", "/api/backup/later", "/nothing.png"}) {
    Response res = call(path);
    EXPECT_EQ(res.status, 404) << path;
    ASSERT_TRUE(res.header("X-TW-Server")) << path;
    EXPECT_FALSE(res.header("Cache-Control")) << path;
  }
  Request bad{"GET", "/", "evil.example:47822", std::nullopt, "", false, std::nullopt};
  Response res = route(host_, bad);
  EXPECT_EQ(res.status, 403);
  EXPECT_EQ(res.contentType, "text/plain; charset=utf-8");
}

TEST_F(Api, PageIsServedWithoutCachingFontsWithout) {
  Response page = call("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(*page.header("Cache-Control"), "no-store");
  EXPECT_NE(page.staticBody.find("<html"), std::string_view::npos);
  EXPECT_EQ(call("/index.html").staticBody, page.staticBody);
}

}  // namespace
}  // namespace tw
