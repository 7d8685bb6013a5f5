#include "history.hpp"

#include <cerrno>
#include <cstdio>

#include "../platform/platform.hpp"
#include "storage.hpp"

namespace tw {
namespace fs = std::filesystem;
namespace {

// The lines of an open file from its end backwards, read a block at a time: the first one given is
// whatever follows the last "\n" (empty when the file ends in one), the last the file's first line.
class LinesFromEnd {
 public:
  LinesFromEnd(std::FILE* file, std::uint64_t size) : file_(file), unread_(size) {}

  // The line before the ones already given, without its "\n"; false at the start of the file, or
  // when reading failed (then failed() tells).
  bool previous(std::string& line) {
    for (;;) {
      if (size_t newline = pending_.rfind('\n'); newline != std::string::npos) {
        line.assign(pending_, newline + 1);
        pending_.resize(newline);
        return true;
      }
      if (unread_ == 0) {
        if (done_) return false;
        done_ = true;
        line = std::move(pending_);
        pending_.clear();
        return true;
      }
      if (!readBlock()) return false;
    }
  }

  bool failed() const { return failed_; }

 private:
  // Puts the bytes before those pending in front of them: at least a block, and as many as are
  // pending, so that a long line costs copies of no more than twice its length in all.
  bool readBlock() {
    constexpr std::uint64_t kBlock = 65536;
    std::uint64_t n = std::min<std::uint64_t>(unread_, std::max<std::uint64_t>(kBlock, pending_.size()));
    std::string block(static_cast<size_t>(n), '\0');
    unread_ -= n;
    if (!seekFile(file_, unread_) || std::fread(block.data(), 1, block.size(), file_) != block.size()) {
      failed_ = true;
      return false;
    }
    pending_.insert(0, block);
    return true;
  }

  std::FILE* file_;
  std::uint64_t unread_;  // bytes before those read so far
  std::string pending_;   // read, not yet given
  bool done_ = false;
  bool failed_ = false;
};

}  // namespace

fs::path historyPath(const fs::path& dataDir) { return dataDir / "history.jsonl"; }

fs::path historyCopyName(const fs::path& booksCopy) {
  fs::path name = booksCopy;
  return name.replace_extension(".history.jsonl");
}

Status copyHistoryBeside(const fs::path& dataDir, const fs::path& booksCopy) {
  std::string bytes;
  if (Status st = readFile(historyPath(dataDir), bytes); !st) return st.missing ? Status::fine() : st;
  return writeFileAtomic(historyCopyName(booksCopy), bytes);
}

Status linkHistoryBeside(const fs::path& dataDir, const fs::path& booksCopy) {
  std::error_code ec;
  fs::create_hard_link(historyPath(dataDir), historyCopyName(booksCopy), ec);
  if (!ec) return Status::fine();
  if (ec == std::errc::no_such_file_or_directory) return Status::fine();
  return copyHistoryBeside(dataDir, booksCopy);
}

Status History::learn(const fs::path& file, Logger& log) {
  learned_ = false;
  end_ = {};
  std::error_code ec;
  std::uint64_t size = fs::file_size(file, ec);
  if (ec == std::errc::no_such_file_or_directory) {
    learned_ = true;
    return Status::fine();
  }
  std::FILE* f = ec ? nullptr : openFile(file, "rb");
  if (!f) return ec ? Status::fromCode("read", pathText(file), ec) : Status::fromErrno("open", pathText(file), errno);

  LinesFromEnd lines(f, size);
  std::string line, unfinished;
  lines.previous(unfinished);
  size_t seen = 0, passedOver = 0;
  bool found = false;
  while ((!found || seen < kIdsLearned) && lines.previous(line)) {
    if (seen++ < kIdsLearned)
      if (auto id = eventId(line)) ids_.insert(std::move(*id));
    if (found) continue;
    if (auto link = chainLink(line)) {
      end_ = std::move(*link);
      found = true;
    } else {
      ++passedOver;
    }
  }
  std::fclose(f);
  if (lines.failed()) return Status::fail("read " + pathText(file) + ": the file could not be read to its end");

  if (!unfinished.empty()) {
    fs::resize_file(file, size - unfinished.size(), ec);
    if (ec) return Status::fromCode("truncate", pathText(file), ec);
    log.write("history of changes: cut off an unfinished last line of " + std::to_string(unfinished.size()) +
              " bytes, the events of a save that never completed");
  }
  if (passedOver)
    log.write("history of changes: " + std::to_string(passedOver) +
              " line(s) at its end are not lines of its chain (edited by hand?); the chain goes on from " +
              (found ? "line " + std::to_string(end_.n) : std::string("the start")));
  learned_ = true;
  return Status::fine();
}

Status History::append(const fs::path& file, const std::vector<Event>& events, std::string_view user, Logger& log) {
  if (!learned_)
    if (Status st = learn(file, log); !st) return st;
  ChainEnd end = end_;
  std::unordered_set<std::string> added;
  std::string lines;
  for (const Event& event : events) {
    if (event.id && (ids_.contains(*event.id) || !added.insert(*event.id).second)) continue;
    lines += chainLine(end, user, event.text);
  }
  if (lines.empty()) return Status::fine();

  std::FILE* f = openFile(file, "ab");
  if (!f) return Status::fromErrno("open", pathText(file), errno);
  std::string shown = pathText(file);
  Status st;
  if (std::fwrite(lines.data(), 1, lines.size(), f) != lines.size() || std::fflush(f) != 0)
    st = Status::fromErrno("write", shown, errno);
  else if (!platform::flushFile(f))
    st = Status::fromErrno("sync", shown, errno);
  if (std::fclose(f) != 0 && st.ok()) st = Status::fromErrno("close", shown, errno);
  if (!st) {
    learned_ = false;  // some of the lines may be in the file
    return st;
  }
  end_ = std::move(end);
  ids_.merge(added);
  return st;
}

}  // namespace tw
