#include "Velmor/BinCheck.hpp"

#include <fcntl.h>
#include <gnu/libc-version.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::BinCheck {

namespace {

// The C library version this program was built against.
constexpr int BUILT_MAJOR = __GLIBC__;
constexpr int BUILT_MINOR = __GLIBC_MINOR__;

void print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// "2.36" or "2.36.1": major and minor; false for anything else.
bool parse_version(const char* text, int& major, int& minor) {
    if (!text) return false;
    const std::string_view version(text);
    const auto dot = version.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view rest = version.substr(dot + 1);
    const auto a = detail::parse_integer(version.substr(0, dot), 0, INT_MAX);
    const auto b = detail::parse_integer(rest.substr(0, rest.find('.')), 0, INT_MAX);
    if (!a || !b) return false;
    major = static_cast<int>(*a);
    minor = static_cast<int>(*b);
    return true;
}

}  // namespace

void bincheck() {
    const char* running = ::gnu_get_libc_version();
    int major = 0, minor = 0;
    // Symbol versioning makes a newer C library a compatible one; an older
    // one (or one that does not say) is not what the program was built for.
    if (!parse_version(running, major, minor) || major != BUILT_MAJOR || minor < BUILT_MINOR) {
        print(fmt::format("rekindle_base was built for C library {}.{} but runs with {}.\n", BUILT_MAJOR,
                          BUILT_MINOR, running ? running : "an unknown version"));
        throw PlainError("rekindle_base: the build check failed: the C library is not the one it was built for.");
    }
    print(fmt::format("BinCheck ok (built for C library {}.{}, running with {})\n", BUILT_MAJOR, BUILT_MINOR, running));
    throw ExitRequest{0};
}

void basemem() {
    const std::string path = fmt::format(fmt::runtime(STATUS_FILE_TEMPLATE), static_cast<long>(::getpid()));
    std::string text;
    if (detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); fd) (void)detail::read_to_end(fd.get(), text);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (line.find(MEMORY_MARKER) == std::string_view::npos) continue;
        const auto digits = line.find_first_of("0123456789");
        if (digits == std::string_view::npos) continue;
        const auto end = line.find_first_not_of("0123456789", digits);
        print(fmt::format("Base memory: {} kB\n", line.substr(digits, end - digits)));
    }
    throw ExitRequest{0};
}

void process(const char* first_argument) {
    if (!first_argument) return;
    if (std::strcmp(first_argument, BINCHECK_WORD) == 0) bincheck();
    if (std::strcmp(first_argument, BASEMEM_WORD) == 0) basemem();
}

std::optional<int> at_start(int argc, char** argv) {
    try {
        process(argc > 1 ? argv[1] : nullptr);
    } catch (const ExitRequest& request) {
        return request.status;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        detail::write_stderr(e.what());
        return 255;
    }
    return std::nullopt;
}

namespace Optimized {
void _EMPTY() {}
}  // namespace Optimized

}  // namespace Velmor::BinCheck
