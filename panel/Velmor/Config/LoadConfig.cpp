/*
 * Reads a key=value file into a sorted map. loadConfig opens the path, optionally takes a flock
 * and makes sure the path still names the locked file, then reads the text from that same
 * descriptor and hands it to parse. Opening and locking repeat in one loop under a single
 * deadline. A missing lock does not stop the load, while a failure to open, stat or read does. The
 * identity handed back lets callers tell later whether the path still names the file that was
 * parsed.
 */
#include "Velmor/Config/LoadConfig.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <vector>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadFile/ReadFast.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/TimeHiRes.hpp"

namespace Velmor::Config::LoadConfig {

namespace {

// Times are not compared: a file rewritten in place is still the file the lock is on.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Result failure(Result r, int error, std::string text) {
    r.filled = false;
    r.fh.reset();
    r.lock.reset();
    r.error_number = error;
    r.error = std::move(text);
    return r;
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
    return {st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

std::optional<FileIdentity> FileIdentity::of_path(const std::string& path) {
    ErrnoGuard keep;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return of(st);
}

// Bytes from 0x80 up pass, so UTF-8 keys are allowed. "=" is not refused here: parse cuts the key
// at the first one, but code that writes keys must check for it.
bool is_valid_key(std::string_view key) {
    if (key.empty()) return false;
    for (unsigned char c : key) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Entries already in conf stay unless the text names their key again.
bool parse(std::string_view text, Value& conf, const Options& options) {
    if (!conf.is_object()) conf = Value(Object{});
    auto& map = conf.as_object();
    // Files the panel writes are sorted by key: a key after the last one
    // goes to the end with a single comparison.  Keys out of order wait, and
    // go in with one sort at the end (the last of equal keys wins), so that
    // no file costs a shift of the map per line.
    std::vector<Object::value_type> unordered;
    // Map members go in before the waiting ones, so that the later line wins: for b=1, a=2, b=3
    // the map holds b=1, the other two wait, and the result is a=2, b=3.
    auto settle = [&] {
        if (unordered.empty()) return;
        std::vector<Object::value_type> all;
        all.reserve(map.size() + unordered.size());
        for (auto& member : map) all.push_back(std::move(member));
        for (auto& member : unordered) all.push_back(std::move(member));
        map = Object::sorted(std::move(all));
    };
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        const std::string_view key = line.substr(0, eq);
        if (!is_valid_key(key) || (eq == std::string_view::npos && !options.keep_nulls)) {
            if (!options.skip_junk) {
                // Even on failure conf keeps the entries read before the junk line.
                settle();
                return false;
            }
            continue;
        }
        // A bare "a" gives null, while "a=" gives an empty string.
        Value value = eq == std::string_view::npos ? Value() : Value(line.substr(eq + 1));
        if (map.empty() || std::prev(map.end())->first < key) {
            map.emplace_hint(map.end(), std::string(key), std::move(value));
        } else {
            unordered.emplace_back(std::string(key), std::move(value));
        }
    }
    settle();
    return true;
}

Result loadConfig(const std::string& path, Value& conf, const Options& options) {
    ErrnoGuard keep;
    Result r;
    const double deadline = detail::monotonic_seconds() + LOCK_TIMEOUT;
    for (;;) {
        bool rw = options.rw;
        // Non-blocking: a FIFO put in the file's place never blocks the open.
        const int base = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        detail::UniqueFd fd(::open(path.c_str(), (rw ? O_RDWR : O_RDONLY) | base));
        // The retry opens read-only, which also turns the lock below from exclusive to shared.
        if (!fd && rw && (errno == EROFS || errno == EACCES || errno == EPERM)) {
            rw = false;
            fd.reset(::open(path.c_str(), O_RDONLY | base));
        }
        if (!fd) return failure(std::move(r), errno, errno_text(errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return failure(std::move(r), errno, errno_text(errno));
        if (!S_ISREG(st.st_mode)) return failure(std::move(r), EINVAL, "not a regular file");

        if (options.lock) {
            r.lock.reset();
            try {
                for (;;) {
                    // flock belongs to the open file, not the descriptor, so the duplicate and fd
                    // share one lock.
                    detail::UniqueFd second(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
                    if (!second) throw PlainError(errno_text(errno));
                    if (auto held = FileUtils::Flock::flock(second, {rw ? "EX" : "SH", "NB"})) {
                        r.lock = std::move(held);
                        break;
                    }
                    if (detail::monotonic_seconds() >= deadline) {
                        // Timing out only leaves a reason in r.error: the file is still read and
                        // filled can be true, so callers that need the lock must check r.lock.
                        r.error = "the file stayed locked by another process";
                        break;
                    }
                    TimeHiRes::sleep(LOCK_POLL);
                }
            } catch (const std::exception& e) {
                r.error = e.what();
            }
            // The lock is only worth having on the file the path names now.
            struct stat now {};
            if (r.lock && (::stat(path.c_str(), &now) != 0 || !same_file(st, now))) {
                r.lock.reset();
                // While time is left the loop opens the path again; after the deadline the file
                // already open is read without a lock.
                if (detail::monotonic_seconds() < deadline) continue;
                r.error = "the file was replaced while it was being locked";
            }
        }

        // The file as it is when the read starts: a change made while it is
        // read shows in its time.
        if (::fstat(fd.get(), &st) != 0) return failure(std::move(r), errno, errno_text(errno));
        std::string text;
        try {
            LoadFile::ReadFast::read_all_fast(fd.get(), text);
        } catch (const std::exception& e) {
            return failure(std::move(r), EIO, e.what());
        }
        // Parsing into a fresh map leaves conf untouched when the load fails, and on success drops
        // whatever conf held before.
        Value parsed(Object{});
        if (!parse(text, parsed, options)) return failure(std::move(r), EINVAL, "the file holds a line that is no key=value");
        conf = std::move(parsed);
        r.filled = true;
        r.identity = FileIdentity::of(st);
        if (r.lock) r.fh = std::move(fd);
        return r;
    }
}

}  // namespace Velmor::Config::LoadConfig

VELMOR_REGISTER_MODULE("Velmor::Config::LoadConfig") {
    Velmor::LoadModule::provide<Velmor::Config::LoadConfig::LoadConfigFunction>(
        Velmor::Config::LoadConfig::MODULE, "loadConfig", &Velmor::Config::LoadConfig::loadConfig);
}
