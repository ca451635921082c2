// The loops over descriptors that the host and the platform libraries share:
// writing a whole buffer, reading or copying a file to its end, and sending a
// range of a file. A system call may do part of the work or be interrupted; these go on
// until all is done or one really fails.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Writes all `size` bytes of `data` to `fd`, again after short writes and
// interrupted calls; on a non-blocking descriptor it waits for room instead of
// failing. False, with errno set, when a write fails (EIO for a write that
// takes nothing).
bool WriteAll(int fd, const void* data, size_t size);

// Appends everything of `fd` from its current offset to its end to `data`.
// False, with errno set, when a read fails.
bool ReadToEnd(int fd, std::string* data);

// Copies everything of `from` from its current offset to its end into `to`.
// False, with errno set, when a read or a write fails.
bool CopyToEnd(int from, int to);

// Sends the `length` bytes of the file `from` that start at `offset` to `to`,
// copied by the kernel (sendfile) where the two allow it, else read and written
// through a buffer; `from`'s own offset is left as it is. False, with errno
// set, when a read or a write fails, or when `from` ends before the range does
// (EIO).
bool SendRange(int from, off_t offset, off_t length, int to);
