/*
 * Writes, reads and removes one expiry file per service. Suspending, testing and resuming build
 * the path through _service_suspend_file, so a name that could leave the directory throws before a
 * file is touched, while load_service_suspensions takes its names from the directory. The map it
 * returns is a snapshot, which is_service_suspended consults before it turns to the file.
 */
#include "Velmor/Vigild/Tiny.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "Velmor/Debug.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadFile.hpp"
#include "Velmor/SafeDir/MK.hpp"
#include "Velmor/detail/PrivateDir.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Vigild/Tiny/Suspended.hpp"

namespace Velmor::Vigild::Tiny {

std::string _service_suspend_file(std::string_view service) {
    // The name is the file's name: it must be one, never the directory
    // itself, its parent or a path below it.
    if (service.empty() || service == "." || service == ".." || service.find('/') != std::string_view::npos ||
        service.find('\0') != std::string_view::npos) {
        throw PlainError(fmt::format("“{}” is not a valid service name for a suspension.", service));
    }
    return service_suspend_dir + "/" + std::string(service);
}

std::optional<int> _create_dir_if_needed() {
    ErrnoGuard keep;
    struct stat st;
    // stat follows a symbolic link, so a link to a directory passes here; suspend_service still
    // has open_private_dir judge the directory before it writes.
    if (::stat(service_suspend_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 1;
    if (SafeDir::MK::safemkdir(service_suspend_dir, 0700)) return 1;
    Debug::log_warn(fmt::format("The system could not create the directory “{}”: {}", service_suspend_dir,
                                errno_text(errno)));
    return std::nullopt;
}

std::optional<bool> suspend_service(std::string_view service, std::optional<long> delay, std::optional<long> now) {
    const std::string path = _service_suspend_file(service);
    long seconds = delay.value_or(0);
    if (seconds == 0) seconds = DEFAULT_SUSPEND_DELAY;
    long start = now.value_or(0);
    if (start == 0) start = static_cast<long>(detail::wall_seconds());
    // With now 1000, a delay of 7200 is cut to 3600 and the file holds "4600".
    if (seconds > MAX_SUSPEND_DELAY) seconds = MAX_SUSPEND_DELAY;
    if (!_create_dir_if_needed()) return std::nullopt;
    // Written as root: only into a private directory, never through a link,
    // and never over a file of another owner or with a second name.
    std::string why;
    // The file is replaced relative to this descriptor, so the directory that was checked is the
    // one written to, even if the path is renamed in between.
    const detail::UniqueFd dir = detail::open_private_dir(service_suspend_dir, why);
    if (!dir) {
        Debug::log_warn(fmt::format("The suspension directory “{}” is not used: {}", service_suspend_dir, why));
        return std::nullopt;
    }
    if (!detail::replace_own_file_at(dir.get(), std::string(service), std::to_string(start + seconds), 0600, why)) {
        Debug::log_warn(fmt::format("The suspension file “{}” was not written: {}", path, why));
        return false;
    }
    return true;
}

std::optional<Suspensions> load_service_suspensions() {
    ErrnoGuard keep;
    Suspensions map;
    DIR* d = ::opendir(service_suspend_dir.c_str());
    if (!d) return std::nullopt;
    while (struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Dot entries are the directory itself and files still being written.
        if (name.empty() || name.front() == '.') continue;
        // A file that cannot be loaded, such as one removed since readdir returned it, is left out
        // and does not end the scan.
        if (auto content = LoadFile::loadfile(service_suspend_dir + "/" + name)) map[name] = *content;
    }
    ::closedir(d);
    if (map.empty()) return std::nullopt;
    return map;
}

std::optional<int> is_service_suspended(const std::optional<Suspensions>& suspensions, std::string_view service) {
    if (!suspensions || suspensions->empty() || service.empty()) return std::nullopt;
    const std::string path = _service_suspend_file(service);
    std::optional<std::string> expiry;
    // A usable entry wins even if its file has changed since the map was loaded. A missing, empty
    // or "0" entry falls back to the file, which finds a suspension written after the snapshot.
    if (auto it = suspensions->find(service); it != suspensions->end() && !it->second.empty() && it->second != "0") {
        expiry = it->second;
    } else {
        expiry = LoadFile::loadfile(path);
    }
    if (!expiry || expiry->empty()) return std::nullopt;
    // The leading digits count, as the monitor reads them.
    long long until = 0;
    // The bound is tested before each step, so until is at most 10^12 when multiplied and cannot
    // overflow.
    for (char c : *expiry) {
        if (c < '0' || c > '9' || until > 1'000'000'000'000LL) break;
        until = until * 10 + (c - '0');
    }
    if (until == 0) return std::nullopt;
    // The expiry second itself no longer counts: with until 1070, second 1069 gives 1 and 1070
    // gives 0.
    return static_cast<long long>(detail::wall_seconds()) < until ? 1 : 0;
}

int resume_service(std::string_view service) {
    const std::string path = _service_suspend_file(service);
    ErrnoGuard keep;
    // Expired files stay in place until replaced or removed, so 1 does not mean that the
    // suspension was still running.
    return ::unlink(path.c_str()) == 0 ? 1 : 0;
}

int is_suspended() { return Suspended::is_suspended(); }

namespace Suspended {

int is_suspended() {
    ErrnoGuard keep;
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link also counts as the flag.
    return ::lstat(suspend_file.c_str(), &st) == 0 ? 1 : 0;
}

}  // namespace Suspended

}  // namespace Velmor::Vigild::Tiny
