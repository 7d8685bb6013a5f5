// The local HTTP service on the IPv4 loopback address, and the one request the host sends itself
// (to a server already on its port). The only translation unit that sees Boost.Beast/Asio.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  // Of those, the places kept for connections whose first request is keyed (BodyRule::keyed), so
  // that connections without the key cannot hold them all. A connection let into one is closed
  // when its first request is not keyed, and gives its place to a newcomer if that request has
  // not come when all places are taken.
  int reserved = 16;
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

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the header named `answer` in the reply to a GET of path on 127.0.0.1:port, sent
// with headers (and Host naming that port), all within limit; empty when no reply came in time or
// it had no such header.
std::string replyHeader(int port, std::string_view path, const Headers& headers, std::string_view answer,
                        std::chrono::milliseconds limit);

}  // namespace tw
