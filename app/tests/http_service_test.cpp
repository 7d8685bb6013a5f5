// The HTTP service on a real loopback socket, with a handler of its own and short limits: what it
// reads of a body, what it refuses to hold, and what one connection can cost the others.
#include "http_service.hpp"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <thread>

#include "http_client.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using test::Conn;

std::string post(const std::string& path, const std::string& framing, const std::string& body = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n" + framing + "\r\n\r\n" + body;
}

// A service whose rules give /small 10 bytes, refuse /refused at once and give every other path
// 1 MiB, and call a request with an X-TW-Key header keyed; its handler answers the body's length,
// "cut" for a cut body, 403 on /forbidden, and throws on /throw.
class Service : public testing::Test {
 protected:
  void start(ServiceLimits limits) {
    std::string error;
    for (int tries = 0; !listener_ && tries < 20; ++tries) {
      port_ = std::uniform_int_distribution<int>(40001, 60000)(rng_);
      listener_ = listenLoopback(port_, error);
    }
    ASSERT_TRUE(listener_) << error;
    thread_ = std::thread([this, limits] { listener_->serve(rules_, handler_, limits); });
  }
  void TearDown() override {
    if (!listener_) return;
    listener_->stop();
    thread_.join();
  }
  test::HttpReply send(const std::string& raw) { return test::sendRaw(port_, raw); }
  // n connections, each holding a place with a header that never ends.
  std::vector<std::unique_ptr<Conn>> holdPlaces(int n) {
    std::vector<std::unique_ptr<Conn>> held;
    for (int i = 0; i < n; ++i) {
      held.push_back(std::make_unique<Conn>(port_));
      EXPECT_TRUE(held.back()->send("GET / HTTP/1.1\r\nHost: h\r\n"));
    }
    return held;
  }

  BodyRules rules_ = [](const Request& head) -> BodyRule {
    if (head.path == "/refused") return {true, 0};
    return {false, head.path == "/small" ? 10u : size_t{1} << 20, head.key.has_value()};
  };
  Handler handler_ = [](const Request& req) {
    if (req.path == "/throw") throw std::bad_alloc();
    Response res;
    res.contentType = "text/plain";
    res.status = req.path == "/forbidden" ? 403 : 200;
    res.body = req.bodyCut ? "cut" : std::to_string(req.body.size());
    return res;
  };
  std::mt19937 rng_{std::random_device{}()};
  std::unique_ptr<Listener> listener_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(Service, BodiesAreReadOnlyAsFarAsTheRulesAllow) {
  start({});
  struct {
    std::string raw;
    std::string answer;
  } cases[] = {
      {post("/any", "Content-Length: 5", "hello"), "5"},
      {post("/small", "Content-Length: 10", "0123456789"), "10"},
      {post("/any", "Transfer-Encoding: chunked", "5\r\nhello\r\n3;x=y\r\nabc\r\n0\r\n\r\n"), "8"},
      // Answered from the header alone: none of these bodies is ever sent.
      {post("/small", "Content-Length: 11"), "cut"},
      {post("/any", "Content-Length: 209715200"), "cut"},
      {post("/refused", "Content-Length: 5000000000"), "cut"},
      {"GET /refused HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "0"},
      // A chunked body is counted as it arrives.
      {post("/small", "Transfer-Encoding: chunked", "8\r\n01234567\r\n8\r\n01234567\r\n0\r\n\r\n"), "cut"},
  };
  for (auto& c : cases) {
    test::HttpReply r = send(c.raw);
    EXPECT_EQ(r.status, 200) << c.raw.substr(0, 80);
    EXPECT_EQ(r.body, c.answer) << c.raw.substr(0, 80);
  }
}

// serveBytes, which the fuzzer drives, writes exactly what a served connection writes back for the
// same bytes: bodies read, cut and refused, chunks, two requests on one connection, a HEAD, a
// malformed request and a failing handler, whether the bytes come whole or one at a time.
TEST_F(Service, ServeBytesAnswersAsAServedConnection) {
  start({.headerTime = 300ms});
  std::string keptAlive = "GET /a HTTP/1.1\r\nHost: h\r\n\r\nPOST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc";
  std::string inputs[] = {
      post("/any", "Content-Length: 5", "hello"),
      post("/small", "Content-Length: 11", "01234567890"),
      post("/refused", "Content-Length: 5", "hello"),
      post("/any", "Transfer-Encoding: chunked", "5\r\nhello\r\n3;x=y\r\nabc\r\n0\r\n\r\n"),
      post("/small", "Transfer-Encoding: chunked", "8\r\n01234567\r\n8\r\n01234567\r\n0\r\n\r\n"),
      keptAlive,
      "HEAD /x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n",
      post("/throw", "Content-Length: 2", "{}"),
  };
  for (auto& raw : inputs) {
    Conn c(port_);
    ASSERT_TRUE(c.send(raw));
    std::string served;
    EXPECT_TRUE(c.readToEnd(&served));
    EXPECT_NE(served, "") << raw;
    EXPECT_EQ(serveBytes(raw, rules_, handler_), served) << raw;
    EXPECT_EQ(serveBytes(raw, rules_, handler_, 1), served) << raw;
  }
}

TEST_F(Service, APartThatOutgrowsTheReadBufferEndsItsConnectionOnly) {
  start({});
  for (std::string raw : {post("/any", "Transfer-Encoding: chunked", "5;" + std::string(3 << 20, 'e')),
                          "GET / HTTP/1.1\r\nHost: h\r\nX-Long: " + std::string(3 << 20, 'h')}) {
    Conn c(port_);
    c.send(raw);  // the host may close before it is all sent
    std::string text;
    EXPECT_TRUE(c.readToEnd(&text));  // closed by the host, not left waiting for more
    EXPECT_EQ(text.find("HTTP/1.1 200"), std::string::npos);
  }
  EXPECT_EQ(send(post("/any", "Content-Length: 2", "ok")).body, "2");
}

TEST_F(Service, AFailureInsideARequestCostsThatRequestOnly) {
  start({});
  test::HttpReply failed = send(post("/throw", "Content-Length: 2", "{}"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(send(post("/any", "Content-Length: 2", "ok")).body, "2");
}

TEST_F(Service, ABodyThatStopsArrivingLosesItsConnectionOneThatTricklesIsRead) {
  start({.bodyStall = 1s});
  Conn stalled(port_);
  ASSERT_TRUE(stalled.send(post("/any", "Content-Length: 10", "abc")));
  std::string text;
  EXPECT_TRUE(stalled.readToEnd(&text));
  EXPECT_EQ(text, "");

  Conn trickle(port_);
  ASSERT_TRUE(trickle.send(post("/any", "Content-Length: 6")));
  for (char c : std::string("abcdef")) {
    std::this_thread::sleep_for(300ms);  // a quarter of a stall limit before each byte
    ASSERT_TRUE(trickle.send(std::string(1, c)));
  }
  text.clear();
  EXPECT_TRUE(trickle.readToEnd(&text));
  EXPECT_TRUE(text.ends_with("\r\n\r\n6")) << text;
}

TEST_F(Service, BeyondTheConnectionCapNewConnectionsAreClosedAtOnce) {
  start({.connections = 3, .reserved = 0});
  std::vector<std::unique_ptr<Conn>> held = holdPlaces(3);
  Conn extra(port_);
  std::string text;
  EXPECT_TRUE(extra.readToEnd(&text));
  EXPECT_EQ(text, "");

  held.pop_back();  // the host notices the close and frees a place
  test::HttpReply r;
  for (int tries = 0; r.status != 200 && tries < 100; ++tries) {
    std::this_thread::sleep_for(50ms);
    r = send(post("/any", "Content-Length: 2", "ok"));
  }
  EXPECT_EQ(r.body, "2");
}

// Whoever is refused keeps no connection: the request after a refusal on the same connection is
// never read, while the one after an answer is.
TEST_F(Service, ARefusedRequestEndsItsConnection) {
  start({});
  std::string next = "GET /any HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
  struct {
    const char* first;
    size_t replies;
  } cases[] = {{"/forbidden", 1}, {"/any", 2}};
  for (auto& c : cases) {
    Conn conn(port_);
    ASSERT_TRUE(conn.send("GET " + std::string(c.first) + " HTTP/1.1\r\nHost: h\r\n\r\n" + next));
    std::string text;
    EXPECT_TRUE(conn.readToEnd(&text));
    size_t replies = 0;
    for (size_t at = text.find("HTTP/1.1 "); at != std::string::npos; at = text.find("HTTP/1.1 ", at + 1)) ++replies;
    EXPECT_EQ(replies, c.replies) << c.first << "\n" << text;
    if (c.replies == 1) {
      EXPECT_NE(text.find("Connection: close\r\n"), std::string::npos) << text;
    }
  }
}

// Of four places, two are kept for keyed connections. With the other two held by connections
// without the key, an unkeyed request in a kept place ends its connection unanswered, and
// connections that send nothing there give their places up to keyed requests.
TEST_F(Service, KeptPlacesServeKeyedRequestsOnly) {
  start({.connections = 4, .reserved = 2});
  std::vector<std::unique_ptr<Conn>> held = holdPlaces(2);
  std::string text;
  Conn unkeyed(port_);
  ASSERT_TRUE(unkeyed.send(post("/any", "Content-Length: 2", "ok")));
  EXPECT_TRUE(unkeyed.readToEnd(&text));
  EXPECT_EQ(text, "");

  for (int i = 0; i < 2; ++i) held.push_back(std::make_unique<Conn>(port_));  // silent, in the kept places
  for (int i = 0; i < 3; ++i) EXPECT_EQ(send(post("/any", "X-TW-Key: k\r\nContent-Length: 2", "ok")).body, "2") << i;
}

}  // namespace
}  // namespace tw
