// The host's base layer: what every other layer builds on, knowing nothing of
// the host's own work.
//
//   status.h          Status, the host's one error style (with an HTTP status
//                     where a front end answers it)
//   number.h          ReadNumber, the one strict rule for numbers from outside
//   clock.h           the steady clock, replaceable in tests
//   anonymous_file.h  nameless files (a call's output), with their fallbacks
//   temp_file.h       temporary files that a killed owner does not leave behind
//   temp_copy.h       a private temporary copy of a file
//   file_lock.h       an advisory lock, shared or exclusive, on a file of its own
//   file_update.h     small text files read whole, replaced in one rename, and
//                     changed under a lock
//   remove_tree.h     removing a folder tree that overlayfs has used
//
// Descriptors and the loops over them (UniqueFd, WriteAll, CopyToEnd,
// SendRange) are the platform's fd_io library, which this layer passes on.
//
// Uses: the C++ and POSIX libraries, fd_io.
#pragma once
