#include "Velmor/Proc/Bin.hpp"

#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Proc/PID.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Proc::Bin {

namespace {

// The kernel's mark after the target of a replaced or removed executable.
constexpr std::string_view DELETED_MARK = " (deleted)";

std::string read_link(const std::string& path) { return detail::read_link(path).value_or(""); }

}  // namespace

std::string getbin(std::string_view pid) {
    ErrnoGuard keep;
    if (pid.empty() || !detail::is_decimal_digits(pid)) return {};
    const std::string dir = PID::PROC_PATH + "/" + std::string(pid);
    std::string target = read_link(dir + "/exe");
    if (target.empty()) target = read_link(dir + "/file");
    return without_deleted_mark(std::move(target));
}

std::string without_deleted_mark(std::string target) {
    // Only the kernel's mark is cut: a path may itself hold blanks.
    if (target.size() > DELETED_MARK.size() &&
        target.compare(target.size() - DELETED_MARK.size(), DELETED_MARK.size(), DELETED_MARK) == 0)
        target.resize(target.size() - DELETED_MARK.size());
    return target;
}

}  // namespace Velmor::Proc::Bin
