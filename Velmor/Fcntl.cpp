/*
 * Resolves flag names to numbers and ORs them together. or_flags turns the name list into one key
 * and looks for it in a static map; on a miss it searches the constant table for each name and
 * stores the sum of bits. The map has no lock, so calls must stay on one thread.
 */
#include "Velmor/Fcntl.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <utility>

#include "Velmor/detail/Runtime.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Fcntl {

namespace Constants {
namespace {
using Entry = std::pair<std::string_view, int>;
// The S_IF file types are values under the S_IFMT mask, not independent bits: S_IFREG | S_IFDIR
// equals S_IFSOCK, so a list should name one type at most.
constexpr std::array TABLE = {
    Entry{"O_RDONLY", O_RDONLY},   Entry{"O_WRONLY", O_WRONLY},     Entry{"O_RDWR", O_RDWR},
    Entry{"O_ACCMODE", O_ACCMODE}, Entry{"O_CREAT", O_CREAT},       Entry{"O_EXCL", O_EXCL},
    Entry{"O_TRUNC", O_TRUNC},     Entry{"O_APPEND", O_APPEND},     Entry{"O_NONBLOCK", O_NONBLOCK},
    Entry{"O_DIRECTORY", O_DIRECTORY}, Entry{"O_NOFOLLOW", O_NOFOLLOW}, Entry{"O_CLOEXEC", O_CLOEXEC},
    Entry{"F_GETFD", F_GETFD},     Entry{"F_SETFD", F_SETFD},       Entry{"F_GETFL", F_GETFL},
    Entry{"F_SETFL", F_SETFL},     Entry{"FD_CLOEXEC", FD_CLOEXEC}, Entry{"LOCK_SH", LOCK_SH},
    Entry{"LOCK_EX", LOCK_EX},     Entry{"LOCK_NB", LOCK_NB},       Entry{"LOCK_UN", LOCK_UN},
    Entry{"SEEK_SET", SEEK_SET},   Entry{"SEEK_CUR", SEEK_CUR},     Entry{"SEEK_END", SEEK_END},
    Entry{"S_IFMT", S_IFMT},       Entry{"S_IFSOCK", S_IFSOCK},     Entry{"S_IFLNK", S_IFLNK},
    Entry{"S_IFREG", S_IFREG},     Entry{"S_IFBLK", S_IFBLK},       Entry{"S_IFDIR", S_IFDIR},
    Entry{"S_IFCHR", S_IFCHR},     Entry{"S_IFIFO", S_IFIFO},       Entry{"S_ISUID", S_ISUID},
    Entry{"S_ISGID", S_ISGID},     Entry{"S_IWOTH", S_IWOTH},
};
static_assert(TABLE.size() == 35);
// The values the panel's modules were written against (Linux x86-64).
static_assert(O_CREAT == 0100 && O_EXCL == 0200 && O_TRUNC == 01000 && O_APPEND == 02000 &&
              O_NONBLOCK == 04000 && O_DIRECTORY == 0200000 && O_NOFOLLOW == 0400000 && O_CLOEXEC == 02000000);
static_assert(LOCK_SH == 1 && LOCK_EX == 2 && LOCK_NB == 4 && LOCK_UN == 8);
}  // namespace

// Linear search with exact, case-sensitive matching; value is left untouched when the name is not
// found.
bool lookup(std::string_view name, int& value) {
    for (const auto& [n, v] : TABLE) {
        if (n == name) {
            value = v;
            return true;
        }
    }
    return false;
}
}  // namespace Constants

int or_flags(const std::vector<std::string_view>& names) {
    // One thread: plain process-wide caches, kept for the whole run.
    static std::map<std::string, int, std::less<>> set_cache;
    std::string key;
    for (const auto& n : names) {
        key += n;
        // The separator keeps {"AB", "C"} and {"A", "BC"} from sharing a key. Order counts too, so
        // the same names reversed fill a second entry.
        key += '\x1f';
    }
    if (const auto it = set_cache.find(key); it != set_cache.end()) return it->second;
    int result = 0;
    for (const auto& n : names) {
        int v = 0;
        // Throwing here skips the emplace below, so a list with an unknown name is never cached
        // and throws again next time.
        if (!Constants::lookup(n, v)) throw PlainError("“" + std::string(n) + "” is not a known flag name.");
        result |= v;
    }
    set_cache.emplace(std::move(key), result);
    return result;
}

int or_flags(std::initializer_list<std::string_view> names) {
    return or_flags(std::vector<std::string_view>(names));
}

VELMOR_REGISTER_MODULE("Velmor::Fcntl") {}
VELMOR_REGISTER_MODULE("Velmor::Fcntl::Constants") {}

}  // namespace Velmor::Fcntl
