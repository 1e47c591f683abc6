#include "Velmor/PwUtils.hpp"

#include "Velmor/Exception.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::PwUtils {

uid_t normalize_to_uid(std::string_view user) {
    if (user.empty()) throw Exception::create("Params::Missing", "A user name or user ID is required.");
    if (user.find_first_not_of("0123456789") == std::string_view::npos) {
        if (const auto uid = detail::parse_integer(user, 0, 4294967294)) return static_cast<uid_t>(*uid);
        throw Exception::create("Params::Invalid", Object{{"name", std::string(user)}});
    }
    if (const auto uid = PwCache::getpwnam_noshadow_uid(user)) return *uid;
    throw Exception::create("Users::NotFound", Object{{"name", std::string(user)}});
}

}  // namespace Velmor::PwUtils
