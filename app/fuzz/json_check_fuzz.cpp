// libFuzzer target: the well-formedness check the host runs over every save. It must never crash,
// read out of bounds or recurse (any nesting depth), and must agree with nlohmann's parser, apart
// from two known differences: nlohmann skips a leading byte-order mark, which JSON text may not
// have, and refuses a lone surrogate escape (such as "\ud800"), which JSON's grammar allows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_check.hpp"

namespace {

// Whether text holds a \u escape of a UTF-16 surrogate (D800 to DFFF).
bool hasSurrogateEscape(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i)
    if (text[i] == '\\' && text[i + 1] == 'u' && (text[i + 2] == 'd' || text[i + 2] == 'D')) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool ours = tw::wellFormedJson(text);
  bool theirs = nlohmann::json::accept(text);
  if (theirs && !ours && !text.starts_with("\xEF\xBB\xBF")) __builtin_trap();
  if (ours && !theirs && !hasSurrogateEscape(text)) __builtin_trap();
  return 0;
}
