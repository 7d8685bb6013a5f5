// Bytes as hex text, and random hex text from the system's cryptographic random source, for names
// and secrets no one can guess.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../platform/platform.hpp"

namespace tw {

// Bytes (a digest, a key, a challenge) as lower-case hex digits, two for each.
inline std::string hexText(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// `bytes` random bytes as twice as many lower-case hex digits; empty when the system gave none.
inline std::string randomHex(size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  if (!platform::randomBytes(raw.data(), raw.size())) return "";
  return hexText(raw);
}

}  // namespace tw
