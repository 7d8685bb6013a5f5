#include "http_service.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../platform/platform.hpp"
#include "session_key.hpp"

namespace tw {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The read buffer's bound, which is also the longest header and the longest chunk header (size and
// extensions) a request may have: the parser needs each whole in the buffer.
constexpr size_t kReadBufferBytes = 1 << 20;

// A request body as one string that grows as its bytes arrive. Beast's own string body reserves
// the declared length before the first byte is there, so a header alone could claim 200 MiB.
struct GrowingBody {
  using value_type = std::string;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }

    template <class Buffers>
    size_t put(const Buffers& buffers, beast::error_code& ec) {
      size_t taken = 0;
      try {
        for (auto b : beast::buffers_range_ref(buffers)) {
          body_.append(static_cast<const char*>(b.data()), b.size());
          taken += b.size();
        }
        ec = {};
      } catch (const std::exception&) {  // out of memory: this request fails, not the host
        ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
      }
      return taken;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using RequestParser = http::request_parser<GrowingBody>;

// The request as the rules and the handler see it, its body not yet taken from the parser.
Request headOf(const http::request<GrowingBody>& msg) {
  Request r;
  r.method = std::string(msg.method_string());
  std::string_view target(msg.target().data(), msg.target().size());
  size_t question = target.find('?');
  r.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) r.query = std::string(target.substr(question + 1));
  if (auto it = msg.find(http::field::host); it != msg.end()) r.host = std::string(it->value());
  if (auto it = msg.find("X-TW"); it != msg.end()) r.xtw = std::string(it->value());
  if (auto it = msg.find(kKeyHeader); it != msg.end()) r.key = std::string(it->value());
  if (auto it = msg.find(kBooksHeader); it != msg.end()) r.books = std::string(it->value());
  if (auto it = msg.find(kChallengeHeader); it != msg.end()) r.challenge = std::string(it->value());
  if (auto it = msg.find(kHistoryHeader); it != msg.end()) r.history = std::string(it->value());
  return r;
}

// A reply as it is sent: the message points at its body's bytes and `owner` keeps them alive
// until it is written, so a reply of the whole books costs no copy of them.
struct Reply {
  std::shared_ptr<const std::string> owner;  // null when the bytes are built into the executable
  http::response<http::span_body<const char>> msg;
};

Reply toMessage(Response&& res, unsigned version, bool keepAlive, bool head) {
  Reply out;
  out.msg = {static_cast<http::status>(res.status), version};
  for (auto& [name, value] : res.headers) out.msg.set(name, value);
  if (!res.contentType.empty()) out.msg.set(http::field::content_type, res.contentType);
  if (!res.body.empty()) out.owner = std::make_shared<const std::string>(std::move(res.body));
  else out.owner = std::move(res.sharedBody);
  std::string_view bytes = out.owner ? std::string_view(*out.owner) : res.staticBody;
  out.msg.body() = {bytes.data(), bytes.size()};
  out.msg.keep_alive(keepAlive);
  if (res.status != 204) out.msg.prepare_payload();  // a 204 carries no length at all
  if (head) out.msg.body() = {};  // the header keeps the length the body would have had
  return out;
}

// How many threads serve the one io_context. Handlers block (a save writes and flushes its file),
// so a few run side by side; connections that wait cost no thread at all.
constexpr int kServiceThreads = 4;

Response internalError() {
  Response res;
  res.status = 500;
  res.contentType = "application/json; charset=utf-8";
  res.body = "{\"ok\":false,\"error\":\"internal error\"}\n";
  return res;
}

// The steps of one request on a connection, shared by the sessions and by serveBytes.

void prepareParser(RequestParser& parser) {
  parser.header_limit(kReadBufferBytes);
  // The rules set the real limit once the header is known; until then a declared length is no
  // reason to refuse (Beast compares it to the limit as soon as the header is complete).
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
}

// Once the header is in: fills head and gives the rule for the request.
BodyRule ruleFor(RequestParser& parser, const BodyRules& rules, Request& head) {
  head = headOf(parser.get());
  return rules(head);
}

// Either limits the body to what the rule allows (false), or says the request is answered at once
// (true): a refused request, or one declaring more than may be read, is answered without its body,
// and the connection then closes, so whatever the peer still sends is never read.
bool answeredAtOnce(RequestParser& parser, const BodyRule& rule) {
  auto declared = parser.content_length();
  if (rule.answerNow || (declared && *declared > rule.limit)) return true;
  parser.body_limit(rule.limit);  // a chunked body is counted as it arrives
  return false;
}

bool wantsContinue(RequestParser& parser) {
  return !parser.is_done() && beast::iequals(parser.get()[http::field::expect], "100-continue");
}

// The reply to the request in parser, read as far as it goes (cut: not to the end of its body),
// through the handler; keepAlive tells whether the connection may carry another request. A reply
// that refuses the request (a status of 400 or more) ends its connection: whoever was refused
// holds none of the host's connections for long. The body moves into head (a save can be 200 MiB:
// never copied), and head is emptied again.
Reply replyTo(RequestParser& parser, Request& head, bool cut, const Handler& handler, bool& keepAlive) {
  auto& msg = parser.get();
  keepAlive = msg.keep_alive() && !cut;
  bool isHead = msg.method() == http::verb::head;
  unsigned version = msg.version();
  head.body = std::move(msg.body());
  head.bodyCut = cut;
  try {
    Response res = handler(head);
    head = {};
    keepAlive = keepAlive && res.status < 400;
    return toMessage(std::move(res), version, keepAlive, isHead);
  } catch (const std::exception&) {
    // Handlers report failures as replies; this only catches the unforeseen (out of memory),
    // which must cost one request, not the whole host.
    head = {};
    keepAlive = false;
    return toMessage(internalError(), version, false, isHead);
  }
}

Reply badRequestReply() {
  Response res;
  res.status = 400;
  res.contentType = "text/plain; charset=utf-8";
  res.staticBody = "400 Bad Request";
  return toMessage(std::move(res), 11, false, false);
}

class Session;

// The connections in reserved places whose first request has not come yet, earliest first.
class Probation {
 public:
  void add(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mutex_);
    std::erase_if(waiting_, [](const std::weak_ptr<Session>& w) { return w.expired(); });
    waiting_.push_back(session);
  }

  // Takes session off the list; false when it was no longer there (given up for a newcomer).
  bool leave(const Session* session) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](auto& w) { return w.lock().get() == session; });
    if (it == waiting_.end()) return false;
    waiting_.erase(it);
    return true;
  }

  // Takes the earliest connection still open off the list; null when there is none.
  std::shared_ptr<Session> takeEarliest() {
    std::lock_guard lock(mutex_);
    while (!waiting_.empty()) {
      std::shared_ptr<Session> earliest = waiting_.front().lock();
      waiting_.pop_front();
      if (earliest) return earliest;
    }
    return nullptr;
  }

 private:
  std::mutex mutex_;
  std::deque<std::weak_ptr<Session>> waiting_;
};

// What every session shares with the listener: the rules and the handler (both owned by serve(),
// whose io_context runs every call to them), the limits, the count of open connections and those
// on probation. Held by each session too, since sessions still queued when the service stops end
// after serve() returns.
struct Shared {
  // Spelled out: clang 14 (the fuzz build) cannot build an aggregate from parentheses.
  Shared(const BodyRules& r, const Handler& h, const ServiceLimits& l) : rules(r), handler(h), limits(l) {}
  const BodyRules& rules;
  const Handler& handler;
  ServiceLimits limits;
  std::atomic<int> open{0};
  Probation probation;
};

// One connection: reads requests one after another, answers each through the handler, and ends
// when the peer closes, a header is late, a body stalls, or a reply says the connection closes.
// Every step is asynchronous on the connection's strand of the service's io_context; the handler
// runs on whichever service thread completed the read. Counted in Shared::open while it lives.
// One in a reserved place is on probation: it ends at once unless its first request is keyed, and
// gives its place up to a newcomer if all places are taken before that request comes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, std::shared_ptr<Shared> shared, bool onProbation)
      : stream_(std::move(socket)), shared_(std::move(shared)), onProbation_(onProbation) {
    ++shared_->open;
  }
  ~Session() { --shared_->open; }

  void start() {
    if (onProbation_) shared_->probation.add(shared_from_this());
    readHeader();
  }

  // Ends the wait for the first request of a connection on probation, from any thread.
  void giveUpPlace() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->stream_.socket().cancel(ec);
    });
  }

 private:
  void readHeader() {
    parser_.emplace();
    prepareParser(*parser_);
    stream_.expires_after(shared_->limits.headerTime);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    stream_.expires_never();
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted)
      return close();
    if (ec) return badRequest();
    BodyRule rule = ruleFor(*parser_, shared_->rules, head_);
    if (onProbation_) {
      onProbation_ = false;
      if (!shared_->probation.leave(this) || !rule.keyed) return close();
    }
    if (answeredAtOnce(*parser_, rule)) return answer(!parser_->is_done());
    if (wantsContinue(*parser_)) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, parser_->get().version());
      http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code ec, size_t) {
        if (ec) return self->close();
        self->readBody();
      });
      return;
    }
    readBody();
  }

  // Reads the body piece by piece; each piece has its own deadline, so a body that arrives slowly
  // is read to the end, and one that stops arriving frees its connection.
  void readBody() {
    if (parser_->is_done()) {
      buffer_.shrink_to_fit();
      return answer(false);
    }
    // Beast reads as much as the buffer has room for; left at its small default a 20 MB save
    // would arrive in tens of thousands of 512-byte reads.
    buffer_.reserve(kReadBufferBytes);
    stream_.expires_after(shared_->limits.bodyStall);
    http::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->stream_.expires_never();
      if (ec == http::error::body_limit) return self->answer(true);
      if (ec) return self->close();
      self->readBody();
    });
  }

  void answer(bool cut) {
    bool keepAlive = false;
    reply_ = replyTo(*parser_, head_, cut, shared_->handler, keepAlive);
    parser_.reset();
    http::async_write(stream_, reply_.msg, [self = shared_from_this(), keepAlive](beast::error_code ec, size_t) {
      self->reply_ = {};
      if (ec || !keepAlive) return self->close();
      self->readHeader();
    });
  }

  void badRequest() {
    reply_ = badRequestReply();
    http::async_write(stream_, reply_.msg, [self = shared_from_this()](beast::error_code, size_t) { self->close(); });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  std::shared_ptr<Shared> shared_;
  beast::flat_buffer buffer_{kReadBufferBytes};
  std::optional<RequestParser> parser_;
  Request head_;
  Reply reply_;
  bool onProbation_;  // on the strand only
};

// One connection's bytes in memory, for serveBytes: reads take the input in pieces of at most
// `piece` bytes (as a socket hands them over), writes collect the output.
class MemoryStream {
 public:
  MemoryStream(std::string_view input, size_t piece) : input_(input), piece_(piece) {}

  template <class Buffers>
  size_t read_some(const Buffers& buffers, beast::error_code& ec) {
    if (input_.empty()) {
      ec = asio::error::eof;
      return 0;
    }
    ec = {};
    size_t n = asio::buffer_copy(buffers, asio::buffer(input_.data(), std::min(input_.size(), piece_)));
    input_.remove_prefix(n);
    return n;
  }
  template <class Buffers>
  size_t read_some(const Buffers& buffers) {
    beast::error_code ec;
    size_t n = read_some(buffers, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers, beast::error_code& ec) {
    ec = {};
    size_t n = 0;
    for (auto b : beast::buffers_range_ref(buffers)) {
      output_.append(static_cast<const char*>(b.data()), b.size());
      n += b.size();
    }
    return n;
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers) {
    beast::error_code ec;
    return write_some(buffers, ec);
  }

  std::string& output() { return output_; }

 private:
  std::string_view input_;
  size_t piece_;
  std::string output_;
};

// Whether accepting may go on after this error: a connection that died before being accepted, or
// a momentary lack of descriptors, is not the end of the service.
bool acceptCanGoOn(const beast::error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
         ec == asio::error::no_buffer_space || ec == asio::error::interrupted ||
         ec == asio::error::would_block || ec == asio::error::try_again;
}

}  // namespace

struct Listener::Impl {
  asio::io_context ioc{kServiceThreads + 1};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer pause{ioc};
  Status stopped;  // why accepting ended; set before the io_context is stopped

  void accept(const std::shared_ptr<Shared>& shared) {
    acceptor.async_accept(asio::make_strand(ioc), [this, shared](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        admit(std::move(socket), shared);
      } else if (!acceptCanGoOn(ec)) {
        stopped = Status::fail("accept: " + ec.message());
        ioc.stop();
        return;
      } else if (ec == asio::error::no_descriptors) {
        pause.expires_after(std::chrono::milliseconds(50));
        pause.async_wait([this, shared](beast::error_code) { accept(shared); });
        return;
      }
      accept(shared);
    });
  }

  // Gives a new connection a place: a free one of those open to all; else a free reserved one, on
  // probation; else the reserved place of the connection on probation that came earliest, which
  // is closed. With none of these the connection is closed at once (the socket goes out of scope):
  // the descriptors left stay for the page's own connections and for the books and log files.
  static void admit(tcp::socket socket, const std::shared_ptr<Shared>& shared) {
    if (!platform::keepFromChildren(socket.native_handle())) return;
    const ServiceLimits& limits = shared->limits;
    int open = shared->open;
    if (open < limits.connections - limits.reserved)
      return std::make_shared<Session>(std::move(socket), shared, false)->start();
    if (open >= limits.connections) {
      std::shared_ptr<Session> earliest = shared->probation.takeEarliest();
      if (!earliest) return;
      earliest->giveUpPlace();
    }
    std::make_shared<Session>(std::move(socket), shared, true)->start();
  }

  // Runs the io_context on the calling thread until it is stopped. An exception out of a
  // completion handler (an allocation that failed while reading) drops the connection whose
  // handler threw, never the thread.
  void run() {
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (...) {
      }
    }
  }
};

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Listener::~Listener() = default;

std::unique_ptr<Listener> listenLoopback(int port, std::string& error) {
  auto impl = std::make_unique<Listener::Impl>();
  beast::error_code ec;
  auto& acc = impl->acceptor;
  if (port < 1 || port > 65535) {
    error = "listen tcp 127.0.0.1:" + std::to_string(port) + ": invalid port";
    return nullptr;
  }
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  acc.open(ep.protocol(), ec);
  // Before any child process can be started: a browser the host opens must not keep the port
  // after the host has ended.
  if (!ec && !platform::keepFromChildren(acc.native_handle()))
    ec = asio::error::make_error_code(asio::error::access_denied);
#ifndef _WIN32
  // On POSIX this only lets a restart reclaim a port still in TIME_WAIT; on Windows the same
  // option would let two processes share the port, so it stays off there.
  if (!ec) acc.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) acc.bind(ep, ec);
  if (!ec) acc.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
    return nullptr;
  }
  return std::make_unique<Listener>(std::move(impl));
}

Status Listener::serve(const BodyRules& rules, const Handler& handler, const ServiceLimits& limits) {
  impl_->accept(std::make_shared<Shared>(rules, handler, limits));
  std::vector<std::thread> threads;
  for (int i = 1; i < kServiceThreads; ++i) threads.emplace_back([this] { impl_->run(); });
  impl_->run();
  for (auto& t : threads) t.join();
  return impl_->stopped;
}

void Listener::stop() { impl_->ioc.stop(); }

std::string serveBytes(std::string_view input, const BodyRules& rules, const Handler& handler, size_t piece) {
  MemoryStream stream(input, std::max<size_t>(piece, 1));
  beast::flat_buffer buffer{kReadBufferBytes};
  beast::error_code ec;
  for (;;) {
    RequestParser parser;
    prepareParser(parser);
    http::read_header(stream, buffer, parser, ec);
    if (ec == http::error::end_of_stream) break;
    if (ec) {
      auto reply = badRequestReply();
      http::write(stream, reply.msg, ec);
      break;
    }
    Request head;
    bool cut = false;
    if (answeredAtOnce(parser, ruleFor(parser, rules, head))) {
      cut = !parser.is_done();
    } else {
      if (wantsContinue(parser)) {
        http::response<http::empty_body> cont{http::status::continue_, parser.get().version()};
        http::write(stream, cont, ec);
      }
      while (!parser.is_done()) {
        http::read_some(stream, buffer, parser, ec);
        if (ec == http::error::body_limit) {
          cut = true;
          break;
        }
        if (ec) return std::move(stream.output());  // the peer went away mid-body: no reply
      }
    }
    bool keepAlive = false;
    auto reply = replyTo(parser, head, cut, handler, keepAlive);
    http::write(stream, reply.msg, ec);
    if (!keepAlive) break;
  }
  return std::move(stream.output());
}

std::string replyHeader(int port, std::string_view path, const Headers& headers, std::string_view answer,
                        std::chrono::milliseconds limit) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  http::request<http::empty_body> req{http::verb::get, beast::string_view(path.data(), path.size()), 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (auto& [name, value] : headers) req.set(name, value);
  req.keep_alive(false);

  std::string value;
  stream.expires_after(limit);  // one deadline for the whole exchange
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  stream.async_connect(ep, [&](beast::error_code ec) {
    if (ec) return;
    http::async_write(stream, req, [&](beast::error_code ec, size_t) {
      if (ec) return;
      http::async_read_header(stream, buffer, parser, [&](beast::error_code ec, size_t) {
        if (!ec) value = std::string(parser.get()[beast::string_view(answer.data(), answer.size())]);
      });
    });
  });
  ioc.run();
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return value;
}

}  // namespace tw
