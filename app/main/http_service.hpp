// The local HTTP service on the IPv4 loopback address, and the probe that recognises another host
// of this system on a port. The only translation unit that sees Boost.Beast/Asio.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http_types.hpp"
#include "status.hpp"

namespace tw {

using Handler = std::function<Response(const Request&)>;
// Decides from a request's header (the Request without its body) what of the body is read.
using BodyRules = std::function<BodyRule(const Request&)>;

// The bounds that keep one connection from holding the host's memory, descriptors or threads.
struct ServiceLimits {
  std::chrono::milliseconds headerTime = std::chrono::seconds(10);  // to read a request's header
  std::chrono::milliseconds bodyStall = std::chrono::seconds(60);   // a body may go this long without a byte
  int connections = 64;  // open at once; beyond it a new connection is closed at once
};

// A claimed listening socket on 127.0.0.1.
class Listener {
 public:
  struct Impl;
  explicit Listener(std::unique_ptr<Impl> impl);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Accepts connections until accepting fails for good or stop() is called, serving them all from
  // one io_context on a small fixed pool of threads (the calling thread among them). A request's
  // body is read only as far as `rules` allow; the read buffer is bounded (a header, or a chunk
  // header with its extensions, of at most 1 MiB); no limit on the reply. Returns the error that
  // stopped it, success after stop().
  Status serve(const BodyRules& rules, const Handler& handler, const ServiceLimits& limits = {});

  // Ends serve() from any thread; connections still open are dropped.
  void stop();

 private:
  std::unique_ptr<Impl> impl_;
};

// One connection's whole exchange without a socket: the bytes the service would write back to a
// peer that sent `input` (handed over `piece` bytes at a time) and then closed its side. The same
// parser, limits, rules and handler as a served connection, minus the deadlines; for fuzzing and
// tests.
std::string serveBytes(std::string_view input, const BodyRules& rules, const Handler& handler, size_t piece = 4096);

// Listens on 127.0.0.1:port; nullptr with error set (the system's text) when it cannot.
std::unique_ptr<Listener> listenLoopback(int port, std::string& error);

// Whether a host of this system answers on port: a GET /api/ping whose reply, whatever its status,
// carries a non-empty X-TW-Server header, all within `limit`.
bool existingInstance(int port, std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace tw
