// A host over a temporary data folder, for calling the request handler without a socket.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "api.hpp"
#include "temp_dir.hpp"

namespace tw {

class Api : public testing::Test {
 protected:
  void SetUp() override {
    host_.dataDir = dir_.path / "Tillwright";
    host_.booksPath = host_.dataDir / "books.json";
    host_.listenPort = 47822;
    host_.sessionKey = kKey;
    std::filesystem::create_directories(host_.dataDir / "logs");
    host_.log.open(host_.logFile());
  }
  // A save starts a folder backup on a thread of its own; the host must outlive it.
  void TearDown() override {
    while (host_.backupQueued) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard wait(host_.backupLock);
  }
  // A request for target (a path, and a query after "?") as the page sends it.
  Response call(std::string target, std::string method = "GET", std::string body = "",
                std::optional<std::string> history = std::nullopt) {
    Request r;
    r.method = std::move(method);
    size_t question = target.find('?');
    r.path = target.substr(0, question);
    if (question != std::string::npos) r.query = target.substr(question + 1);
    r.history = std::move(history);
    r.host = "127.0.0.1:47822";
    r.xtw = "1";
    r.key = kKey;
    r.body = std::move(body);
    return route(host_, r);
  }
  static Json json(const Response& r) { return Json::parse(r.body); }

  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

  TempDir dir_;
  Host host_;
};

}  // namespace tw
