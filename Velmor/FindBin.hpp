// Velmor::FindBin: finding a program by name in a list of directories.
//
// Answers are remembered for the process, per name and directory list: a
// program found once is answered again without looking (also when it was
// removed since), unless the caller asks for a fresh search.  Only a
// regular file (after following links) that the effective user may execute
// is a program: a directory or a file without execute permission is passed
// over with a warning.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::FindBin {

/// The directories searched when the caller names none, in order.
inline std::vector<std::string> DEFAULT_SEARCH_PATHS = {"/usr/sbin", "/usr/bin",       "/sbin",
                                                        "/bin",      "/usr/local/sbin", "/usr/local/bin"};

struct Options {
    /// The directories to search, in order; empty: DEFAULT_SEARCH_PATHS.
    std::vector<std::string> path = {};
    /// Search afresh and remember nothing.
    bool nocache = false;
};

/// The first directory/name that is an executable program; none for an
/// empty name, a name that is not one file name (it holds "/" or is "." or
/// ".."), or when no directory has it.  Warnings (on the warning channel)
/// for candidates that exist but are no program and for directories that
/// cannot be examined; never throws for the file system.
std::optional<std::string> findbin(std::string_view name, const Options& options = {});

/// The directories a search goes through.
std::vector<std::string> get_path(const std::vector<std::string>& path = {});

/// Forgets every remembered answer (for tests).
void _reset_cache_for_tests();

}  // namespace Velmor::FindBin
