// The control messages of descriptor passing, in one place.
#include "workers/descriptor_passing.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Takes a descriptor that came with a message: into `fd`, or closed.
void TakeDescriptors(msghdr* msg, UniqueFd* fd) {
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(msg, cmsg)) {
    if (cmsg->cmsg_level == SOL_SOCKET && cmsg->cmsg_type == SCM_RIGHTS) {
      int received;
      // Copied out, as CMSG_DATA need not be aligned for an int.
      memcpy(&received, CMSG_DATA(cmsg), sizeof received);
      // Owned at once, so with a null `fd` it is closed when this pass ends.
      UniqueFd taken(received);
      if (fd != nullptr) *fd = std::move(taken);
    }
  }
}

}  // namespace

bool SendWithDescriptor(int socket, const char* data, size_t size, int fd) {
  size_t sent = 0;
  while (sent < size) {
    iovec iov{const_cast<char*>(data + sent), size - sent};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    // Only the first bytes carry the descriptor. If sendmsg takes 6 of 10 bytes, the next round
    // sends 4 from offset 6 without control data, so the peer gets one copy.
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
    // Nothing went out, so the same part is sent again, descriptor included.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

ssize_t ReceiveWithDescriptor(int socket, char* buffer, size_t capacity, int flags, UniqueFd* fd) {
  iovec iov{buffer, capacity};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = recvmsg(socket, &msg, flags | MSG_CMSG_CLOEXEC);
  // A read that brings no descriptor leaves `*fd` alone, so one that came with an earlier part of
  // a frame survives the later reads.
  if (n > 0) TakeDescriptors(&msg, fd);
  return n;
}
