/*
 * Sets the resource limits of the current process from an explicit value or from the server
 * configuration, and can save and restore them. Setters go through set_or_note(), which collects
 * refusals as text, and finish in report(), which logs them as one warning. One refused limit
 * therefore does not keep the others from being set, and the caller learns of it only through the
 * return value, 1 or 0.
 */
#include "Velmor/Rlimit.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "Velmor/Config/LoadVlConf.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Maxmem.hpp"
#include "Velmor/Sys/Rlimit.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Rlimit {

namespace {

using Sys::Rlimit::RLIM_INFINITY_;

constexpr std::uint64_t MIB = 1048576;
constexpr std::uint64_t DEFAULT_OPEN_FILES = 1048576;
constexpr std::string_view CORE_RESOURCE = "CORE";
constexpr std::string_view OPEN_FILES_RESOURCE = "NOFILE";
constexpr std::string_view UNLIMITED = "unlimited";

std::string shown(std::uint64_t limit) { return limit == RLIM_INFINITY_ ? std::string(UNLIMITED) : std::to_string(limit); }

/// Sets soft and hard, adding a line to `errors` when the kernel refuses.
void set_or_note(std::string& errors, std::string_view resource, std::uint64_t soft, std::uint64_t hard) {
    try {
        Sys::Rlimit::setrlimit(resource, soft, hard);
    } catch (const std::exception& e) {
        // Each entry ends in a newline so that several can follow one another; report() removes
        // the last one.
        errors += fmt::format("The process {} could not set the limit {} to {} (hard {}): {}\n", ::getpid(),
                              resource, shown(soft), shown(hard), e.what());
    }
}

int report(std::string errors) {
    if (errors.empty()) return 1;
    if (errors.back() == '\n') errors.pop_back();
    Logger::create()->warn(errors);
    return 0;
}

/// Perl's int() of a configured number: its leading digits (with a sign),
/// 0 for none; beyond 64 bits the largest value.
std::int64_t integer_part(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Only a minus sign is accepted: "12.5" gives 12 and "-3x" gives -3, but "+5" has no leading
    // digits and gives 0.
    std::size_t end = text.empty() || text.front() != '-' ? 0 : 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const auto digits = text.substr(0, end);
    if (digits.empty() || digits == "-") return 0;
    constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    if (const auto n = detail::parse_integer(digits, lo, hi)) return *n;
    // The text is known to be digits here, so a failed parse means it is out of range, and the
    // sign picks the end to saturate at.
    return digits.front() == '-' ? lo : hi;
}

/// The configured maxmem: the integer part of a text or of a number; none
/// (the computed default) for any other kind of value.
std::optional<std::int64_t> configured_mebibytes(const Value& v) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    if (v.is_string()) return integer_part(v.as_string());
    if (v.is_int()) return v.as_int();
    if (v.is_uint()) return v.as_uint() > static_cast<std::uint64_t>(hi) ? hi : static_cast<std::int64_t>(v.as_uint());
    if (v.is_double()) {
        const double d = std::trunc(v.as_double());
        // NaN has no integer part; it counts as not configured.
        if (std::isnan(d)) return std::nullopt;
        // Converting a double outside the 64-bit range is undefined behaviour, so values are cut
        // off at 9.2e18, slightly below the real limit of about 9.22e18.
        if (d >= 9.2e18) return hi;
        if (d <= -9.2e18) return lo;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace

// Dividing the maximum instead of multiplying first keeps the check itself from wrapping. 512
// gives 536870912.
std::uint64_t _mebibytes_to_bytes(std::uint64_t mib) {
    // Saturates: a configured size beyond what 64 bits hold is no limit.
    if (mib > RLIM_INFINITY_ / MIB) return RLIM_INFINITY_;
    return mib * MIB;
}

// Returns the memory limit in bytes and whether core dumps are enabled. If the default were 4096
// MiB, a configured 512 would be raised to 4096, 8192 would be kept, and 0 would mean unlimited.
std::pair<std::uint64_t, bool> _get_server_setting_or_default() {
    const Value& conf = Config::LoadVlConf::loadvlconf_not_copy();
    const std::uint64_t fallback = Maxmem::default_();
    bool core = false;
    std::optional<std::int64_t> configured;
    if (conf.is_object()) {
        const auto& map = conf.as_object();
        if (const auto it = map.find("coredump"); it != map.end()) core = is_true(it->second);
        if (const auto it = map.find("maxmem"); it != map.end()) configured = configured_mebibytes(it->second);
    }
    const std::int64_t mib = configured.value_or(static_cast<std::int64_t>(fallback));
    // Zero must be handled before the comparison below, which would otherwise turn it into the
    // default. A configured text without leading digits also arrives here as 0.
    if (mib == 0) return {RLIM_INFINITY_, core};
    // Negative values fall below the default too, so the cast to unsigned further down only sees
    // positive numbers.
    if (mib < static_cast<std::int64_t>(fallback)) return {_mebibytes_to_bytes(fallback), core};
    return {_mebibytes_to_bytes(static_cast<std::uint64_t>(mib)), core};
}

// The configuration is read even when a limit is passed, because it also decides about core dumps.
// CORE is written on every call, whichever names are given: to the same value, or to 0 when core
// dumps are off.
int set_rlimit(std::optional<std::uint64_t> limit, const std::optional<std::vector<std::string>>& names) {
    const auto [configured, core] = _get_server_setting_or_default();
    const std::uint64_t value = limit.value_or(configured);
    const std::uint64_t core_limit = core ? value : 0;
    std::string errors;
    for (const auto& name : names.value_or(MEMORY_RESOURCES)) set_or_note(errors, name, value, value);
    set_or_note(errors, CORE_RESOURCE, core_limit, core_limit);
    return report(std::move(errors));
}

// Core dumps still follow the configuration: with them off, CORE is set to 0 here as well.
int set_rlimit_to_infinity() { return set_rlimit(RLIM_INFINITY_); }

// With a minimum of 1024, soft 512 and hard 4096 become 1024 and 4096, while soft 512 and hard 600
// both become 1024. A resource already high enough is not touched.
int set_min_rlimit(std::uint64_t minimum) {
    std::string errors;
    for (const auto& name : MIN_RESOURCES) {
        const auto [soft, hard] = Sys::Rlimit::getrlimit(name);
        if (soft >= minimum && hard >= minimum) continue;
        // Raise to the minimum; a hard limit already above it stays (it
        // could not be raised back by an unprivileged process).
        set_or_note(errors, name, std::max(soft, minimum), std::max(hard, minimum));
    }
    return report(std::move(errors));
}

Limits get_current_rlimits() {
    Limits out;
    for (const auto& name : CURRENT_RESOURCES) out[name] = Sys::Rlimit::getrlimit(name);
    return out;
}

// Takes what get_current_rlimits() returned. Raising a hard limit that was lowered in between
// needs privilege; a refusal is logged and gives 0, and the remaining limits are still restored.
int restore_rlimits(const Limits& limits) {
    std::string errors;
    for (const auto& [name, values] : limits) set_or_note(errors, name, values.first, values.second);
    return report(std::move(errors));
}

// Linux refuses a hard NOFILE limit above its own ceiling, so that is read first; 1048576 is used
// when the file gives no line or the line is no integer of at least 1.
int set_open_files_to_maximum() {
    std::uint64_t limit = DEFAULT_OPEN_FILES;
    if (const auto line = detail::read_first_line(NR_OPEN_PATH))
        if (const auto n = detail::parse_integer(*line, 1, std::numeric_limits<std::int64_t>::max()))
            limit = static_cast<std::uint64_t>(*n);
    return set_rlimit(limit, std::vector<std::string>{std::string(OPEN_FILES_RESOURCE)});
}

}  // namespace Velmor::Rlimit
