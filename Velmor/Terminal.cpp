/*
 * Answers two questions for the colouring code, whether to colour at all and how many colours a
 * named terminal has, and remembers both answers until _init_once() clears them. A count is sought
 * first in the output of infocmp and then in the digits before "color" in the name. Names pass
 * is_terminal_name() before either source is tried, and a fruitless search is cached like a
 * successful one.
 */
#include "Velmor/Terminal.hpp"

#include <unistd.h>

#include <charconv>
#include <map>
#include <climits>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/SafeRun/Object.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Terminal {

namespace {

std::optional<bool> g_stdin_is_tty;
std::optional<bool> g_exe_is_product;
// An entry without a value means the name was tried and gave no count; a name not tried yet has no
// entry.
std::map<std::string, std::optional<int>, std::less<>> g_colors;
bool g_init_done = false;

bool is_terminal_name(std::string_view name) {
    // A leading "-" would make infocmp take the name for an option.
    if (name.empty() || name.front() == '-') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The digits after `marker`, read as hexadecimal after "0x", else decimal;
// none when there are none, when they overflow, or when the count is 0.
std::optional<int> count_after(std::string_view text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view digits = text.substr(at + marker.size());
    int base = 10;
    // from_chars does not accept a "0x" prefix itself and would stop at the "x" with 0, so it is
    // cut off here: "max_colors#0x100" gives 256. Reading ends at the first character that is no
    // digit, such as a trailing comma.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
    if (end == digits.data() || ec != std::errc() || n <= 0) return std::nullopt;
    return n;
}

// "xterm-256color" gives 256.
std::optional<int> count_from_name(std::string_view name) {
    const std::size_t at = name.find("color");
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    // Walks back over the digits before "color": in "xterm-256color" from index 9 to 6.
    // "xterm-color" has none there, so start stays equal to at and there is no count.
    std::size_t start = at;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    if (start == at) return std::nullopt;
    const auto n = detail::parse_integer(name.substr(start, at - start), 1, INT_MAX);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

bool exe_is_product() {
    const std::string& exe = detail::program_path();
    // Every path starts with an empty string, so an empty PRODUCT_EXE_DIR has to be refused
    // explicitly.
    return !exe.empty() && !PRODUCT_EXE_DIR.empty() && exe.starts_with(PRODUCT_EXE_DIR);
}

}  // namespace

int it_is_safe_to_colorize() {
    if (!g_stdin_is_tty) g_stdin_is_tty = ::isatty(0) == 1;
    if (!g_exe_is_product) g_exe_is_product = exe_is_product();
    return *g_stdin_is_tty && *g_exe_is_product ? 1 : 0;
}

std::optional<int> _run_infocmp_to_get_max_colors(std::string_view name) {
    if (!is_terminal_name(name)) return std::nullopt;
    // -1: one capability a line; -L: long capability names (max_colors).
    // Standard error is captured and dropped: a terminal without an entry
    // only makes the tool complain.
    SafeRun::Object run({.program = INFOCMP_BIN,
                         .args = {"-1", "-L", std::string(name)},
                         .timeout = INFOCMP_TIMEOUT});
    // A run that yields no exit status counts as failed, through the -1.
    if (run.CHILD_ERROR().value_or(-1) != 0) return std::nullopt;
    return count_after(run.stdout_r(), "max_colors#");
}

std::optional<int> get_max_colors_for_terminal(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (const auto it = g_colors.find(name); it != g_colors.end()) return it->second;
    std::optional<int> count;
    if (is_terminal_name(name)) {
        try {
            count = _run_infocmp_to_get_max_colors(name);
        } catch (const Exception&) {
            // A missing tool: the name rule below decides.
        }
        // Reached after a missing tool, a failed run and a report without a usable count alike, so
        // "foo-256color" still gives 256 when infocmp does not know it.
        if (!count) count = count_from_name(name);
    }
    g_colors.emplace(std::string(name), count);
    return count;
}

void _init_once() {
    if (g_init_done && !_disable_init_once) return;
    g_init_done = true;
    g_stdin_is_tty.reset();
    g_exe_is_product.reset();
    g_colors.clear();
}

}  // namespace Velmor::Terminal
