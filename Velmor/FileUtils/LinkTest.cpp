/*
 * Classifies a path by a single readlink call, whose errno separates a missing path from one that
 * is no link.
 */
#include "Velmor/FileUtils/LinkTest.hpp"

#include <unistd.h>

#include <cerrno>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::FileUtils::LinkTest {

std::optional<std::string_view> get_type(const std::string& path) {
    int failed = 0;
    {
        ErrnoGuard keep;
        // One byte is enough: readlink cuts a longer target short without failing, and only its
        // success matters here.
        char buf[1];
        if (::readlink(path.c_str(), buf, sizeof buf) < 0) failed = errno;
    }
    if (failed == 0) return LINK;
    if (failed == ENOENT) return std::nullopt;
    if (failed == EINVAL) return NOT_LINK;
    throw Exception::create("Files::StatFailed", Object{{"path", path}, {"error", failed}});
}

VELMOR_REGISTER_MODULE("Velmor::FileUtils::LinkTest") {}

}  // namespace Velmor::FileUtils::LinkTest
