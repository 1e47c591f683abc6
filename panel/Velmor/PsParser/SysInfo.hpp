// Velmor::PsParser::SysInfo: the statistics of the process table: memory
// share, CPU share and running time of a process, from the counts the
// process file system gives.  One object per table read: it reads the
// machine's memory size, uptime and clock rate once, when made.
#pragma once

#include <cstdint>
#include <string>

namespace Velmor::PsParser {

class SysInfo {
  public:
    /// Where the machine's memory size and uptime are read.
    inline static std::string MEMINFO_PATH = "/proc/meminfo";
    inline static std::string UPTIME_PATH = "/proc/uptime";

    SysInfo();

    /// Percentage of the machine's memory that `rss_pages` resident pages take.
    double calculate_percent_memory_from_rsspages(std::uint64_t rss_pages) const;
    /// Percentage of one CPU used over the process's life.
    double calculate_percent_cpu_from_ticks(std::uint64_t start_ticks, std::uint64_t cpu_ticks) const;
    /// Seconds since the process started.
    double calculate_elapsed_from_ticks(std::uint64_t start_ticks) const;

  private:
    double mem_total_bytes_ = 0;
    double page_size_ = 4096;
    double ticks_per_second_ = 100;
    double uptime_ = 0;
};

}  // namespace Velmor::PsParser
