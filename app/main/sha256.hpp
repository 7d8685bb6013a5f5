// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104), written here because neither system the host
// runs on offers them to it without a library of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view message);

Digest hmacSha256(std::string_view key, std::string_view message);

}  // namespace tw
