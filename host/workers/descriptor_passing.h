// Bytes with a file descriptor attached, over a Unix stream socket (SCM_RIGHTS):
// how a worker hands the server the file that holds a call's output, and the
// spawner hands it a new worker's socket.
#pragma once

#include "unique_fd.h"

#include <sys/types.h>

#include <cstddef>

// Sends all `size` bytes of `data` on `socket`, with `fd` attached to the first
// part when it is not -1. False when the peer has gone.
bool SendWithDescriptor(int socket, const char* data, size_t size, int fd);

// One recvmsg of at most `capacity` bytes into `buffer`, with `flags`
// (MSG_CMSG_CLOEXEC is added). A descriptor that comes with them goes into
// `fd`, or is closed when `fd` is null. The count of bytes, 0 when the peer has
// gone, or -1 with errno set.
ssize_t ReceiveWithDescriptor(int socket, char* buffer, size_t capacity, int flags, UniqueFd* fd);
