/*
 * Reads and sets resource limits by passing a two-field buffer to the kernel through
 * Syscall::syscall(). Both calls first turn the resource into its number with _rlimit_to_num().
 * Neither checks a result, because a failed call arrives as an exception.
 */
#include "Velmor/Sys/Rlimit.hpp"

#include <limits>
#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Syscall.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Sys::Rlimit {

const std::map<std::string, int, std::less<>> RLIMITS = {
    {"CPU", 0},     {"FSIZE", 1},   {"DATA", 2},    {"STACK", 3},       {"CORE", 4},      {"RSS", 5},
    {"NPROC", 6},   {"NOFILE", 7},  {"MEMLOCK", 8}, {"AS", 9},          {"LOCKS", 10},    {"SIGPENDING", 11},
    {"MSGQUEUE", 12}, {"NICE", 13}, {"RTPRIO", 14}, {"RTTIME", 15},
};

namespace {

/// The kernel's limit buffer: soft, then hard, two unsigned 64-bit fields.
struct Buffer {
    // The kernel reads and writes these by position, so their order and width must stay.
    std::uint64_t rlim_cur = 0;
    std::uint64_t rlim_max = 0;
};

}  // namespace

int _rlimit_to_num(std::string_view resource) {
    if (!resource.empty() && detail::is_decimal_digits(resource)) {
        // "7" and "NOFILE" both give 7. Digits are not looked up in RLIMITS, so the kernel judges
        // an unlisted number; one too large for int ends in the throw below.
        if (const auto n = detail::parse_integer(resource, 0, std::numeric_limits<int>::max()))
            return static_cast<int>(*n);
    } else if (const auto it = RLIMITS.find(resource); it != RLIMITS.end()) {
        return it->second;
    }
    throw PlainError("“" + std::string(resource) + "” is not a known resource limit.");
}

std::pair<std::uint64_t, std::uint64_t> getrlimit(std::string_view resource) {
    ErrnoGuard keep;
    if (resource.empty()) throw PlainError("getrlimit needs a resource.");
    Buffer buf;
    // The buffer's address travels as a plain long; the kernel fills buf before the call returns.
    Syscall::syscall("getrlimit", {static_cast<long>(_rlimit_to_num(resource)), reinterpret_cast<long>(&buf)});
    return {buf.rlim_cur, buf.rlim_max};
}

int setrlimit(std::string_view resource, std::uint64_t soft, std::uint64_t hard) {
    ErrnoGuard keep;
    if (resource.empty()) throw PlainError("setrlimit needs a resource.");
    Buffer buf{soft, hard};
    Syscall::syscall("setrlimit", {static_cast<long>(_rlimit_to_num(resource)), reinterpret_cast<long>(&buf)});
    return 1;
}

}  // namespace Velmor::Sys::Rlimit
