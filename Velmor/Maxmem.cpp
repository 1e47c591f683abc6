/*
 * Scales a base memory figure in whole steps with the hosted-domain count, treating a failed or
 * empty count as one domain.
 */
#include "Velmor/Maxmem.hpp"

#include <exception>

#include "Velmor/Config/LoadUserDomains/Count.hpp"

namespace Velmor::Maxmem {

namespace {

constexpr std::uint64_t DOMAINS_PER_STEP = 10000;

}  // namespace

std::uint64_t _count_domains() {
    try {
        const auto n = Config::LoadUserDomains::Count::countuserdomains();
        return n > 0 ? static_cast<std::uint64_t>(n) : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

// The division drops the remainder: 9999 domains give 4096, 10000 give 8192.
std::uint64_t minimum() { return _INITIAL_DEFAULT * (1 + _count_domains() / DOMAINS_PER_STEP); }

std::uint64_t default_() { return minimum(); }

}  // namespace Velmor::Maxmem
