// Velmor::IO::Flush: writing a whole buffer to a non-blocking descriptor.
#pragma once

#include <string_view>

namespace Velmor::IO::Flush {

/// Writes all of buf to fd, waiting (poll, monotonic clock) up to
/// timeout_seconds each time it is not writable; 0 waits without limit.
/// Throws Files::WriteFailed (error, length: bytes unwritten),
/// Files::NotReady (error) when the wait fails, raw Timeout when one wait
/// runs out, and ExitRequest{143} on SIGTERM.  errno is kept.
void write_all(int fd, double timeout_seconds, std::string_view buf);

}  // namespace Velmor::IO::Flush
