/*
 * Computes SHA-256 digests, and keyed HMAC digests on top of them. sha256 feeds a State the
 * message's whole 64-byte blocks in order, then one or two padded blocks built on the stack, and
 * reads the digest out last. hmacSha256 runs sha256 twice over differently masked copies of the
 * key. Nothing is kept between calls.
 */
#include "sha256.hpp"

namespace tw {
namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr size_t kBlock = 64;

// n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value; the callers
// here use 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The hash value as it takes in whole 64-byte blocks.
class State {
 public:
  // Reads exactly 64 bytes at block. The sums are meant to wrap modulo 2^32, which unsigned
  // arithmetic guarantees.
  void take(const std::uint8_t* block) {
    std::uint32_t w[64];
    // The first 16 words are the block read big-endian, whatever the machine's own byte order:
    // bytes 61 62 63 80 give 0x61626380.
    for (int t = 0; t < 16; ++t)
      w[t] = std::uint32_t(block[4 * t]) << 24 | std::uint32_t(block[4 * t + 1]) << 16 |
             std::uint32_t(block[4 * t + 2]) << 8 | std::uint32_t(block[4 * t + 3]);
    for (int t = 16; t < 64; ++t) {
      std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int t = 0; t < 64; ++t) {
      std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[t] + w[t];
      std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The variables shift down one place from the last to the first, so each is copied before it
      // is overwritten; t1 and t2 were taken from the old values.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e, h_[5] += f, h_[6] += g, h_[7] += h;
  }

  Digest digest() const {
    Digest out;
    // Each word goes out high byte first: 0x6a09e667 becomes 6a 09 e6 67.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
    return out;
  }

 private:
  std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
};

}  // namespace

Digest sha256(std::string_view message) {
  State state;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
  size_t whole = message.size() - message.size() % kBlock;
  for (size_t at = 0; at < whole; at += kBlock) state.take(bytes + at);
  // The rest, the 0x80 byte, zeros, and the message's length in bits: one block or two.
  std::uint8_t tail[2 * kBlock] = {};
  size_t rest = message.size() - whole;
  for (size_t i = 0; i < rest; ++i) tail[i] = bytes[whole + i];
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length need 9 bytes after the rest. With 55 bytes left they just
  // fill one block (55 + 9 = 64); with 56 they need a second.
  size_t tailSize = rest + 1 + 8 <= kBlock ? kBlock : 2 * kBlock;
  std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
  // The bit count goes big-endian into the last 8 bytes: a 3-byte message has 24 bits, so the
  // final byte is 0x18 and the seven before it are 0.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (size_t at = 0; at < tailSize; at += kBlock) state.take(tail + at);
  return state.digest();
}

Digest hmacSha256(std::string_view key, std::string_view message) {
  std::string block(kBlock, '\0');
  // A key longer than a block is replaced by its 32-byte digest; a shorter one keeps the zero
  // bytes that fill up the block. A key of exactly 64 bytes is used as it is.
  if (key.size() > kBlock) {
    Digest short_ = sha256(key);
    std::copy(short_.begin(), short_.end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  std::string inner(block), outer(block);
  for (size_t i = 0; i < kBlock; ++i) {
    inner[i] = static_cast<char>(inner[i] ^ 0x36);
    outer[i] = static_cast<char>(outer[i] ^ 0x5c);
  }
  inner.append(message);
  Digest innerHash = sha256(inner);
  outer.append(reinterpret_cast<const char*>(innerHash.data()), innerHash.size());
  return sha256(outer);
}

}  // namespace tw
