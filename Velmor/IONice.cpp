#include "Velmor/IONice.hpp"

#include <unistd.h>

#include <exception>
#include <vector>

#include "Velmor/Binaries.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/SafeRun/Simple.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::IONice {

namespace {

constexpr std::string_view TOOL = "ionice";

bool one_digit_in(std::string_view text, char lo, char hi) {
    return text.size() == 1 && text[0] >= lo && text[0] <= hi;
}

/// The tool's path when it can be run.
std::optional<std::string> tool() {
    auto path = Binaries::find(TOOL);
    if (!path || ::access(path->c_str(), X_OK) != 0) return std::nullopt;
    return path;
}

/// 1 when the run ended with exit code 0, else 0 (a tool ended by a
/// signal, or one that could not be started, failed).
int run(std::vector<std::string> cmd) {
    (void)SafeRun::Simple::saferun(cmd);
    return detail::child_status() == 0 ? 1 : 0;
}

}  // namespace

std::optional<int> ionice(std::string_view cls_in, std::string_view data) {
    std::string cls(cls_in);
    if (!one_digit_in(cls, '0', '3')) {
        const auto it = class_map.find(cls);
        if (it != class_map.end()) cls = std::to_string(it->second);
        if (!one_digit_in(cls, '0', '3')) {
            Debug::log_warn("The I/O scheduling class must be a number from 0 to 3 or a class name.");
            return std::nullopt;
        }
    }
    if (!one_digit_in(data, '0', '7')) {
        Debug::log_warn("The I/O scheduling class data must be a number from 0 to 7.");
        return std::nullopt;
    }
    const auto path = tool();
    if (!path) return std::nullopt;
    // Only the superuser may choose a class; others keep theirs.
    if (::geteuid() != 0) cls.clear();
    std::vector<std::string> cmd{*path};
    if (!cls.empty() && cls != "0") cmd.insert(cmd.end(), {"-c", cls});
    cmd.insert(cmd.end(), {"-n", std::string(data), "-p", std::to_string(::getpid())});
    return run(std::move(cmd));
}

std::optional<int> reset() {
    const auto path = tool();
    if (!path) return std::nullopt;
    return run({*path, "-c", "0", "-p", std::to_string(::getpid())});
}

std::optional<std::string> get_ionice() {
    const auto path = tool();
    if (!path) return std::nullopt;
    auto out = SafeRun::Simple::saferun({*path, "-p", std::to_string(::getpid())});
    if (!out) return std::nullopt;
    if (const auto nl = out->find('\n'); nl != std::string::npos) out->resize(nl);
    return out;
}

}  // namespace Velmor::IONice
