// The session key: a secret the host makes afresh at every start, without which no /api/ request
// is served, so another account on the same PC cannot read or replace the books through the port.
// The window gets it in its address's fragment (which never travels to a server, and never in a
// query or the log); a second start that opens a window on this host reads it from the key file in
// the data folder, which only the user can read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "status.hpp"

namespace tw {

// The request header that carries the key (the goodbye beacon, which cannot set headers, carries
// it as its body).
inline constexpr const char* kKeyHeader = "X-TW-Key";

// A new key: 32 random bytes as 64 hex digits (randomHex); empty when the system gave none.
std::string newSessionKey();

// Whether given is the key, compared in a time that does not depend on where they differ. False
// for an empty key, so a host without one serves nobody.
bool sameKey(std::string_view given, std::string_view key);

// The key file in the data folder.
std::filesystem::path keyFile(const std::filesystem::path& dataDir);

// Replaces the key file with key (mode 0600 on POSIX).
Status writeKeyFile(const std::filesystem::path& dataDir, std::string_view key);

// The key kept in the data folder by the host that runs on it; empty when there is none.
std::string readKeyFile(const std::filesystem::path& dataDir);

// The window's address on port: "http://127.0.0.1:<port>/", followed by "#k=<key>" when a key is
// given.
std::string windowAddress(int port, std::string_view key);

}  // namespace tw
