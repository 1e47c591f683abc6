#include "Velmor/SafeFile.hpp"

#include <cerrno>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::SafeFile {

namespace {

// Closes the handle, then the lock, whatever happened before.
struct CloseBoth {
    detail::UniqueFd& fh;
    std::optional<FileUtils::Flock>& lock;
    int result = 1;
    void now() noexcept {
        ErrnoGuard keep;
        if (!fh.close_checked()) {
            detail::warn("The locked file could not be closed: " + errno_text(errno));
            result = 0;
        }
        lock.reset();
    }
    ~CloseBoth() { now(); }
};

}  // namespace

int safeclose(detail::UniqueFd& fh, std::optional<FileUtils::Flock>& lock, const std::function<void()>& callback) {
    CloseBoth closer{fh, lock};
    if (callback) callback();
    closer.now();
    return closer.result;
}

}  // namespace Velmor::SafeFile

VELMOR_REGISTER_MODULE("Velmor::SafeFile") {
    Velmor::LoadModule::provide<Velmor::SafeFile::SafeClose>(Velmor::SafeFile::MODULE, "safeclose",
                                                             &Velmor::SafeFile::safeclose);
}
