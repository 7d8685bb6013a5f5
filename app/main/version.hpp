// The product's fixed words: its version (log line, X-TW-Server header, replies) and the name used
// in messages, which stays "Tillwright" whatever product_name a reseller configures.
#pragma once

namespace tw {

inline constexpr const char* kVersion = "1.2.0";
inline constexpr const char* kProduct = "Tillwright";

}  // namespace tw
