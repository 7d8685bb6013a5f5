#include "config.hpp"

#include <climits>

#include "json_fields.hpp"
#include "storage.hpp"

namespace tw {

Config decodeConfig(std::string_view text) {
  Config c;
  if (auto j = parseJson(text)) {
    if (auto v = textMember(*j, "product_name")) c.productName = *v;
    if (auto v = textMember(*j, "support_email")) c.supportEmail = *v;
    if (auto v = textMember(*j, "support_url")) c.supportUrl = *v;
    // Whole numbers only: 1.5 or "80" is the wrong type, and so is a number no int can hold.
    if (const Json* p = member(*j, "port"); p && p->is_number_integer()) {
      bool fits = p->is_number_unsigned() ? p->get<unsigned long long>() <= INT_MAX
                                          : p->get<long long>() >= INT_MIN && p->get<long long>() <= INT_MAX;
      if (fits) c.port = p->get<int>();
    }
  }
  if (c.port < 1) c.port = kDefaultPort;
  return c;
}

Config loadConfig(const std::filesystem::path& file) {
  std::string text;
  if (!readFile(file, text)) return Config{};
  return decodeConfig(text);
}

}  // namespace tw
