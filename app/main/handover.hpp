// The proof that lets a new start hand its window to a host already running: a new start that
// finds its port taken sends the server there a fresh random challenge, and only a host that holds
// the session key kept in the data folder can answer it. The answer is bound to the port the host
// listens on, so a server squatting on another port gains nothing by passing the challenge on to
// the real host. The window, with the key in its address, goes only to a host that proved itself.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tw {

// The path a running host answers challenges on. It needs no key: the asker proves nothing, the
// answer proves the host.
inline constexpr const char* kProvePath = "/api/prove";

// Whether text is a challenge as a new start sends it: 64 lower-case hex digits.
bool isChallenge(std::string_view text);

// The answer of the host holding key and listening on port to challenge (64 hex digits).
std::string handoverProof(std::string_view key, int port, std::string_view challenge);

// Whether the server on 127.0.0.1:port answers a fresh challenge, within limit, with the proof
// that it holds key. False when the system gives no random numbers for the challenge.
bool provesKey(int port, std::string_view key, std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace tw
