// libFuzzer target: the well-formedness check the host runs over every save. It must never crash,
// read out of bounds or recurse (any nesting depth), and must agree with nlohmann's parser, apart
// from where nlohmann is knowingly stricter or looser than JSON's grammar: it skips a leading
// byte-order mark and stops at a NUL byte (neither may stand in JSON text), and it refuses a lone
// surrogate escape (such as "\ud800") and a number too large for a double (such as 1e999), both of
// which the grammar allows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_check.hpp"

namespace {

using Json = nlohmann::json;

// Takes every event and keeps the reason of a refusal.
struct Events : nlohmann::json_sax<Json> {
  std::string refusal;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    refusal = e.what();
    return false;
  }
};

bool refusedForAllowedText(const std::string& refusal) {
  return refusal.find("surrogate") != std::string::npos || refusal.find("number overflow") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool ours = tw::wellFormedJson(text);
  if (text.find('\0') != std::string_view::npos) {
    if (ours) __builtin_trap();
    return 0;
  }
  Events events;
  bool theirs = Json::sax_parse(text, &events);
  if (theirs && !ours && !text.starts_with("\xEF\xBB\xBF")) __builtin_trap();
  if (ours && !theirs && !refusedForAllowedText(events.refusal)) __builtin_trap();
  return 0;
}
