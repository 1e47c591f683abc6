#include "Velmor/Term/ANSIColor.hpp"

#include <array>
#include <charconv>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Term::ANSIColor {

namespace {

constexpr std::array<std::string_view, 8> COLOURS = {"black", "red", "green", "yellow",
                                                     "blue",  "magenta", "cyan", "white"};

struct Attribute {
    std::string_view name;
    int code;
};
constexpr std::array<Attribute, 11> ATTRIBUTES = {{{"clear", 0},
                                                   {"reset", 0},
                                                   {"bold", 1},
                                                   {"dark", 2},
                                                   {"faint", 2},
                                                   {"italic", 3},
                                                   {"underline", 4},
                                                   {"underscore", 4},
                                                   {"blink", 5},
                                                   {"reverse", 7},
                                                   {"concealed", 8}}};

bool consume(std::string_view& s, std::string_view prefix) {
    if (!s.starts_with(prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// A whole decimal number in [0, max], or none.
std::optional<int> small_number(std::string_view s, int max) {
    const auto n = detail::parse_integer(s, 0, max);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

// The SGR parameter text of one name, or none when the name is unknown.
std::optional<std::string> code_of(std::string_view name) {
    for (const auto& a : ATTRIBUTES)
        if (a.name == name) return std::to_string(a.code);
    const bool background = consume(name, "on_");
    const std::string table = background ? "48;5;" : "38;5;";
    if (consume(name, "ansi")) {
        if (auto n = small_number(name, 255)) return table + std::to_string(*n);
        return std::nullopt;
    }
    if (consume(name, "rgb")) {
        if (name.size() != 3) return std::nullopt;
        int index = 16;
        int weight = 36;
        for (const char c : name) {
            if (c < '0' || c > '5') return std::nullopt;
            index += (c - '0') * weight;
            weight /= 6;
        }
        return table + std::to_string(index);
    }
    if (consume(name, "grey")) {
        if (auto n = small_number(name, 23)) return table + std::to_string(232 + *n);
        return std::nullopt;
    }
    const bool bright = consume(name, "bright_");
    for (std::size_t i = 0; i < COLOURS.size(); ++i)
        if (COLOURS[i] == name)
            return std::to_string(static_cast<int>(i) + (background ? 40 : 30) + (bright ? 60 : 0));
    return std::nullopt;
}

}  // namespace

std::string color(std::string_view names) {
    std::vector<std::string> params;
    std::size_t i = 0;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == ','; };
    while (i < names.size()) {
        while (i < names.size() && separator(names[i])) ++i;
        const std::size_t start = i;
        while (i < names.size() && !separator(names[i])) ++i;
        if (start == i) break;
        const std::string_view name = names.substr(start, i - start);
        const auto code = code_of(name);
        if (!code) throw PlainError("Invalid attribute name " + std::string(name));
        params.push_back(*code);
    }
    return params.empty() ? std::string() : fmt::format("\x1b[{}m", fmt::join(params, ";"));
}

std::string colored(std::string_view text, const std::vector<std::string>& names) {
    const std::string escape = color(fmt::format("{}", fmt::join(names, " ")));
    if (escape.empty()) return std::string(text);
    return escape + std::string(text) + std::string(ANSI_RESET);
}

VELMOR_REGISTER_MODULE("Velmor::Term::ANSIColor") {}

}  // namespace Velmor::Term::ANSIColor
