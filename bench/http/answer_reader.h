// Reads the HTTP/1.1 answers that come on one connection, one after another:
// a head, then as many body bytes as its Content-Length says. For the load
// generator, which only needs each answer's status and end.
#pragma once

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>

class AnswerReader {
 public:
  // Takes bytes; calls `done(status)` for every whole answer. False when the
  // answer cannot be read (no length, a head too long).
  template <typename Done>
  bool Take(const char* data, size_t size, Done done) {
    while (size > 0) {
      if (bodyLeft_ < 0) {
        size_t used = 0;
        if (!TakeHead(data, size, &used)) return false;
        data += used;
        size -= used;
      } else {
        size_t used = std::min(size, static_cast<size_t>(bodyLeft_));
        bodyLeft_ -= static_cast<long long>(used);
        data += used;
        size -= used;
      }
      if (bodyLeft_ == 0) {
        bodyLeft_ = -1;
        done(status_);
      }
    }
    return true;
  }
  void Reset() {
    head_.clear();
    bodyLeft_ = -1;
  }

 private:
  bool TakeHead(const char* data, size_t size, size_t* used) {
    size_t before = head_.size();
    head_.append(data, size);
    size_t end = head_.find("\r\n\r\n");
    if (end == std::string::npos) {
      *used = size;
      return head_.size() < 65536;
    }
    *used = end + 4 - before;
    status_ = head_.size() > 12 ? atoi(head_.c_str() + 9) : 0;
    bodyLeft_ = -2;
    for (size_t line = head_.find("\r\n"); line < end; line = head_.find("\r\n", line + 2)) {
      const char* at = head_.c_str() + line + 2;
      if (strncasecmp(at, "content-length:", 15) == 0) bodyLeft_ = atoll(at + 15);
    }
    head_.clear();
    return bodyLeft_ >= 0;  // chunked answers are not read here
  }

  std::string head_;
  long long bodyLeft_ = -1;  // -1: reading a head
  int status_ = 0;
};
