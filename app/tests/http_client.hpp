// A deliberately plain HTTP/1.1 client for the end-to-end tests: it sends exactly the bytes it is
// given (any Host header, or none) and reads the reply to the end of the connection.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

struct HttpReply {
  int status = 0;                              // 0 when no reply came
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sends raw request bytes to 127.0.0.1:port and reads the reply until the server closes.
HttpReply sendRaw(int port, const std::string& raw);

// A request with "Connection: close" and, unless the headers name their own, the good Host
// "127.0.0.1:<port>" and "X-TW: 1".
HttpReply request(int port, const std::string& method, const std::string& path, const std::string& body = "",
                  const Headers& headers = {});

// A connection to 127.0.0.1:port that sends what it is told, when it is told, and reads whatever
// comes until the host closes: for requests that stop halfway.
class Conn {
 public:
  explicit Conn(int port);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  bool send(const std::string& bytes);  // false when not all of it could be sent
  // Reads until the host ends the connection (true) or nothing more came for 20 s (false).
  bool readToEnd(std::string* text = nullptr);
  // Reads until `marker` has arrived (true) or the connection ended or 20 s passed without it.
  bool readUntil(const std::string& marker);

 private:
  int fd_;
  bool connected_;
  std::string seen_;
};

}  // namespace tw::test
