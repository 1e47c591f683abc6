// Velmor::Config::LoadConfig: the parser of the panel's key/value files, a
// module of the panel's installation that the command loads by name.
//
// The format: one "key=value" a line; the value is the rest of the line
// (it may hold "=" and any byte but the line end).  Empty lines and lines
// starting with "#" are skipped.  A key must be non-empty and hold no blank
// or control character; other lines are junk.  A later line for the same
// key wins.  The last line needs no line end.
//
// With `lock` the file is locked with flock(2) while the caller holds the
// lock token: exclusive when it is opened for writing (`rw`), shared
// otherwise.  The wait for the lock is bounded (LOCK_TIMEOUT): a writer that
// holds the file forever costs the reader its lock, never its run.  Once the
// lock is held, the path is checked to still name the locked file (a writer
// may have replaced it); if not, the new file is opened and locked instead.
//
// The module registers the entry "loadConfig" (type LoadConfigFunction).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/FileUtils/Flock.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::Config::LoadConfig {

inline constexpr const char* MODULE = "Velmor::Config::LoadConfig";

/// Seconds loadConfig waits for the file's lock.
inline double LOCK_TIMEOUT = 10;
/// Seconds between two tries for the lock.
inline double LOCK_POLL = 0.05;

struct Options {
    /// Lock the file and hand the lock back.
    bool lock = false;
    /// A line holding only a key gives that key a null value (else junk).
    bool keep_nulls = true;
    /// Open the file read-write (falls back to read-only on a read-only file
    /// system or when writing is not allowed).
    bool rw = false;
    /// Junk lines are skipped (else they make the load fail).
    bool skip_junk = true;
};

/// Which file a path named, and as it was: device, inode and modification
/// time (to the nanosecond).
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    std::int64_t mtime_sec = 0;
    long mtime_nsec = 0;

    static FileIdentity of(const struct stat& st);
    /// The file the path names now (links followed); none when it has none.
    static std::optional<FileIdentity> of_path(const std::string& path);
    bool operator==(const FileIdentity&) const = default;
};

struct Result {
    /// True when the map was filled.
    bool filled = false;
    /// The open file; kept open only when it was locked.
    detail::UniqueFd fh;
    /// The lock, on a second descriptor of the same open file.
    std::optional<FileUtils::Flock> lock;
    /// Why the load failed, or why the lock is missing.
    std::optional<std::string> error;
    /// The error number of the failure (ENOENT: no such file), else 0.
    int error_number = 0;
    /// The file that was parsed, as it was before it was read; set with
    /// `filled`.
    std::optional<FileIdentity> identity;
};

using LoadConfigFunction = std::function<Result(const std::string& path, Value& conf, const Options& options)>;

/// Fills conf (an object) from the file at path.  Never throws for a file
/// that cannot be opened, read, locked or parsed: the result says why.
Result loadConfig(const std::string& path, Value& conf, const Options& options);

/// Parses the text into conf; false at the first junk line when junk is not
/// skipped.
bool parse(std::string_view text, Value& conf, const Options& options);

/// A key as the format allows it.
bool is_valid_key(std::string_view key);

}  // namespace Velmor::Config::LoadConfig
