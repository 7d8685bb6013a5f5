#include "http_service.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "api.hpp"

namespace tw {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kHeaderLimitTime = std::chrono::seconds(10);
constexpr std::uint32_t kHeaderBytes = 1 << 20;
constexpr size_t kBodyReadChunk = 1 << 20;

Request toRequest(http::request<http::string_body>&& msg, bool cut) {
  Request r;
  r.method = std::string(msg.method_string());
  std::string target(msg.target());
  r.path = std::string(target.substr(0, target.find('?')));
  if (auto it = msg.find(http::field::host); it != msg.end()) r.host = std::string(it->value());
  if (auto it = msg.find("X-TW"); it != msg.end()) r.xtw = std::string(it->value());
  r.body = std::move(msg.body());  // a save can be 200 MiB: never copied
  r.bodyCut = cut;
  return r;
}

http::response<http::string_body> toMessage(Response&& res, unsigned version, bool keepAlive, bool head) {
  http::response<http::string_body> msg{static_cast<http::status>(res.status), version};
  for (auto& [name, value] : res.headers) msg.set(name, value);
  if (!res.contentType.empty()) msg.set(http::field::content_type, res.contentType);
  msg.body() = res.body.empty() ? std::string(res.staticBody) : std::move(res.body);
  msg.keep_alive(keepAlive);
  if (res.status != 204) msg.prepare_payload();  // a 204 carries no length at all
  if (head) msg.body().clear();  // the header keeps the length the body would have had
  return msg;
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

// One connection: reads requests one after another, answers each through the handler, and ends
// when the peer closes, a header is late, or a reply says the connection closes. Every step is
// asynchronous on the connection's strand of the service's io_context; the handler runs on
// whichever service thread completed the read.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, const Handler& handler) : stream_(std::move(socket)), handler_(handler) {}

  void start() { readHeader(); }

 private:
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderBytes);
    parser_->body_limit(kSaveLimit);
    stream_.expires_after(kHeaderLimitTime);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    stream_.expires_never();
    if (ec == http::error::end_of_stream || ec == beast::error::timeout) return close();
    // A declared length beyond what the service reads: the header is complete, so the request is
    // answered as a cut one (a save is refused as damaged) and the body is never read.
    cut_ = ec == http::error::body_limit;
    if (ec && !cut_) return badRequest();
    auto& req = parser_->get();
    if (!cut_ && beast::iequals(req[http::field::expect], "100-continue")) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
      http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code ec, size_t) {
        if (ec) return self->close();
        self->readBody();
      });
      return;
    }
    readBody();
  }

  void readBody() {
    if (cut_ || parser_->is_done()) return answer();
    // Beast reads as much as the buffer has room for; left at its small default a 20 MB save
    // would arrive in tens of thousands of 512-byte reads.
    buffer_.reserve(kBodyReadChunk);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->buffer_.shrink_to_fit();
      if (ec == http::error::body_limit)
        self->cut_ = true;  // answered, then the connection closes: the rest of the body is never read
      else if (ec)
        return self->close();
      self->answer();
    });
  }

  void answer() {
    auto& req = parser_->get();
    bool keepAlive = req.keep_alive() && !cut_;
    bool head = req.method() == http::verb::head;
    unsigned version = req.version();
    Response res;
    try {
      res = handler_(toRequest(parser_->release(), cut_));
    } catch (const std::exception&) {
      // Handlers report failures as replies; this only catches the unforeseen (out of memory),
      // which must cost one request, not the whole host.
      res = internalError();
    }
    reply_ = toMessage(std::move(res), version, keepAlive, head);
    http::async_write(stream_, reply_, [self = shared_from_this(), keepAlive](beast::error_code ec, size_t) {
      self->reply_ = {};
      if (ec || !keepAlive) return self->close();
      self->readHeader();
    });
  }

  void badRequest() {
    reply_ = {http::status::bad_request, 11};
    reply_.set(http::field::content_type, "text/plain; charset=utf-8");
    reply_.body() = "400 Bad Request";
    reply_.keep_alive(false);
    reply_.prepare_payload();
    http::async_write(stream_, reply_, [self = shared_from_this()](beast::error_code, size_t) { self->close(); });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  const Handler& handler_;  // owned by serve(), which outlives every session
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> reply_;
  bool cut_ = false;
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

  void accept(const Handler& handler) {
    acceptor.async_accept(asio::make_strand(ioc), [this, &handler](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        std::make_shared<Session>(std::move(socket), handler)->start();
      } else if (!acceptCanGoOn(ec)) {
        stopped = Status::fail("accept: " + ec.message());
        ioc.stop();
        return;
      } else if (ec == asio::error::no_descriptors) {
        pause.expires_after(std::chrono::milliseconds(50));
        pause.async_wait([this, &handler](beast::error_code) { accept(handler); });
        return;
      }
      accept(handler);
    });
  }

  // Runs the io_context on the calling thread until it is stopped. An exception out of a
  // completion handler drops the connection whose handler threw, never the thread.
  void run() {
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (const std::exception&) {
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

Status Listener::serve(const Handler& handler) {
  impl_->accept(handler);
  std::vector<std::thread> threads;
  for (int i = 1; i < kServiceThreads; ++i) threads.emplace_back([this] { impl_->run(); });
  impl_->run();
  for (auto& t : threads) t.join();
  return impl_->stopped;
}

bool existingInstance(int port, std::chrono::milliseconds limit) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  std::string hostText = "127.0.0.1:" + std::to_string(port);
  http::request<http::empty_body> req{http::verb::get, "/api/ping", 11};
  req.set(http::field::host, hostText);
  req.set("X-TW", "1");
  req.keep_alive(false);

  bool answered = false;
  stream.expires_after(limit);  // one deadline for the whole exchange
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  stream.async_connect(ep, [&](beast::error_code ec) {
    if (ec) return;
    http::async_write(stream, req, [&](beast::error_code ec, size_t) {
      if (ec) return;
      http::async_read_header(stream, buffer, parser, [&](beast::error_code ec, size_t) {
        if (!ec) answered = !parser.get()["X-TW-Server"].empty();
      });
    });
  });
  ioc.run();
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return answered;
}

}  // namespace tw
