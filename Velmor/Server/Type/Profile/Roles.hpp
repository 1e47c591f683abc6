// Velmor::Server::Type::Profile::Roles: whether the server's roles allow a
// service.
#pragma once

#include <string_view>

namespace Velmor::Server::Type::Profile::Roles {

/// True when no server role lists the service, or a role that lists it is
/// enabled.
bool is_service_allowed(std::string_view service);

}  // namespace Velmor::Server::Type::Profile::Roles
