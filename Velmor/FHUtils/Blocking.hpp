// Velmor::FHUtils::Blocking: the O_NONBLOCK status flag of a descriptor.
// Failures throw Files::FcntlFailed (error), through Velmor::Autodie.
#pragma once

namespace Velmor::FHUtils::Blocking {

/// Adds O_NONBLOCK; returns 1.
int set_non_blocking(int fd);
/// Removes O_NONBLOCK; returns 1.
int set_blocking(int fd);
/// 1 when O_NONBLOCK is not set, else 0.
int is_set_to_block(int fd);

}  // namespace Velmor::FHUtils::Blocking
