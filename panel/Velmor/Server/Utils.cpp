#include "Velmor/Server/Utils.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::Server::Utils {

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold ")" and
// blanks, so the fields after it start at the last ")".
bool read_stat(long pid, std::string& comm, long& ppid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char buf[1024];
    const ssize_t n = detail::read_some(fd.get(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    std::string s(buf, static_cast<size_t>(n));
    auto open = s.find('(');
    auto close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    comm = s.substr(open + 1, close - open - 1);
    // ") S 123 ...": the parent's PID is the whole fourth field.
    if (close + 4 >= s.size()) return false;
    const std::string_view rest = std::string_view(s).substr(close + 4);
    const auto parent = detail::parse_integer(rest.substr(0, rest.find(' ')), 0, detail::PID_MAX);
    if (!parent) return false;
    ppid = static_cast<long>(*parent);
    return true;
}

}  // namespace

bool is_subprocess_of_vlsrvd() {
    ErrnoGuard keep;
    long pid = ::getppid();
    for (int depth = 0; pid > 1 && depth < 4096; ++depth) {
        std::string comm;
        long ppid = 0;
        if (!read_stat(pid, comm, ppid)) return false;
        if (comm == VLSRVD_NAME) return true;
        pid = ppid;
    }
    return false;
}

}  // namespace Velmor::Server::Utils
