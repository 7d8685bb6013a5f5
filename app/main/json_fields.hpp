// Reading records out of JSON objects the way the host's files and requests expect: member names
// match without regard to letter case, and when several members match, the last one in the text
// wins. Values of the wrong type are left for the caller to skip.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

using Json = nlohmann::ordered_json;  // keeps members in document order, so "last one wins" holds

// Parses the whole text as one JSON value; nullopt when it is not well-formed.
std::optional<Json> parseJson(std::string_view text);

// The last member of obj whose name equals key ignoring ASCII case; nullptr when none (or obj is
// not an object).
const Json* member(const Json& obj, std::string_view key);

// The member as text; nullopt when absent or not a JSON string.
std::optional<std::string> textMember(const Json& obj, std::string_view key);

}  // namespace tw
