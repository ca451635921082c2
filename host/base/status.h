// The host's one error style: success, or a message that says what is wrong and
// how to mend it. Mapped to exit statuses and HTTP answers where it is reported.
#pragma once

#include <string>
#include <utility>

class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message), false, 0); }
  // An error that passes: what was needed is held by another process for now,
  // and the same request may succeed later (CGI answers it with 503).
  static Status Unavailable(std::string message) { return Status(std::move(message), true, 0); }
  // An error of a request that a front end answers with the HTTP status
  // `httpStatus` (400 to 599), `message` saying why to the client.
  static Status Http(int httpStatus, std::string message) {
    return Status(std::move(message), false, httpStatus);
  }

  bool ok() const { return message_.empty(); }
  bool unavailable() const { return unavailable_; }
  // The status given to Http; 0 for every other error and for success.
  int httpStatus() const { return httpStatus_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  Status(std::string message, bool unavailable, int httpStatus)
      : message_(std::move(message)), unavailable_(unavailable), httpStatus_(httpStatus) {
    if (message_.empty()) message_ = "unknown error";
  }
  std::string message_;
  bool unavailable_ = false;
  int httpStatus_ = 0;
};
