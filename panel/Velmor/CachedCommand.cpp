#include "Velmor/CachedCommand.hpp"

#include <sys/stat.h>

#include <map>

#include "Velmor/SafeRun/Object.hpp"

namespace Velmor::CachedCommand {

namespace {
struct Answer {
    std::string output;
    std::time_t when;
};
std::map<std::vector<std::string>, Answer> g_answers;

std::string run(long max_age, const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> key{program};
    key.insert(key.end(), args.begin(), args.end());
    const std::time_t now = std::time(nullptr);
    if (const auto it = g_answers.find(key); it != g_answers.end() && (max_age < 0 || now - it->second.when <= max_age))
        return it->second.output;
    SafeRun::Object result({.program = program, .args = args});
    std::string out = result.stdout();
    g_answers[key] = {out, now};
    return out;
}
}  // namespace

std::string cachedcommand(const std::string& program, const std::vector<std::string>& args) {
    return run(-1, program, args);
}

std::string cachedmcommand(long max_age, const std::string& program, const std::vector<std::string>& args) {
    return run(max_age, program, args);
}

}  // namespace Velmor::CachedCommand

namespace Velmor::StatCache {

std::optional<std::pair<std::time_t, std::time_t>> cachedmtime_ctime(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_mtime, st.st_ctime};
}

}  // namespace Velmor::StatCache
