/*
 * Makes a session key, keeps it in a file in the data folder and builds the window's address
 * around it. A key that writeKeyFile stores comes back through readKeyFile, and sameKey compares a
 * given key with it. Nothing here remembers the key: the callers hold it.
 */
#include "session_key.hpp"

#include <vector>

#include "../platform/platform.hpp"
#include "sha256.hpp"
#include "storage.hpp"

namespace tw {

std::string randomHex(size_t bytes) {
  std::vector<std::uint8_t> buf(bytes);
  if (!platform::randomBytes(buf.data(), buf.size())) return "";
  return hexText(buf);
}

std::string newSessionKey() { return randomHex(32); }

bool sameKey(std::string_view given, std::string_view key) {
  if (key.empty() || given.size() != key.size()) return false;
  unsigned char diff = 0;
  // Differences pile up in diff with no early exit, so the time taken does not show how many
  // leading characters matched.
  for (size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ key[i]);
  return diff == 0;
}

std::filesystem::path keyFile(const std::filesystem::path& dataDir) { return dataDir / "session.key"; }

Status writeKeyFile(const std::filesystem::path& dataDir, std::string_view key) {
  return writeFileAtomic(keyFile(dataDir), key);
}

std::string readKeyFile(const std::filesystem::path& dataDir) {
  std::string key;
  if (!readFile(keyFile(dataDir), key)) return "";
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return key;
}

std::string windowAddress(int port, std::string_view key) {
  std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  if (!key.empty()) address += "#k=" + std::string(key);
  return address;
}

}  // namespace tw
