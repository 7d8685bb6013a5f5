// Random text from the system's cryptographic random source, for names and secrets no one can guess.
#pragma once

#include <string>
#include <vector>

#include "../platform/platform.hpp"

namespace tw {

// `bytes` random bytes as twice as many lower-case hex digits; empty when the system gave none.
inline std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (!platform::randomBytes(raw.data(), raw.size())) return "";
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : raw) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace tw
