// The host's one error style: success, or a message that says what is wrong and
// how to mend it. Mapped to exit statuses and HTTP answers where it is reported.
#pragma once

#include <string>
#include <utility>

class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)) {
    if (message_.empty()) message_ = "unknown error";
  }
  std::string message_;
};
