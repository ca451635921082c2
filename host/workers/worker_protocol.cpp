// Framing and descriptor passing between the server and its workers.
#include "workers/worker_protocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Bigger than any request the server accepts; a longer frame is garbage.
constexpr uint32_t kMaxFrame = 256u << 20;

class Writer {
 public:
  void Int(long long value) { Text(std::to_string(value)); }
  void Text(const std::string& text) {
    uint32_t size = static_cast<uint32_t>(text.size());
    data_.append(reinterpret_cast<const char*>(&size), sizeof size);
    data_.append(text);
  }
  std::string Frame() const {
    uint32_t size = static_cast<uint32_t>(data_.size());
    return std::string(reinterpret_cast<const char*>(&size), sizeof size) + data_;
  }

 private:
  std::string data_;
};

class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}
  bool Text(std::string* text) {
    uint32_t size;
    if (data_.size() - pos_ < sizeof size) return false;
    memcpy(&size, data_.data() + pos_, sizeof size);
    pos_ += sizeof size;
    if (data_.size() - pos_ < size) return false;
    text->assign(data_, pos_, size);
    pos_ += size;
    return true;
  }
  template <typename T>
  bool Int(T* value) {
    std::string text;
    if (!Text(&text) || text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *value = static_cast<T>(parsed);
    return true;
  }
  bool Pairs(std::vector<std::pair<std::string, std::string>>* pairs) {
    size_t count;
    if (!Int(&count) || count > data_.size()) return false;
    pairs->resize(count);
    for (auto& pair : *pairs) {
      if (!Text(&pair.first) || !Text(&pair.second)) return false;
    }
    return true;
  }

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

void WritePairs(Writer* writer, const std::vector<std::pair<std::string, std::string>>& pairs) {
  writer->Int(static_cast<long long>(pairs.size()));
  for (const auto& pair : pairs) {
    writer->Text(pair.first);
    writer->Text(pair.second);
  }
}

// Sends `frame`, the first part with `fd` attached when it is not -1.
bool SendFrame(int socket, const std::string& frame, int fd) {
  size_t sent = 0;
  while (sent < frame.size()) {
    iovec iov{const_cast<char*>(frame.data() + sent), frame.size() - sent};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (sent == 0 && fd >= 0) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
      cmsg->cmsg_level = SOL_SOCKET;
      cmsg->cmsg_type = SCM_RIGHTS;
      cmsg->cmsg_len = CMSG_LEN(sizeof(int));
      memcpy(CMSG_DATA(cmsg), &fd, sizeof fd);
    }
    ssize_t n = sendmsg(socket, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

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

// Takes a descriptor that came with a message: into `fd`, or closed.
void TakeDescriptors(msghdr* msg, UniqueFd* fd) {
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(msg, cmsg)) {
    if (cmsg->cmsg_level == SOL_SOCKET && cmsg->cmsg_type == SCM_RIGHTS) {
      int received;
      memcpy(&received, CMSG_DATA(cmsg), sizeof received);
      UniqueFd taken(received);
      if (fd != nullptr) *fd = std::move(taken);
    }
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
  int flags = MSG_CMSG_CLOEXEC | (deadline != nullptr ? MSG_DONTWAIT : 0);
  while (*got < atLeast) {
    iovec iov{buffer + *got, capacity - *got};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(socket, &msg, flags);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      ChannelResult waited = WaitReadable(socket, deadline);
      if (waited != ChannelResult::kOk) return waited;
      continue;
    }
    if (n <= 0) return ChannelResult::kClosed;
    TakeDescriptors(&msg, fd);
    *got += static_cast<size_t>(n);
  }
  return ChannelResult::kOk;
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

}  // namespace

bool SendCallRequest(int socket, const CallRequest& request) {
  Writer writer;
  writer.Text(request.api);
  writer.Int(request.version);
  writer.Text(request.method);
  writer.Text(request.user);
  WritePairs(&writer, request.params);
  writer.Int(static_cast<long long>(request.files.size()));
  for (const auto& file : request.files) {
    writer.Text(file.field);
    writer.Text(file.fileName);
    writer.Text(file.tmpPath);
  }
  return SendFrame(socket, writer.Frame(), -1);
}

ChannelResult ReceiveCallRequest(int socket, CallRequest* request) {
  std::string frame;
  ChannelResult result = ReceiveFrame(socket, nullptr, &frame, nullptr);
  if (result != ChannelResult::kOk) return result;
  Reader reader(frame);
  size_t fileCount;
  bool ok = reader.Text(&request->api) && reader.Int(&request->version) &&
            reader.Text(&request->method) && reader.Text(&request->user) &&
            reader.Pairs(&request->params) && reader.Int(&fileCount) &&
            fileCount <= frame.size();
  if (ok) {
    request->files.resize(fileCount);
    for (auto& file : request->files) {
      ok = ok && reader.Text(&file.field) && reader.Text(&file.fileName) &&
           reader.Text(&file.tmpPath);
    }
  }
  return ok ? ChannelResult::kOk : ChannelResult::kClosed;
}

bool SendCallAnswer(int socket, const CallAnswer& answer, int outputFd) {
  Writer writer;
  writer.Int(answer.status);
  writer.Text(answer.reason);
  WritePairs(&writer, answer.headers);
  writer.Text(answer.body);
  writer.Int(answer.success ? 1 : 0);
  writer.Int(answer.bodyInOutput ? 1 : 0);
  writer.Int(answer.bodyOffset);
  writer.Int(answer.bodyLength);
  return SendFrame(socket, writer.Frame(), outputFd);
}

ChannelResult ReceiveCallAnswer(int socket, Deadline deadline, CallAnswer* answer,
                                UniqueFd* output) {
  std::string frame;
  ChannelResult result = ReceiveFrame(socket, &deadline, &frame, output);
  if (result != ChannelResult::kOk) return result;
  Reader reader(frame);
  int success = 0;
  int inOutput = 0;
  bool ok = reader.Int(&answer->status) && reader.Text(&answer->reason) &&
            reader.Pairs(&answer->headers) && reader.Text(&answer->body) &&
            reader.Int(&success) && reader.Int(&inOutput) && reader.Int(&answer->bodyOffset) &&
            reader.Int(&answer->bodyLength);
  answer->success = success != 0;
  answer->bodyInOutput = inOutput != 0;
  if (ok && answer->bodyInOutput && !output->valid()) ok = false;
  return ok ? ChannelResult::kOk : ChannelResult::kClosed;
}

bool SendFd(int socket, int fd, int value) {
  Writer writer;
  writer.Int(value);
  return SendFrame(socket, writer.Frame(), fd);
}

bool ReceiveFd(int socket, UniqueFd* fd, int* value) {
  std::string frame;
  if (ReceiveFrame(socket, nullptr, &frame, fd) != ChannelResult::kOk) return false;
  Reader reader(frame);
  return reader.Int(value);
}
