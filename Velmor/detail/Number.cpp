#include "Velmor/detail/Number.hpp"

#include <charconv>

#include <fmt/format.h>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::detail {

namespace {

enum class Fault { None, NotANumber, OutOfRange };

Fault parse(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& out) noexcept {
    std::string_view digits = text;
    if (min < 0 && !digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (!is_decimal_digits(digits)) return Fault::NotANumber;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc::result_out_of_range) return Fault::OutOfRange;
    if (ec != std::errc() || end != text.data() + text.size()) return Fault::NotANumber;
    return out < min || out > max ? Fault::OutOfRange : Fault::None;
}

}  // namespace

bool is_decimal_digits(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<pid_t> parse_pid(std::string_view text) noexcept {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    std::int64_t pid = 0;
    if (n == 0 || parse(text.substr(0, n), 2, PID_MAX, pid) != Fault::None) return std::nullopt;
    return static_cast<pid_t>(pid);
}

std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t min, std::int64_t max) noexcept {
    std::int64_t value = 0;
    if (parse(text, min, max, value) != Fault::None) return std::nullopt;
    return value;
}

std::int64_t parse_integer_or_throw(std::string_view text, std::string_view what, std::int64_t min,
                                    std::int64_t max) {
    std::int64_t value = 0;
    switch (parse(text, min, max, value)) {
        case Fault::None: return value;
        case Fault::NotANumber:
            throw PlainError(fmt::format("The value “{}” of {} is not a whole number.", text, what));
        case Fault::OutOfRange: break;
    }
    throw PlainError(fmt::format("The value “{}” of {} is out of range ({} to {}).", text, what, min, max));
}

}  // namespace Velmor::detail
