#include "Velmor/ProcessInfo.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Proc/Stat.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::ProcessInfo {

namespace {

constexpr std::size_t PPID_FIELD = 1;

}  // namespace

std::vector<pid_t> get_pid_lineage() {
    ErrnoGuard keep;
    std::vector<pid_t> lineage{::getpid()};
    pid_t next = ::getppid();
    std::string line;
    while (next > 0 && std::find(lineage.begin(), lineage.end(), next) == lineage.end()) {
        lineage.push_back(next);
        if (next == 1) break;
        const std::string path = PROC_PATH + "/" + std::to_string(next) + "/stat";
        if (!Proc::Stat::read_at(AT_FDCWD, path.c_str(), line)) break;
        const auto parts = Proc::Stat::split(line);
        if (!parts) break;
        const auto ppid = Proc::Stat::field(parts->rest, PPID_FIELD);
        const auto value = ppid ? detail::parse_integer(*ppid, 0, detail::PID_MAX) : std::nullopt;
        if (!value) break;
        next = static_cast<pid_t>(*value);
    }
    return lineage;
}

}  // namespace Velmor::ProcessInfo
