#include "Velmor/Server/Type/Profile/Roles.hpp"

namespace Velmor::Server::Type::Profile::Roles {

// Not built yet: no role lists any service, so every service is allowed.
bool is_service_allowed(std::string_view) { return true; }

}  // namespace Velmor::Server::Type::Profile::Roles
