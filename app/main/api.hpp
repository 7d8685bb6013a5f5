// The request handler of the local HTTP service: the router, the guard in front of /api/, the JSON
// reply conventions and every endpoint. Maps a request to a reply and never sees a socket.
#pragma once

#include <optional>
#include <string_view>

#include "host.hpp"
#include "http_types.hpp"
#include "json_fields.hpp"

namespace tw {

inline constexpr size_t kDecodeLimit = 1048576;   // bytes of a request record that are read
inline constexpr size_t kSaveLimit = 209715200;   // bytes of a save that are read

// Answers one request. Thread-safe: requests run concurrently.
Response route(Host& host, const Request& req);

// What may be read of this request's body, from its method, path, Host, X-TW and session key (its
// body is not there yet): a request the guard refuses, or whose method its endpoint refuses, is
// answered at once so that no page can make the host hold a body it will never use; a save may be
// large, a first screen middling, every other endpoint reads at most a small record.
// A request that passes the guard with the session key is keyed: it may take one of the
// connections kept for the page.
BodyRule bodyRule(const Host& host, const Request& head);

// Whether the Host header is exactly "127.0.0.1:<port>" or "localhost:<port>".
bool hostOK(int listenPort, const std::optional<std::string>& hostHeader);

// The first JSON value within the first 1 MiB of body; nullopt when there is none (a longer body is
// cut, which leaves its JSON incomplete).
std::optional<Json> decode(std::string_view body);

// The reply of /api/state.
Json stateView(Host& host);

// For the endpoints: a JSON reply (the value and a line break, as application/json), and a
// failure {"ok": false, "error": message} with the given status.
void reply(Response& res, int status, const Json& value);
void fail(Response& res, int status, const std::string& message);

}  // namespace tw
