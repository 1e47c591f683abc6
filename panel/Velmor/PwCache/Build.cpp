// Velmor::PwCache::Build: fills the memory cache with every account of the
// password file at once, without any password (field 1 holds the
// placeholder), for callers that look up many users.
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "Velmor/LoadModule.hpp"
#include "Velmor/LoadFile/ReadFast.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/PwCache/Find.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::PwCache::Build {

namespace {

void init_passwdless_pwcache() {
    const std::int64_t passwd_time = passwd_file_time();
    detail::UniqueFd fd(::open(passwd_file().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return;
    std::string text;
    LoadFile::ReadFast::read_all_fast(fd.get(), text);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const std::vector<std::string> f = Find::split_fields(line);
        if (f.size() < 7) continue;
        auto rec = std::make_shared<PwRecord>();
        rec->text = {f[0], std::string(PASSWORD_PLACEHOLDER), f[2], f[3], "", "", f[4], f[5], f[6]};
        rec->num = {-1, -1, passwd_time, passwd_time};
        if (!rec->uid() || !is_valid_user_name(rec->name())) continue;
        _cache_pwdata(rec);
    }
}

}  // namespace

VELMOR_REGISTER_MODULE("Velmor::PwCache::Build") {
    LoadModule::provide<std::function<void()>>("Velmor::PwCache::Build", "init_passwdless_pwcache",
                                               std::function<void()>(&init_passwdless_pwcache));
}

}  // namespace Velmor::PwCache::Build
