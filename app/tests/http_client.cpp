/*
 * Builds HTTP/1.1 requests as text and exchanges them with a loopback port over blocking sockets.
 * The one-shot path goes from request, which fills in default headers, to sendRaw, which sends the
 * bytes, reads until the connection ends and only then parses the reply. Conn instead keeps its
 * socket open between calls, so a test can pause mid-request, and closes it on destruction.
 */
#include "http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace tw::test {

HttpReply sendRaw(int port, const std::string& raw) {
  HttpReply reply;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  timeval limit{30, 0};  // a hung host fails the test instead of hanging it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return reply;
  }
  for (size_t sent = 0; sent < raw.size();) {
    ssize_t n = send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the host may answer and close before reading everything
    sent += static_cast<size_t>(n);
  }
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);

  size_t end = text.find("\r\n\r\n");
  // Without a complete header block the reply keeps status 0, the same result as a failed connect.
  if (end == std::string::npos || text.compare(0, 9, "HTTP/1.1 ") != 0) return reply;
  // The prefix checked above is nine characters, so "HTTP/1.1 404 Not Found" yields "404".
  reply.status = std::stoi(text.substr(9, 3));
  size_t line = text.find("\r\n") + 2;
  while (line < end) {
    // For the last header this finds the break at end itself, so line becomes end + 2 and the loop
    // stops.
    size_t next = text.find("\r\n", line);
    std::string h = text.substr(line, next - line);
    size_t colon = h.find(':');
    std::string name = h.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t v = h.find_first_not_of(' ', colon + 1);
    // A repeated header overwrites the earlier one, so the last value is kept.
    reply.headers[name] = v == std::string::npos ? "" : h.substr(v);
    line = next + 2;
  }
  // The body is kept as received; chunk framing, if any, stays in it.
  reply.body = text.substr(end + 4);
  return reply;
}

HttpReply request(int port, const std::string& method, const std::string& path, const std::string& body,
                  const Headers& headers) {
  // Names are matched with exact case, and an entry with an empty value still counts, so {"Host",
  // ""} sends no Host at all.
  auto named = [&](const char* n) {
    return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return h.first == n; });
  };
  std::string raw = method + " " + path + " HTTP/1.1\r\n";
  if (!named("Host")) raw += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!named("X-TW")) raw += "X-TW: 1\r\n";
  for (auto& [k, v] : headers)
    if (!v.empty()) raw += k + ": " + v + "\r\n";  // an empty value leaves the header out
  raw += "Connection: close\r\n";
  // An empty POST still states Content-Length: 0.
  if (!body.empty() || method == "POST") raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  raw += "\r\n" + body;
  return sendRaw(port, raw);
}

Conn::Conn(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

Conn::~Conn() {
  if (fd_ >= 0) close(fd_);
}

bool Conn::send(const std::string& bytes) {
  if (!connected_) return false;
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Conn::readToEnd(std::string* text) {
  pollfd p{fd_, POLLIN, 0};
  char buf[65536];
  // The 20 s restart with each arrival, so they limit a silence, not the whole read.
  while (poll(&p, 1, 20000) > 0) {
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // A receive error, such as a reset, counts as the end too.
    if (n <= 0) return true;
    if (text) text->append(buf, static_cast<size_t>(n));
  }
  return false;
}

bool Conn::readUntil(const std::string& marker) {
  pollfd p{fd_, POLLIN, 0};
  char buf[4096];
  // seen_ persists between calls, so a marker split across two reads is found and one already
  // received returns at once. Bytes taken here never reach readToEnd's text.
  while (seen_.find(marker) == std::string::npos) {
    if (poll(&p, 1, 20000) <= 0) return false;
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    seen_.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace tw::test
