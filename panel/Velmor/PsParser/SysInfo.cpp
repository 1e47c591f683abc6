#include "Velmor/PsParser/SysInfo.hpp"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "Velmor/LoadFile.hpp"

namespace Velmor::PsParser {

SysInfo::SysInfo() {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) page_size_ = static_cast<double>(page);
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (hz > 0) ticks_per_second_ = static_cast<double>(hz);
    if (const auto meminfo = LoadFile::loadfile(MEMINFO_PATH)) {
        const auto at = meminfo->find("MemTotal:");
        if (at != std::string::npos) mem_total_bytes_ = std::strtod(meminfo->c_str() + at + 9, nullptr) * 1024;
    }
    if (const auto uptime = LoadFile::loadfile(UPTIME_PATH)) uptime_ = std::strtod(uptime->c_str(), nullptr);
}

double SysInfo::calculate_percent_memory_from_rsspages(std::uint64_t rss_pages) const {
    if (mem_total_bytes_ <= 0) return 0;
    return static_cast<double>(rss_pages) * page_size_ * 100.0 / mem_total_bytes_;
}

double SysInfo::calculate_elapsed_from_ticks(std::uint64_t start_ticks) const {
    const double elapsed = uptime_ - static_cast<double>(start_ticks) / ticks_per_second_;
    return elapsed > 0 ? elapsed : 0;
}

double SysInfo::calculate_percent_cpu_from_ticks(std::uint64_t start_ticks, std::uint64_t cpu_ticks) const {
    const double elapsed = calculate_elapsed_from_ticks(start_ticks);
    if (elapsed <= 0) return 0;
    return static_cast<double>(cpu_ticks) / ticks_per_second_ * 100.0 / elapsed;
}

}  // namespace Velmor::PsParser
