// Frames on a Unix stream socket between the server and its workers or its
// spawner: a 4-byte length and that many bytes, which hold texts (a 4-byte
// length and the bytes) and numbers (8 bytes), in the order written. A frame may
// carry one file descriptor. Both ends are this program, so the byte order is
// the machine's.
#pragma once

#include "unique_fd.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using Deadline = std::chrono::steady_clock::time_point;

enum class ChannelResult { kOk, kClosed, kTimedOut };

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// Builds one frame.
class FrameWriter {
 public:
  void Int(long long value);
  void Text(const std::string& text);
  void Pairs(const TextPairs& pairs);
  // The frame, its length first.
  std::string Frame() const;

 private:
  std::string data_;
};

// Reads the fields of one frame in the order they were written; each read is
// false once the frame does not hold what is asked for.
class FrameReader {
 public:
  // `frame` without its length, as ReceiveFrame gives it; it must outlive the reader.
  explicit FrameReader(const std::string& frame) : data_(frame) {}
  bool Int(long long* value);
  bool Text(std::string* text);
  bool Pairs(TextPairs* pairs);
  // The same as Int, for a number that fits `T`.
  template <typename T>
  bool Number(T* value) {
    long long read = 0;
    if (!Int(&read)) return false;
    T converted = static_cast<T>(read);
    if (static_cast<long long>(converted) != read || (converted < T{}) != (read < 0)) return false;
    *value = converted;
    return true;
  }

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

// Sends `frame` (FrameWriter::Frame), with `fd` attached when it is not -1.
// False when the peer has gone.
bool SendFrame(int socket, const std::string& frame, int fd);

// Waits for the next frame, until `deadline` when it is not null, and gives it
// without its length; a descriptor that comes with it goes into `fd` (closed
// when `fd` is null). kClosed when the peer has gone or sent garbage.
ChannelResult ReceiveFrame(int socket, const Deadline* deadline, std::string* frame,
                           UniqueFd* fd);
