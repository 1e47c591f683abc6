#include "Velmor/FileUtils/Open.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Fcntl.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::FileUtils::Open {

int Mode::flags() const {
    if (flags_) return *flags_;
    // Every text is taken as flag names: one that is not (no leading "O")
    // is refused by or_flags rather than read as O_RDONLY.
    std::vector<std::string_view> parts;
    std::string_view rest = names_;
    while (true) {
        const auto bar = rest.find('|');
        parts.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return Fcntl::or_flags(parts);
}

bool sysopen_with_real_perms(detail::UniqueFd& slot, const std::string& path, const Mode& mode, std::optional<mode_t> perms) {
    const int flags = mode.flags() | O_CLOEXEC;
    int fd;
    if (perms) {
        const mode_t exact = *perms & 0777;
        const mode_t old = ::umask(exact ^ 07777);
        fd = ::open(path.c_str(), flags, exact);
        ErrnoGuard keep;  // umask() cannot fail, but keep open's errno plain
        ::umask(old);
    } else {
        fd = ::open(path.c_str(), flags, 0666);
    }
    if (fd < 0) {
        slot.reset();
        return false;
    }
    slot.reset(fd);
    return true;
}

VELMOR_REGISTER_MODULE("Velmor::FileUtils::Open") {}

}  // namespace Velmor::FileUtils::Open
