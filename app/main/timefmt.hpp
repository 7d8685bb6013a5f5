// Time as the host writes it: RFC 3339 in local time for files and replies, and the local date and
// clock texts of log lines and file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clock.hpp"

namespace tw {

// "2025-03-04T09:15:02.1234567-05:00": local time with its offset ("Z" when the offset is zero),
// up to nine fractional digits with trailing zeros dropped; nullopt gives "0001-01-01T00:00:00Z".
std::string rfc3339(const Time& t);

// Reads any RFC 3339 text with an offset or "Z". The zero time reads as an unset Time; text that
// is not RFC 3339 gives nullopt.
std::optional<Time> parseRfc3339(std::string_view text);

std::string localDate(TimePoint t);   // "2025-03-04"
std::string logStamp(TimePoint t);    // "2025/03/04 09:15:02"
std::string localClock(TimePoint t);  // "091502"

}  // namespace tw
