/*
 * Turns the events that come with a save into sealed lines of a hash chain, and recognises such
 * lines when they are read back. splitSave cuts a request body into events and books. chainLine
 * then writes one line per event, moving the caller's ChainEnd on so that the next call links to
 * it. chainLink does the reverse for a finished line, and eventId serves both new events and lines
 * already stored.
 */
#include "history_line.hpp"

#include "decimal.hpp"
#include "http_types.hpp"
#include "json_check.hpp"
#include "json_fields.hpp"
#include "random_hex.hpp"
#include "sha256.hpp"

namespace tw {
namespace {

constexpr std::string_view kBlank = " \t\r";  // JSON's white space but the "\n" that ends a line
constexpr size_t kHashDigits = 64;
// Shared by chainLine and chainLink: with any of these changed, lines already stored would no
// longer be taken as links.
constexpr std::string_view kHead = "{\"n\":", kPrev = ",\"prev\":\"", kUser = "\",\"user\":",
                           kHash = ",\"hash\":\"", kTail = "\"}";

std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Whether text (trimmed) is one JSON object with at least one member.
bool isEventObject(std::string_view text) {
  // The size test rules out "{}"; the last test rules out "{ }", whose first character after the
  // brace and blanks is "}".
  return text.size() > 2 && text.front() == '{' && wellFormedJson(text) &&
         text[text.find_first_not_of(" \t\r\n", 1)] != '}';
}

// True for empty text too, which chainLink relies on when prev is empty.
bool isLowerHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

Status splitSave(std::string_view header, std::string_view body, std::vector<Event>& events,
                 std::string_view& books) {
  auto size = decimalNumber(header);
  if (!size) return Status::fail(std::string(kHistoryHeader) + " is not a number of bytes");
  if (*size > body.size()) return Status::fail(std::string(kHistoryHeader) + " counts more bytes than the save holds");
  std::string_view lines = body.substr(0, *size);
  // The final "\n" guarantees that each find in the loop below succeeds.
  if (lines.empty() || lines.back() != '\n') return Status::fail("the events of the save are not whole lines");
  std::vector<Event> found;
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find('\n', start);
    std::string_view text = trimmed(lines.substr(start, end - start));
    if (!isEventObject(text))
      return Status::fail("event " + std::to_string(found.size() + 1) +
                          " of the save is not one JSON object with at least one member");
    found.push_back({text, eventId(text)});
    start = end + 1;
  }
  // Set only once every line has passed, so a failure leaves the caller's values alone.
  events = std::move(found);
  books = body.substr(*size);
  return Status::fine();
}

std::string chainLine(ChainEnd& end, std::string_view user, std::string_view event) {
  std::uint64_t n = end.n + 1;
  // A user name that is not UTF-8 (a POSIX account may have one) is written with replacement
  // characters: every line stays valid JSON.
  std::string line = std::string(kHead) + std::to_string(n) + std::string(kPrev) + end.hash + std::string(kUser) +
                     Json(std::string(user)).dump(-1, ' ', false, Json::error_handler_t::replace) + ",";
  // Drops the event's outer braces, so it must arrive trimmed and with at least one member, or the
  // commas around it would break the JSON.
  line.append(event.substr(1, event.size() - 2));
  std::string hash = hexText(sha256(line));
  line += std::string(kHash) + hash + std::string(kTail) + "\n";
  end = {n, std::move(hash)};
  return line;
}

std::optional<ChainEnd> chainLink(std::string_view line) {
  // The minimum length also keeps the subtractions for hashAt and sealedEnd from wrapping below
  // zero.
  if (line.size() < kHead.size() + kPrev.size() + kUser.size() + kHash.size() + kHashDigits + kTail.size() ||
      !line.starts_with(kHead) || !line.ends_with(kTail))
    return std::nullopt;
  size_t digitsEnd = line.find_first_not_of("0123456789", kHead.size());
  auto n = decimalNumber(line.substr(kHead.size(), digitsEnd - kHead.size()));
  if (!n || *n == 0 || digitsEnd == std::string_view::npos) return std::nullopt;

  std::string_view prev = line.substr(digitsEnd);
  if (!prev.starts_with(kPrev)) return std::nullopt;
  prev.remove_prefix(kPrev.size());
  size_t prevDigits = prev.starts_with('"') ? 0 : kHashDigits;
  if (!isLowerHex(prev.substr(0, prevDigits)) || !prev.substr(prevDigits).starts_with(kUser)) return std::nullopt;
  // Where the user value starts: for n 1 with an empty prev, 15 + 0 + 9 = 24.
  size_t userAt = line.size() - prev.size() + prevDigits + kUser.size();

  size_t hashAt = line.size() - kTail.size() - kHashDigits;
  size_t sealedEnd = hashAt - kHash.size();
  std::string_view hash = line.substr(hashAt, kHashDigits);
  // The hash is located from the line's end, so a "hash" member inside the event is not mistaken
  // for it.
  if (sealedEnd < userAt || line.substr(sealedEnd, kHash.size()) != kHash || !isLowerHex(hash) ||
      hexText(sha256(line.substr(0, sealedEnd))) != hash || !wellFormedJson(line))
    return std::nullopt;
  return ChainEnd{*n, std::string(hash)};
}

std::optional<std::string> eventId(std::string_view text) {
  auto j = parseJson(text);
  if (!j) return std::nullopt;
  return textMember(*j, "id");
}

}  // namespace tw
