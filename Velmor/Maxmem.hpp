// Velmor::Maxmem: the smallest memory limit the panel gives its daemons,
// which grows with the number of hosted domains.
#pragma once

#include <cstdint>

namespace Velmor::Maxmem {

inline constexpr std::uint64_t _INITIAL_DEFAULT = 4096;

/// MiB: 4096 for each started 10000 hosted domains (4096 below 10000).
std::uint64_t minimum();
std::uint64_t default_();
/// The number of hosted domains; 1 when it cannot be counted.
std::uint64_t _count_domains();

}  // namespace Velmor::Maxmem
