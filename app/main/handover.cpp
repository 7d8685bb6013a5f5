#include "handover.hpp"

#include "http_service.hpp"
#include "http_types.hpp"
#include "session_key.hpp"
#include "random_hex.hpp"
#include "sha256.hpp"

namespace tw {

bool isChallenge(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string handoverProof(std::string_view key, int port, std::string_view challenge) {
  // Named for its use, so that no other exchange keyed with the session key can yield it.
  std::string message = "tillwright hand-over\n" + std::to_string(port) + "\n" + std::string(challenge);
  return hexText(hmacSha256(key, message));
}

bool provesKey(int port, std::string_view key, std::chrono::milliseconds limit) {
  std::string challenge = randomHex(32);
  if (challenge.empty()) return false;
  std::string proof = replyHeader(port, kProvePath, {{"X-TW", "1"}, {kChallengeHeader, challenge}}, kProofHeader, limit);
  // The port this start connected to, whatever the server may say about its own.
  return sameKey(proof, handoverProof(key, port, challenge));
}

}  // namespace tw
