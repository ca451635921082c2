// Writing a whole buffer to a file descriptor, for the host's files and pipes
// where a short write or a signal must not cut the data.
#pragma once

#include <cstddef>

// Writes all `size` bytes of `data` to `fd`, again after short writes and
// interrupted calls. False, with errno set, when a write fails.
bool WriteAll(int fd, const char* data, size_t size);
