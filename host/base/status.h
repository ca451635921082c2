// The host's one error style: success, or a message that says what is wrong and
// how to mend it. Mapped to exit statuses and HTTP answers where it is reported.
#pragma once

#include <string>
#include <utility>

class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message), false); }
  // An error that passes: what was needed is held by another process for now,
  // and the same request may succeed later (CGI answers it with 503).
  static Status Unavailable(std::string message) { return Status(std::move(message), true); }

  bool ok() const { return message_.empty(); }
  bool unavailable() const { return unavailable_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  Status(std::string message, bool unavailable)
      : message_(std::move(message)), unavailable_(unavailable) {
    if (message_.empty()) message_ = "unknown error";
  }
  std::string message_;
  bool unavailable_ = false;
};
