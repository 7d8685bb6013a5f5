// The local HTTP service on the IPv4 loopback address, and the probe that recognises another host
// of this system on a port. The only translation unit that sees Boost.Beast/Asio.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "http_types.hpp"
#include "status.hpp"

namespace tw {

using Handler = std::function<Response(const Request&)>;

// A claimed listening socket on 127.0.0.1.
class Listener {
 public:
  struct Impl;
  explicit Listener(std::unique_ptr<Impl> impl);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Accepts connections until accepting fails for good, serving them all from one io_context on a
  // small fixed pool of threads (the calling thread among them): 10 seconds to read a request's
  // header, no limit on the body, the reply or idle time. Returns only with the error that stopped it.
  Status serve(const Handler& handler);

 private:
  std::unique_ptr<Impl> impl_;
};

// Listens on 127.0.0.1:port; nullptr with error set (the system's text) when it cannot.
std::unique_ptr<Listener> listenLoopback(int port, std::string& error);

// Whether a host of this system answers on port: a GET /api/ping whose reply, whatever its status,
// carries a non-empty X-TW-Server header, all within `limit`.
bool existingInstance(int port, std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace tw
