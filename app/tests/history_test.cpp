// The history of changes: the events a save brings, the chained lines they become, and the file
// learned from its end at start (a torn last line cut, lines edited by hand passed over, the ids of
// events already there).
#include "history.hpp"

#include <gtest/gtest.h>

#include "log.hpp"
#include "temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

const std::string kEvent1 = R"({"id":"ev-1","at":"2026-12-18T09:30:00Z","what":"invoice 1001 saved","café":true})";
const std::string kEvent2 = R"({ "id" : "ev-2", "total": 12.50 })";
const std::string kHash1 = "c7a6a0311811f0995a6aec856177ba60f84239d36e5d656ccee378a7ef520957";
const std::string kHash2 = "1f91e527b24d09e0b9a8f2afcef368cd9160245871d111451adb352dec258a02";
const std::string kLine1 = R"({"n":1,"prev":"","user":"alice",)"
                           R"("id":"ev-1","at":"2026-12-18T09:30:00Z","what":"invoice 1001 saved","café":true,)"
                           R"("hash":")" + kHash1 + "\"}\n";
const std::string kLine2 = R"({"n":2,"prev":")" + kHash1 + R"(","user":"alice",)" +
                           R"( "id" : "ev-2", "total": 12.50 ,"hash":")" + kHash2 + "\"}\n";

TEST(ChainLine, SealsTheEventAsSentAfterThePreviousLine) {
  ChainEnd end;
  EXPECT_EQ(chainLine(end, "alice", kEvent1), kLine1);
  EXPECT_EQ(end, (ChainEnd{1, kHash1}));
  EXPECT_EQ(chainLine(end, "alice", kEvent2), kLine2);
  EXPECT_EQ(end, (ChainEnd{2, kHash2}));
  // Whatever the user name holds, the line stays one line of JSON.
  ChainEnd other;
  std::string line = chainLine(other, "o\"brien\n", kEvent1);
  EXPECT_TRUE(line.starts_with(R"({"n":1,"prev":"","user":"o\"brien\n","id")")) << line;
}

TEST(ChainLink, ReadsOnlyLinesOfTheChainWhoseHashHolds) {
  auto line = [](const std::string& text) { return text.substr(0, text.size() - 1); };  // without "\n"
  EXPECT_EQ(chainLink(line(kLine1)), (ChainEnd{1, kHash1}));
  EXPECT_EQ(chainLink(line(kLine2)), (ChainEnd{2, kHash2}));
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = line(kLine2);
    return text.replace(text.find(from), from.size(), to);
  };
  std::string upper = kHash2;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const std::string refused[] = {
      edited("12.50", "12.51"),                                   // an amount changed
      edited("\"n\":2", "\"n\":3"),                               // renumbered
      edited("\"n\":2", "\"n\":02"),
      edited(kHash1, std::string(64, '0')),                       // another predecessor
      edited(kHash2, upper),
      edited(",\"hash\"", ", \"hash\""),
      line(kLine2) + " ",
      line(kLine2).substr(0, 100),
      "",
      "{}",
      R"({"n":1,"prev":"","user":"alice","hash":")" + std::string(64, 'a') + "\"}",
  };
  for (const std::string& text : refused) EXPECT_FALSE(chainLink(text)) << text;
}

TEST(SplitSave, EventsThenBooks) {
  const std::string books = R"({"v":1})";
  struct {
    std::string lines;
    std::vector<std::string> events;  // their texts, white space around them trimmed
    std::vector<std::optional<std::string>> ids;
  } cases[] = {
      {"{\"id\":\"a\"}\n", {R"({"id":"a"})"}, {"a"}},
      {"\t{\"id\":\"a\"} \r\n{\"x\":[1,2]}\n", {R"({"id":"a"})", R"({"x":[1,2]})"}, {"a", std::nullopt}},
      {"{\"id\":\"a\",\"x\":{\"id\":\"b\"}}\n", {R"({"id":"a","x":{"id":"b"}})"}, {"a"}},
      {"{\"id\":7}\n", {R"({"id":7})"}, {std::nullopt}},  // an id that is no text is none
  };
  for (auto& c : cases) {
    std::vector<Event> events;
    std::string_view rest;
    std::string body = c.lines + books;
    ASSERT_TRUE(splitSave(std::to_string(c.lines.size()), body, events, rest)) << c.lines;
    EXPECT_EQ(rest, books);
    ASSERT_EQ(events.size(), c.events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].text, c.events[i]);
      EXPECT_EQ(events[i].id, c.ids[i]);
    }
  }
}

TEST(SplitSave, RefusesWhatIsNotAHeaderOfWholeEventLines) {
  const std::string books = R"({"v":1})";
  const std::string notNumber = "X-TW-History is not a number of bytes";
  const std::string tooLong = "X-TW-History counts more bytes than the save holds";
  const std::string notLines = "the events of the save are not whole lines";
  auto notEvent = [](int n) {
    return "event " + std::to_string(n) + " of the save is not one JSON object with at least one member";
  };
  struct {
    std::string header, body, error;
  } cases[] = {
      {"", "{\"a\":1}\n" + books, notNumber},
      {"x", "{\"a\":1}\n" + books, notNumber},
      {"-8", "{\"a\":1}\n" + books, notNumber},
      {"+8", "{\"a\":1}\n" + books, notNumber},
      {"8 ", "{\"a\":1}\n" + books, notNumber},
      {"0x8", "{\"a\":1}\n" + books, notNumber},
      {"18446744073709551616", "{\"a\":1}\n" + books, notNumber},
      {"16", "{\"a\":1}\n" + books, tooLong},
      {"0", books, notLines},
      {"7", "{\"a\":1}\n" + books, notLines},          // the count stops short of the line's end
      {"9", "{\"a\":1}\n{" + books, notLines},
      {"1", "\n" + books, notEvent(1)},
      {"3", "  \n" + books, notEvent(1)},
      {"3", "{}\n" + books, notEvent(1)},
      {"6", "{ \t }\n" + books, notEvent(1)},
      {"4", "[1]\n" + books, notEvent(1)},
      {"4", "\"a\"\n" + books, notEvent(1)},
      {"9", "{\"a\":1}\n\n" + books, notEvent(2)},
      {"15", "{\"a\":1}{\"b\":2}\n" + books, notEvent(1)},
      {"14", "{\"a\":1}\n{\"b\":\n" + books, notEvent(2)},
      {"10", "{\"a\":\"\xff\"}\n" + books, notEvent(1)},
  };
  for (auto& c : cases) {
    std::vector<Event> events;
    std::string_view rest = "untouched";
    Status st = splitSave(c.header, c.body, events, rest);
    EXPECT_EQ(st.error, c.error) << "[" << c.header << "] " << c.body;
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(rest, "untouched");
  }
}

TEST(HistoryCopyName, StandsBesideTheBooksCopy) {
  EXPECT_EQ(historyCopyName("books-2026-12-18.json"), "books-2026-12-18.history.jsonl");
  EXPECT_EQ(historyCopyName("/b/before-restore-2026-12-18-091502-2.json"),
            "/b/before-restore-2026-12-18-091502-2.history.jsonl");
}

class HistoryFile : public testing::Test {
 protected:
  void SetUp() override { log_.open(dir_.path / "test.log"); }

  // Appends events with the given texts, as one save; the status.
  Status save(History& history, std::initializer_list<std::string> texts) {
    std::vector<Event> events;
    for (const std::string& text : texts) events.push_back({text, eventId(text)});
    return history.append(file_, events, "alice", log_);
  }
  std::string lastLog() { return logTail(dir_.path / "test.log", 1)->back(); }

  // The lines of the file, checked as one chain from line 1 (n 1, 2, 3...; each prev the hash
  // before it); the n of the last, or -1 when the chain breaks.
  int chainLength() {
    std::string text = readText(file_);
    ChainEnd end;
    for (size_t start = 0; start < text.size();) {
      size_t newline = text.find('\n', start);
      if (newline == std::string::npos) return -1;
      std::string line = text.substr(start, newline - start);
      auto link = chainLink(line);
      if (!link || link->n != end.n + 1 || line.find("\"prev\":\"" + end.hash + "\"") == std::string::npos) return -1;
      end = *link;
      start = newline + 1;
    }
    return static_cast<int>(end.n);
  }

  TempDir dir_;
  fs::path file_ = dir_.path / "history.jsonl";
  Logger log_;
};

TEST_F(HistoryFile, AMissingFileStartsTheChainAtOne) {
  History history;
  ASSERT_TRUE(history.learn(file_, log_));
  EXPECT_FALSE(fs::exists(file_));
  ASSERT_TRUE(save(history, {kEvent1, kEvent2}));
  EXPECT_EQ(readText(file_), kLine1 + kLine2);
}

TEST_F(HistoryFile, AFileIsAppendedToWithoutBeingLearnedFirst) {
  writeText(file_, kLine1);
  History history;  // never told to learn: the first append does
  ASSERT_TRUE(save(history, {kEvent2}));
  EXPECT_EQ(readText(file_), kLine1 + kLine2);
}

// Events a save sent again, after a failure or a crash, are not appended twice, whether this run
// appended them or they are among the last 2,000 lines of the file at start.
TEST_F(HistoryFile, EventsAlreadyThereAreLeftOut) {
  History history;
  ASSERT_TRUE(save(history, {R"({"id":"a","x":1})", R"({"id":"a","x":2})", R"({"what":"no id"})"}));
  ASSERT_TRUE(save(history, {R"({"id":"a","x":3})", R"({"id":"b"})", R"({"what":"no id"})"}));
  EXPECT_EQ(chainLength(), 4);
  std::string text = readText(file_);
  EXPECT_NE(text.find(R"("id":"a","x":1)"), std::string::npos);
  EXPECT_EQ(text.find(R"("x":2)"), std::string::npos);
  EXPECT_EQ(text.find(R"("x":3)"), std::string::npos);

  // The next run knows the ids of the last 2,000 lines: "b" (line 3 of 2,001) but not "a" (line 1).
  std::vector<std::string> pads;
  for (int i = 0; i < 1997; ++i) pads.push_back(R"({"pad":)" + std::to_string(i) + "}");
  std::vector<Event> events;
  for (const std::string& pad : pads) events.push_back({pad, std::nullopt});
  ASSERT_TRUE(history.append(file_, events, "alice", log_));
  History next;
  ASSERT_TRUE(next.learn(file_, log_));
  ASSERT_TRUE(save(next, {R"({"id":"a","x":4})", R"({"id":"b","x":5})"}));
  EXPECT_EQ(chainLength(), 2002);
  EXPECT_NE(readText(file_).find(R"("id":"a","x":4)"), std::string::npos);
  EXPECT_EQ(readText(file_).find(R"("x":5)"), std::string::npos);
}

// A crash inside an append leaves a line without its "\n": it is cut off at start and the
// chain goes on from the last whole line, also when the lines are longer than a block of the tail.
TEST_F(HistoryFile, AnUnfinishedLastLineIsCutAtStart) {
  const std::string big = R"({"id":"big","pad":")" + std::string(200000, 'x') + "\"}";
  for (std::string first : {std::string(), kLine1}) {
    SCOPED_TRACE(first.empty() ? "only the unfinished line" : "after a whole line");
    History writer;
    writeText(file_, first);
    if (!first.empty()) {
      ASSERT_TRUE(save(writer, {big}));
    }
    std::string whole = readText(file_);
    std::string unfinished = R"({"n":9,"prev":")" + std::string(150000, 'y');
    writeText(file_, whole + unfinished);

    History history;
    ASSERT_TRUE(history.learn(file_, log_));
    EXPECT_EQ(readText(file_), whole);
    EXPECT_TRUE(lastLog().ends_with("history of changes: cut off an unfinished last line of " +
                                    std::to_string(unfinished.size()) +
                                    " bytes, the events of a save that never completed"))
        << lastLog();
    ASSERT_TRUE(save(history, {R"({"id":"big","again":1})", kEvent2}));
    // After a whole line, the event whose id that line holds is left out.
    EXPECT_EQ(chainLength(), first.empty() ? 2 : 3);
    fs::remove(file_);
  }
}

// Lines at the end that are not lines of the chain (changed by hand) stay; the chain goes on from
// the last line that is one, or from the start when none is.
TEST_F(HistoryFile, LinesEditedByHandArePassedOverNeverRemoved) {
  std::string line2edited = kLine2;
  line2edited.replace(line2edited.find("12.50"), 5, "99.00");
  const std::string passed = " at its end are not lines of its chain (edited by hand?); the chain goes on from ";
  struct {
    const char* what;
    std::string text;
    std::string prev;  // of the line appended next
    std::uint64_t n;
    std::string logged;
  } cases[] = {
      {"the last line changed", kLine1 + line2edited, kHash1, 2, "1 line(s)" + passed + "line 1"},
      {"notes added", kLine1 + kLine2 + "a note\n\n", kHash2, 3, "2 line(s)" + passed + "line 2"},
      {"no line of the chain", "a note\n", "", 1, "1 line(s)" + passed + "the start"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(file_, c.text);
    History history;
    ASSERT_TRUE(history.learn(file_, log_));
    EXPECT_TRUE(lastLog().ends_with(c.logged)) << lastLog();
    ASSERT_TRUE(save(history, {R"({"id":"next"})"}));
    std::string text = readText(file_);
    ASSERT_TRUE(text.starts_with(c.text));
    std::string appended = text.substr(c.text.size());
    EXPECT_TRUE(appended.starts_with("{\"n\":" + std::to_string(c.n) + ",\"prev\":\"" + c.prev + "\",")) << appended;
    EXPECT_TRUE(chainLink(appended.substr(0, appended.size() - 1)));
  }
}

TEST_F(HistoryFile, AFailedAppendIsReportedAndTheFileLearnedAgain) {
  History history;
  ASSERT_TRUE(save(history, {kEvent1}));
  fs::remove(file_);
  fs::create_directory(file_);  // nothing can be appended to it now
  Status st = save(history, {kEvent2});
  EXPECT_FALSE(st);
  EXPECT_NE(st.error.find("history.jsonl"), std::string::npos) << st.error;
  fs::remove(file_);
  writeText(file_, kLine1);  // as the file now stands, learned before the next append
  ASSERT_TRUE(save(history, {kEvent2}));
  EXPECT_EQ(readText(file_), kLine1 + kLine2);
}

}  // namespace
}  // namespace tw
