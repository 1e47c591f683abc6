// Velmor::Sys::Rlimit: one resource limit of this process, read and set
// through the raw getrlimit and setrlimit calls.  errno is never changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace Velmor::Sys::Rlimit {

/// Resource names and their Linux numbers.
extern const std::map<std::string, int, std::less<>> RLIMITS;
/// The kernel's "no limit" (the C library's macro takes the plain name).
inline constexpr std::uint64_t RLIM_INFINITY_ = ~std::uint64_t{0};

/// (soft, hard).  PlainError for an unknown resource; System::CallFailed
/// when the call fails.
std::pair<std::uint64_t, std::uint64_t> getrlimit(std::string_view resource);
/// Sets both; 1.  PlainError for an unknown resource; System::CallFailed
/// when the kernel refuses (an unprivileged raise of the hard limit).
int setrlimit(std::string_view resource, std::uint64_t soft, std::uint64_t hard);
/// The number of a resource: digits as they are, else its RLIMITS value
/// (names are case-sensitive); PlainError for anything else.
int _rlimit_to_num(std::string_view resource);

}  // namespace Velmor::Sys::Rlimit
