// The first step of every capture: the video file, opened and checked. Kept apart from the
// demuxing (VideoInput) so that the descriptor can be opened in one place and read in another.
#pragma once

#include "platform/kernel/unique_fd.h"

// Opens the file at `lpszPath` for reading and keeps it only when the open descriptor is a
// regular file. The open never waits: a FIFO without a writer, a device, a terminal or a socket
// is opened without blocking (or refused by the kernel) and then refused here, so a request
// naming a pipe, standard input (/dev/stdin, /proc/self/fd/N, /dev/fd/N), a device or a folder
// fails at once. A regular file of a file system that the kernel makes up as it is read (proc,
// sysfs, debugfs and the like: /proc/self/mem, say) is refused as a device is. The checks are made
// on the descriptor, not the path, so the file read is the file checked. An invalid descriptor,
// with errno set, when the file cannot be had.
zelkar::platform::UniqueFd OpenVideoFile(const char* lpszPath);
