// The host's configuration: config.json beside the executable, read once at start-up.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

inline constexpr int kDefaultPort = 47822;

struct Config {
  std::string productName = "Tillwright";  // product_name: the data folder's name
  std::string supportEmail;                // support_email: empty hides the page's mail button
  std::string supportUrl;                  // support_url: empty hides the page's web button
  int port = kDefaultPort;                 // port: first of the ten ports scanned
};

// Decodes config.json text over the defaults. Text that is not JSON (or not an object) leaves the
// defaults; a member of the wrong type is skipped; unknown members are ignored; names match
// without regard to letter case. A port below 1 becomes 47822.
Config decodeConfig(std::string_view text);

// decodeConfig of the file; a missing or unreadable file gives the defaults.
Config loadConfig(const std::filesystem::path& file);

}  // namespace tw
