#include "Velmor/PwUtils.hpp"

#include <limits>
#include <string>

#include "Velmor/Exception.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::PwUtils {

uid_t normalize_to_uid(std::string_view user) {
    if (user.empty()) throw Exception::create("Params::Missing", Object{{"name", "user"}});
    if (detail::is_decimal_digits(user)) {
        // uid_t is 32 bits; (uid_t)-1 means "no user" to the kernel.
        const auto uid = detail::parse_integer(user, 0, std::numeric_limits<uid_t>::max() - 1);
        if (!uid) throw Exception::create("Users::NotFound", Object{{"name", std::string(user)}});
        return static_cast<uid_t>(*uid);
    }
    const auto uid = PwCache::getpwnam_uid(user);
    if (!uid) throw Exception::create("Users::NotFound", Object{{"name", std::string(user)}});
    return *uid;
}

}  // namespace Velmor::PwUtils
