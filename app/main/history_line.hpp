// The lines of history.jsonl, the history of changes to the books, and the events a save brings
// for it. The page describes each change as an event, a JSON object of its own making with an
// "id"; the host seals each into one line of a chain:
//
//   {"n":<N>,"prev":"<hash of line N-1; empty on line 1>","user":<OS user>,<the event's members>,"hash":"<hash>"}
//
// where hash is the SHA-256, in lower-case hex, of the line's bytes before ,"hash":". The event's
// members are its bytes as sent, never written anew, so what the page hashed or signed stays as it
// was. A line cannot be changed, taken out or moved without every later line telling so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status.hpp"

namespace tw {

struct Event {
  std::string_view text;          // one JSON object as the page sent it, white space around it trimmed
  std::optional<std::string> id;  // its "id", by which a save sent again is known; nullopt when none
};

// Splits the body of a save into its events and its books, as X-TW-History (`header`) tells: the
// first `header` bytes (decimalNumber) are one or more lines, each ending in "\n" and holding one
// JSON object with at least one member; the rest is the books. On failure the message for the page
// (for a 400), and nothing set.
Status splitSave(std::string_view header, std::string_view body, std::vector<Event>& events,
                 std::string_view& books);

// The end of the chain: the last line's n and hash; {0, ""} before the first line.
struct ChainEnd {
  std::uint64_t n = 0;
  std::string hash;
  bool operator==(const ChainEnd&) const = default;
};

// The line for event after end, with its "\n"; end becomes the new line's n and hash.
std::string chainLine(ChainEnd& end, std::string_view user, std::string_view event);

// The n and hash of a line of the file (without its "\n") that is a line of the chain: in the form
// above, one JSON object, its hash that of its bytes. nullopt for any other (one edited by hand).
std::optional<ChainEnd> chainLink(std::string_view line);

// The "id" member of JSON text, when it is an object with one that is text.
std::optional<std::string> eventId(std::string_view text);

}  // namespace tw
