// SHA-256 against the examples of FIPS 180-4 and HMAC-SHA256 against the test cases of RFC 4231.
#include "sha256.hpp"

#include <gtest/gtest.h>

#include "random_hex.hpp"

namespace tw {
namespace {

// The rows aim at the padding, which adds one marker byte and an 8-byte length: 56 + 1 + 8 = 65
// exceeds the 64-byte block. A million bytes fill exactly 15625 blocks, so there the padding takes
// a block of its own.
TEST(Sha256, StandardExamples) {
  struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the last block, which takes a second one.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Only 60 characters of the message are shown, or a failure would print a million.
  for (auto& c : cases) EXPECT_EQ(hexText(sha256(c.message)), c.digest) << c.message.substr(0, 60);
}

// The keys fall on both sides of the 64-byte block: shorter ones are padded with zeros, while the
// 131-byte ones are hashed first.
TEST(HmacSha256, Rfc4231TestCases) {
  std::string ascending;
  // Builds the 25-byte key 0x01 to 0x19.
  for (char b = 1; b <= 25; ++b) ascending += b;
  struct {
    std::string key, data;
    const char* mac;  // test case 5 gives only the first 128 bits
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {ascending, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (auto& c : cases) {
    std::string mac = c.mac;
    // Compares only as many hex digits as the table gives: 32 for the truncated case, 64 for the
    // others.
    EXPECT_EQ(hexText(hmacSha256(c.key, c.data)).substr(0, mac.size()), mac) << c.data;
  }
}

}  // namespace
}  // namespace tw
