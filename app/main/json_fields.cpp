/*
 * Parses JSON text and finds members by linear scan, reporting failure as an empty result;
 * textMember builds on the match member makes.
 */
#include "json_fields.hpp"

namespace tw {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Bytes outside A-Z must match exactly, whatever the locale.
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const Json* found = nullptr;
  // No early exit: in {"Name":1,"name":2}, the key "NAME" finds 2.
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (sameIgnoringCase(it.key(), key)) found = &it.value();
  return found;
}

std::optional<std::string> textMember(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  // The type is tested only on the winning match: {"a":"x","A":1} gives nullopt for "a".
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

}  // namespace tw
