// Frames on a Unix stream socket between the server and its workers or its
// spawner: a 4-byte length and that many bytes, which hold texts (a 4-byte
// length and the bytes) and numbers (8 bytes), in the order written. A frame may
// carry one file descriptor. Both ends are this program, so the byte order is
// the machine's.
#pragma once

#include "unique_fd.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum class ChannelResult { kOk, kClosed };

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

// Gathers one frame over as many reads as it takes, so that a reader that
// must not wait can take each part as it comes. The descriptor that comes with
// the frame, if any, is kept with it.
class FrameReceiver {
 public:
  enum class Progress { kPartial, kComplete, kClosed };

  // Reads what `socket` has, with the recv `flags` (MSG_DONTWAIT for a reader
  // that must not wait): kComplete once the whole frame has come, kPartial while
  // it has not (nothing more to read now, or an interrupted read), kClosed when
  // the peer has gone, or sent garbage or more than one frame. Reads nothing
  // past the frame: each side sends one frame and waits for the other's.
  Progress Read(int socket, int flags);

  // The frame without its length, once complete, and its descriptor.
  std::string& frame() { return frame_; }
  UniqueFd* fd() { return &fd_; }

  // Ready for the next frame.
  void Reset();

 private:
  char start_[4096];  // the length, and as much of the frame as came with it
  size_t startSize_ = 0;
  bool sized_ = false;
  size_t got_ = 0;  // of the frame
  std::string frame_;
  UniqueFd fd_;
};

// Waits for the next frame and gives it without its length; a descriptor that
// comes with it goes into `fd` (closed when `fd` is null). kClosed when the
// peer has gone or sent garbage.
ChannelResult ReceiveFrame(int socket, std::string* frame, UniqueFd* fd);
