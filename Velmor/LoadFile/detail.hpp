// Internals shared by the whole-file readers.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::LoadFile::detail {

/// Opens path for reading when it is a regular file, filling st.  A FIFO
/// without a writer does not block the open; anything but a regular file
/// is refused before it is read (errno EISDIR for a directory, EINVAL
/// otherwise).  Failure: an empty Velmor::detail::UniqueFd with errno set.
Velmor::detail::UniqueFd open_regular(const std::string& path, struct stat& st);

/// read(2), repeated on EINTR after the SIGTERM check; -1 with errno on
/// any other failure.
ssize_t read_retrying(int fd, void* buf, std::size_t length);

/// This thread's READ_CHUNK-byte read buffer.
char* scratch();

/// Appends everything to end of file, READ_CHUNK at a time: 0, or -1 with
/// errno (buf then holds what was read).
int append_to_eof(int fd, std::string& buf);

}  // namespace Velmor::LoadFile::detail
