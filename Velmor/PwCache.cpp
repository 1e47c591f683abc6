#include "Velmor/PwCache.hpp"

#include <pwd.h>

#include <vector>

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor::PwCache {

// Not built yet: asks the C library directly (getpwuid_r, getpwnam_r), with
// no cache of its own and no secure mode.

namespace {

template <typename Lookup>
std::optional<passwd> lookup(std::vector<char>& buf, Lookup call) {
    ErrnoGuard keep;
    passwd pw{};
    passwd* found = nullptr;
    buf.resize(4096);
    for (;;) {
        const int rc = call(&pw, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) return std::nullopt;
        return pw;
    }
}

}  // namespace

std::optional<std::string> getusername(uid_t uid) {
    std::vector<char> buf;
    const auto pw = lookup(buf, [uid](passwd* p, char* b, std::size_t n, passwd** r) {
        return ::getpwuid_r(uid, p, b, n, r);
    });
    if (!pw) return std::nullopt;
    return std::string(pw->pw_name);
}

std::optional<uid_t> getpwnam_uid(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string n(name);
    std::vector<char> buf;
    const auto pw = lookup(buf, [&n](passwd* p, char* b, std::size_t len, passwd** r) {
        return ::getpwnam_r(n.c_str(), p, b, len, r);
    });
    if (!pw) return std::nullopt;
    return pw->pw_uid;
}

}  // namespace Velmor::PwCache
