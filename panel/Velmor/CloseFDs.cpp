#include "Velmor/CloseFDs.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace Velmor::CloseFDs {

namespace {

void close_from_to(unsigned first, unsigned last) noexcept {
    if (first > last) return;
    if (::syscall(SYS_close_range, first, last, 0) == 0) return;
    // Kernels before 5.9: one by one, up to the open-files limit.
    const long max = ::sysconf(_SC_OPEN_MAX);
    const unsigned end = std::min<unsigned long>(last, max > 0 ? static_cast<unsigned long>(max) : 1024UL);
    for (unsigned fd = first; fd <= end && fd < UINT_MAX; ++fd) ::close(static_cast<int>(fd));
}

}  // namespace

void fast_closefds(const std::vector<int>& keep) noexcept {
    // keep is small: walk the gaps between kept descriptors in order.
    unsigned next = 3;
    for (;;) {
        unsigned upper = UINT_MAX;
        for (const int k : keep) {
            if (k >= static_cast<int>(next) && static_cast<unsigned>(k) < upper) upper = static_cast<unsigned>(k);
        }
        if (upper == UINT_MAX) {
            close_from_to(next, UINT_MAX);
            return;
        }
        if (upper > next) close_from_to(next, upper - 1);
        next = upper + 1;
    }
}

int closefds_except(int keep) noexcept {
    // No list to allocate in the forked child.
    if (keep >= 3) {
        close_from_to(3, static_cast<unsigned>(keep) - 1);
        close_from_to(static_cast<unsigned>(keep) + 1, UINT_MAX);
    } else {
        close_from_to(3, UINT_MAX);
    }
    return 0;
}

}  // namespace Velmor::CloseFDs
