#include "Velmor/detail/Replace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Velmor/detail/ErrnoGuard.hpp"
#include "Velmor/detail/Path.hpp"
#include "Velmor/detail/Random.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::detail {

namespace {

constexpr std::uint32_t RANDOM_LIMIT = 99999999;

}  // namespace

std::string temporary_name_beside(std::string_view target, std::uint32_t random) {
    // The digits after the first two of the number, as six digits.
    std::string digits = std::to_string(random % RANDOM_LIMIT);
    digits = digits.size() > 2 ? digits.substr(2) : std::string();
    unsigned value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    char middle[16];
    std::snprintf(middle, sizeof middle, ".tmp.%06u.", value);
    const SplitPath parts = split_path(target);
    if (target.find('/') == std::string_view::npos) return middle + parts.name;
    return join_path(parts.directory, middle + parts.name);
}

int sync_directory_of(std::string_view path) noexcept {
    ErrnoGuard keep;
    try {
        UniqueFd dir(::open(split_path(path).directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) return errno;
        // EINVAL: a file system that cannot sync a directory (it has
        // nothing to sync for it).
        if (::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

Replacement replace_atomically(const std::string& target, const std::function<int(const std::string& temp)>& make,
                               const ReplaceSteps& steps) {
    ErrnoGuard keep;
    const auto remove = [&steps](const std::string& temp) {
        if (steps.remove) steps.remove(temp);
        else ::unlink(temp.c_str());
    };
    Replacement out;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        out.temp = temporary_name_beside(target, steps.random ? steps.random() : random_below(RANDOM_LIMIT));
        const int made = make(out.temp);
        if (made == EEXIST) continue;
        if (made != 0) return {made, Replacement::Step::Make, std::move(out.temp)};
        int installed = 0;
        try {
            installed = steps.install ? steps.install(out.temp, target)
                        : ::rename(out.temp.c_str(), target.c_str()) == 0 ? 0
                                                                           : errno;
        } catch (...) {
            remove(out.temp);
            throw;
        }
        if (installed != 0) {
            remove(out.temp);
            return {installed, Replacement::Step::Install, std::move(out.temp)};
        }
        if (const int error = steps.sync ? steps.sync(target) : sync_directory_of(target))
            return {error, Replacement::Step::Sync, std::move(out.temp)};
        return out;
    }
    out.error = EEXIST;
    out.failed = Replacement::Step::Name;
    return out;
}

int replace_atomically(const std::string& target, const std::function<int(const std::string& temp)>& make) {
    return replace_atomically(target, make, ReplaceSteps{}).error;
}

}  // namespace Velmor::detail
