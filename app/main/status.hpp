// The result of an operation that can fail: empty message = success. Nothing in the host throws
// across modules; callers get one of these, and the message is ready to show or log.
#pragma once

#include <string>
#include <system_error>
#include <utility>

namespace tw {

struct Status {
  std::string error;  // empty on success
  bool missing = false;  // the failure was "no such file" (callers treat a missing file as "none yet")

  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }

  static Status fine() { return {}; }
  static Status fail(std::string message) { return {std::move(message), false}; }
  // "<operation> <path>: <system text>", the shape of every file error the host reports.
  static Status fromErrno(const std::string& op, const std::string& path, int err) {
    std::error_code ec(err, std::generic_category());
    return {op + " " + path + ": " + ec.message(), ec == std::errc::no_such_file_or_directory};
  }
  static Status fromCode(const std::string& op, const std::string& path, std::error_code ec) {
    return {op + " " + path + ": " + ec.message(), ec == std::errc::no_such_file_or_directory};
  }
};

}  // namespace tw
