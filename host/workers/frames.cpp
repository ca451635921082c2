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

// Waits in poll, not in the read: a reader blocked in recvmsg is woken too when
// the peer reads what this side sent (room to write again), for nothing, once a
// call on a worker's channel; poll wakes only for input or the channel's end.
void WaitForInput(int socket) {
  pollfd wait{socket, POLLIN, 0};
  while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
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

FrameReceiver::Progress FrameReceiver::Read(int socket, int flags) {
  for (;;) {
    // The first reads take the length and as much of the frame as has come,
    // most often all of it, into start_; the rest goes straight into frame_.
    char* into = sized_ ? &frame_[got_] : start_ + startSize_;
    size_t room = sized_ ? frame_.size() - got_ : sizeof start_ - startSize_;
    ssize_t n = ReceiveWithDescriptor(socket, into, room, flags, &fd_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Progress::kPartial;
    }
    if (n <= 0) return Progress::kClosed;
    if (sized_) {
      got_ += static_cast<size_t>(n);
    } else {
      startSize_ += static_cast<size_t>(n);
      uint32_t size;
      if (startSize_ < sizeof size) continue;
      memcpy(&size, start_, sizeof size);
      got_ = startSize_ - sizeof size;
      if (size > kMaxFrame || got_ > size) return Progress::kClosed;
      frame_.assign(start_ + sizeof size, got_);
      frame_.resize(size);
      sized_ = true;
    }
    if (got_ == frame_.size()) return Progress::kComplete;
  }
}

void FrameReceiver::Reset() {
  startSize_ = 0;
  sized_ = false;
  got_ = 0;
  frame_.clear();
  fd_.Reset();
}

ChannelResult ReceiveFrame(int socket, std::string* frame, UniqueFd* fd) {
  FrameReceiver receiver;
  for (;;) {
    WaitForInput(socket);
    switch (receiver.Read(socket, 0)) {
      case FrameReceiver::Progress::kComplete:
        frame->swap(receiver.frame());
        if (fd != nullptr) *fd = std::move(*receiver.fd());
        return ChannelResult::kOk;
      case FrameReceiver::Progress::kClosed:
        return ChannelResult::kClosed;
      case FrameReceiver::Progress::kPartial:  // an interrupted read
        continue;
    }
  }
}
