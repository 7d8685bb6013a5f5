/*
 * Checks wellFormedJson, which decides whether a whole text is exactly one JSON value. A fixed
 * table covers the edges of the grammar, malformed UTF-8 and very deep nesting. A folder of
 * conformance files, named by TW_JSON_CORPUS, adds outside cases, with the expected verdict taken
 * from each file's name.
 */
#include "json_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.hpp"

namespace tw {
namespace {

TEST(WellFormedJson, Table) {
  struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"{}", true},
      {" [1, -0.5e+3, 2E-2, true, false, null, \"a\\u00e9\\n\"] ", true},
      {"{\"a\":{\"b\":[{}]},\"c\":\"\"}", true},
      {"\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\"", true},  // 2-, 3- and 4-byte UTF-8
      {"0", true},
      {"", false},
      {"   ", false},
      {"{", false},
      {"{\"a\"}", false},
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[-]", false},
      {"[1e]", false},
      {"{a:1}", false},
      {"['a']", false},
      {"[\"tab\there\"]", false},
      {"[\"\\x\"]", false},
      {"[\"\\u12G4\"]", false},
      {"[tru]", false},
      {"[1] [2]", false},
      {"{}x", false},
      {"\"\xC0\xAF\"", false},          // overlong
      {"\"\xED\xA0\x80\"", false},      // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", false},  // above U+10FFFF
      {"\"\xE2\x9C\"", false},          // cut short
      {"\"\xFF\"", false},
      {std::string(200000, '[') + std::string(200000, ']'), true},
      {std::string(200000, '['), false},
  };
  // Nesting 200000 deep has to give a verdict, so a checker that recursed once per bracket could
  // run out of stack here. The failure message shows 40 bytes at most, because those rows are
  // 200000 or 400000 bytes long.
  for (auto& c : cases) EXPECT_EQ(wellFormedJson(c.text), c.ok) << c.text.substr(0, 40);
}

// JSONTestSuite: every y_ file is well-formed, every n_ file is not (i_ files may go either way).
TEST(WellFormedJson, ConformanceSuite) {
  std::filesystem::path corpus = TW_JSON_CORPUS;
  // The corpus is optional: without the folder the test reports itself as skipped.
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    bool expected = name.starts_with("y_");
    // Files with another prefix are not even read.
    if (expected || name.starts_with("n_")) {
      EXPECT_EQ(wellFormedJson(readText(entry.path())), expected) << name;
    }
  }
}

}  // namespace
}  // namespace tw
