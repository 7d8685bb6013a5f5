/*
 * Runs JSON texts through decodeConfig and compares the resulting Config field by field with an
 * expected one, so a case also pins the fields its text leaves out. A separate test takes the path
 * through loadConfig with a file that does not exist.
 */
#include "config.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

struct ConfigCase {
  // Becomes the test's name suffix, so it must be unique among the cases and hold only letters,
  // digits and underscores.
  const char* name;
  const char* text;
  // Filled by position: product name, support email, support URL, port.
  Config want;
};

class DecodeConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(DecodeConfig, Decodes) {
  const ConfigCase& c = GetParam();
  Config got = decodeConfig(c.text);
  EXPECT_EQ(got.productName, c.want.productName);
  EXPECT_EQ(got.supportEmail, c.want.supportEmail);
  EXPECT_EQ(got.supportUrl, c.want.supportUrl);
  EXPECT_EQ(got.port, c.want.port);
}

// Follows Config's own initialisers, so cases using it still pass when a default changes.
const Config kDefaults{};

// Members are judged one by one: with port "48000" and product_name 7, both keep their defaults
// (47822, "Tillwright") while support_email still applies. Ports 0 and -5 give 47822, but 1 stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeConfig,
    testing::Values(
        ConfigCase{"empty_file", "", kDefaults},
        ConfigCase{"not_json", "port=5000", kDefaults},
        ConfigCase{"not_an_object", "[1,2]", kDefaults},
        ConfigCase{"all_members",
                   R"({"product_name":"Shop Books","support_email":"help@example.com","support_url":"https://example.com/help","port":50000})",
                   {"Shop Books", "help@example.com", "https://example.com/help", 50000}},
        ConfigCase{"keys_ignore_case", R"({"PRODUCT_NAME":"Books","Port":48000})", {"Books", "", "", 48000}},
        ConfigCase{"last_of_differently_cased_keys_wins", R"({"port":48000,"PORT":48100})", {"Tillwright", "", "", 48100}},
        ConfigCase{"wrong_types_skipped_others_apply",
                   R"({"port":"48000","product_name":7,"support_email":"a@b.c"})", {"Tillwright", "a@b.c", "", 47822}},
        ConfigCase{"fraction_is_not_a_port", R"({"port":48000.5})", kDefaults},
        ConfigCase{"port_beyond_int_skipped", R"({"port":99999999999})", kDefaults},
        ConfigCase{"unknown_members_ignored", R"({"colour":"red","nested":{"port":1}})", kDefaults},
        ConfigCase{"port_zero_is_default", R"({"port":0})", kDefaults},
        ConfigCase{"negative_port_is_default", R"({"port":-5})", kDefaults},
        ConfigCase{"port_one_kept", R"({"port":1})", {"Tillwright", "", "", 1}},
        ConfigCase{"empty_product_name_kept", R"({"product_name":""})", {"", "", "", 47822}}),
    [](const auto& info) { return std::string(info.param.name); });

// Spells the defaults out, so changing one in Config fails here.
TEST(LoadConfig, MissingFileGivesDefaults) {
  Config c = loadConfig("/nonexistent/folder/config.json");
  EXPECT_EQ(c.productName, "Tillwright");
  EXPECT_EQ(c.supportEmail, "");
  EXPECT_EQ(c.supportUrl, "");
  EXPECT_EQ(c.port, 47822);
}

}  // namespace
}  // namespace tw
