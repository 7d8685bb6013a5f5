// Numbers as requests spell them in headers and queries (a books sequence number, a count or an
// offset of bytes): decimal digits alone.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace tw {

// The number text spells in decimal digits alone (no sign, no white space); nullopt for anything
// else or a number beyond 64 bits.
inline std::optional<std::uint64_t> decimalNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* end = text.data() + text.size();
  std::uint64_t value = 0;
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace tw
