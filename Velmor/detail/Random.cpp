#include "Velmor/detail/Random.hpp"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <random>

#include "Velmor/detail/ErrnoGuard.hpp"

namespace Velmor::detail {

namespace {

std::uint64_t kernel_seed() noexcept {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
    // No entropy yet (early boot): the clock and the process.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
}

}  // namespace

std::uint32_t random_below(std::uint32_t limit) noexcept {
    ErrnoGuard keep;
    if (limit == 0) return 0;
    // A test's override answers instead (it must not throw: this is noexcept).
    if (random_override) return random_override(limit) % limit;
    thread_local std::mt19937_64 generator;
    thread_local pid_t seeded_for = 0;
    if (const pid_t pid = ::getpid(); pid != seeded_for) {
        generator.seed(kernel_seed());
        seeded_for = pid;
    }
    return static_cast<std::uint32_t>(std::uniform_int_distribution<std::uint64_t>(0, limit - 1)(generator));
}

}  // namespace Velmor::detail
