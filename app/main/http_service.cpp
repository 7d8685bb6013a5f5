#include "http_service.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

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

// Runs the io_context until the operation just started has completed.
void runPending(asio::io_context& ioc) {
  ioc.restart();
  ioc.run();
}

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

void writeBadRequest(beast::tcp_stream& stream) {
  http::response<http::string_body> msg{http::status::bad_request, 11};
  msg.set(http::field::content_type, "text/plain; charset=utf-8");
  msg.body() = "400 Bad Request";
  msg.keep_alive(false);
  msg.prepare_payload();
  beast::error_code ec;
  http::write(stream, msg, ec);
}

// One connection, start to end, on the calling thread. The io_context is this connection's own,
// so the header timer works while everything else stays plain sequential code.
void session(std::shared_ptr<asio::io_context> ioc, tcp::socket socket, Handler handler) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  beast::error_code ec;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderBytes);
    parser.body_limit(kSaveLimit);

    stream.expires_after(kHeaderLimitTime);
    http::async_read_header(stream, buffer, parser, [&](beast::error_code e, size_t) { ec = e; });
    runPending(*ioc);
    stream.expires_never();
    if (ec == http::error::end_of_stream || ec == beast::error::timeout) break;
    // A declared length beyond what the service reads: the header is complete, so the request is
    // answered as a cut one (a save is refused as damaged) and the body is never read.
    bool cut = ec == http::error::body_limit;
    if (ec && !cut) {
      writeBadRequest(stream);
      break;
    }

    auto& req = parser.get();
    if (!cut && beast::iequals(req[http::field::expect], "100-continue")) {
      http::response<http::empty_body> cont{http::status::continue_, req.version()};
      http::write(stream, cont, ec);
      if (ec) break;
    }
    if (!cut && !parser.is_done()) {
      // Beast reads as much as the buffer has room for; left at its small default a 20 MB save
      // would arrive in tens of thousands of 512-byte reads.
      buffer.reserve(kBodyReadChunk);
      http::read(stream.socket(), buffer, parser, ec);
      buffer.shrink_to_fit();
      if (ec == http::error::body_limit)
        cut = true;  // answered, then the connection closes: the rest of the body is never read
      else if (ec)
        break;
    }

    bool keepAlive = req.keep_alive() && !cut;
    bool head = req.method() == http::verb::head;
    unsigned version = req.version();
    Response res;
    try {
      res = handler(toRequest(parser.release(), cut));
    } catch (const std::exception&) {
      // Handlers report failures as replies; this only catches the unforeseen (out of memory),
      // which must cost one request, not the whole host.
      res = Response{};
      res.status = 500;
      res.contentType = "application/json; charset=utf-8";
      res.body = "{\"ok\":false,\"error\":\"internal error\"}\n";
    }
    auto msg = toMessage(std::move(res), version, keepAlive, head);
    http::write(stream.socket(), msg, ec);
    if (ec || !keepAlive) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

struct Listener::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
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
  for (;;) {
    auto ioc = std::make_shared<asio::io_context>(1);
    beast::error_code ec;
    tcp::socket socket = impl_->acceptor.accept(*ioc, ec);
    if (ec) {
      // A connection that died before being accepted, or a momentary lack of descriptors, is not
      // the end of the service.
      if (ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
          ec == asio::error::no_buffer_space || ec == asio::error::interrupted ||
          ec == asio::error::would_block || ec == asio::error::try_again) {
        if (ec == asio::error::no_descriptors) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return Status::fail("accept: " + ec.message());
    }
    std::thread(session, ioc, std::move(socket), handler).detach();
  }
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
