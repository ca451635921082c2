// Writing, reading, sending and receiving frames.
#include "workers/frames.h"

#include "workers/descriptor_passing.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Bigger than any request the server accepts; a longer frame is garbage.
constexpr uint32_t kMaxFrame = 256u << 20;

int MillisecondsLeft(const Deadline* deadline) {
  if (deadline == nullptr) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits until `socket` has something to read or `deadline` passes.
ChannelResult WaitReadable(int socket, const Deadline* deadline) {
  for (;;) {
    pollfd pfd{socket, POLLIN, 0};
    int ready = poll(&pfd, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ChannelResult::kClosed;
    return ready == 0 ? ChannelResult::kTimedOut : ChannelResult::kOk;
  }
}

// Reads at least `atLeast` and at most `capacity` bytes into `buffer`, the count
// read into `got`; the first read may bring a descriptor. With a deadline each
// read is tried first and waited for only when nothing has come yet: the rest of
// a message is usually there already, and a poll per read would double the
// system calls of every call. Without one, reads just block.
ChannelResult ReadAtLeast(int socket, char* buffer, size_t capacity, size_t atLeast,
                          const Deadline* deadline, UniqueFd* fd, size_t* got) {
  *got = 0;
  int flags = deadline != nullptr ? MSG_DONTWAIT : 0;
  while (*got < atLeast) {
    ssize_t n = ReceiveWithDescriptor(socket, buffer + *got, capacity - *got, flags, fd);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      ChannelResult waited = WaitReadable(socket, deadline);
      if (waited != ChannelResult::kOk) return waited;
      continue;
    }
    if (n <= 0) return ChannelResult::kClosed;
    *got += static_cast<size_t>(n);
  }
  return ChannelResult::kOk;
}

}  // namespace

void FrameWriter::Int(long long value) {
  data_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void FrameWriter::Text(const std::string& text) {
  uint32_t size = static_cast<uint32_t>(text.size());
  data_.append(reinterpret_cast<const char*>(&size), sizeof size);
  data_.append(text);
}

void FrameWriter::Pairs(const TextPairs& pairs) {
  Int(static_cast<long long>(pairs.size()));
  for (const auto& pair : pairs) {
    Text(pair.first);
    Text(pair.second);
  }
}

std::string FrameWriter::Frame() const {
  uint32_t size = static_cast<uint32_t>(data_.size());
  return std::string(reinterpret_cast<const char*>(&size), sizeof size) + data_;
}

bool FrameReader::Int(long long* value) {
  if (data_.size() - pos_ < sizeof *value) return false;
  memcpy(value, data_.data() + pos_, sizeof *value);
  pos_ += sizeof *value;
  return true;
}

bool FrameReader::Text(std::string* text) {
  uint32_t size;
  if (data_.size() - pos_ < sizeof size) return false;
  memcpy(&size, data_.data() + pos_, sizeof size);
  pos_ += sizeof size;
  if (data_.size() - pos_ < size) return false;
  text->assign(data_, pos_, size);
  pos_ += size;
  return true;
}

bool FrameReader::Pairs(TextPairs* pairs) {
  size_t count;
  // Each pair takes 8 bytes at least: a count beyond that is garbage.
  if (!Number(&count) || count > (data_.size() - pos_) / 8) return false;
  pairs->resize(count);
  for (auto& pair : *pairs) {
    if (!Text(&pair.first) || !Text(&pair.second)) return false;
  }
  return true;
}

bool SendFrame(int socket, const std::string& frame, int fd) {
  return SendWithDescriptor(socket, frame.data(), frame.size(), fd);
}

// The first read takes the length and as much of the frame as has come, most
// often all of it. It cannot take any of the next frame: each side sends one
// and then waits for the other, so bytes past this frame mean a broken peer.
ChannelResult ReceiveFrame(int socket, const Deadline* deadline, std::string* frame,
                           UniqueFd* fd) {
  char start[4096];
  size_t got = 0;
  uint32_t size;
  ChannelResult result = ReadAtLeast(socket, start, sizeof start, sizeof size, deadline, fd, &got);
  if (result != ChannelResult::kOk) return result;
  memcpy(&size, start, sizeof size);
  size_t have = got - sizeof size;
  if (size > kMaxFrame || have > size) return ChannelResult::kClosed;
  frame->resize(size);
  if (have > 0) memcpy(&(*frame)[0], start + sizeof size, have);
  if (have == size) return ChannelResult::kOk;
  return ReadAtLeast(socket, &(*frame)[have], size - have, size - have, deadline, fd, &got);
}
