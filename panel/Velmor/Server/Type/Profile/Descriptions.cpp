// Velmor::Server::Type::Profile::Descriptions and
// Velmor::Server::Type::Change::Backend: the profiles' display texts, and
// the service subdomains of a role (its own list).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Velmor/LoadModule.hpp"
#include "Velmor/Server/Type/Role.hpp"

namespace Velmor::Server::Type::Profile::Descriptions {

namespace {
using Table = std::map<std::string, std::map<std::string, std::string>>;
Table meta() {
    return {{"STANDARD", {{"name", "Standard"}, {"description", "Every role of the server."}}},
            {"MAILNODE", {{"name", "Mail Node"}, {"description", "A server for mail."}}},
            {"DNSNODE", {{"name", "DNS Node"}, {"description", "A server for name service."}}},
            {"DATABASENODE", {{"name", "Database Node"}, {"description", "A server for databases."}}}};
}
}  // namespace

VELMOR_REGISTER_MODULE("Velmor::Server::Type::Profile::Descriptions") {
    LoadModule::provide<std::function<Table()>>("Velmor::Server::Type::Profile::Descriptions", "_META",
                                                std::function<Table()>(&meta));
}

}  // namespace Velmor::Server::Type::Profile::Descriptions

namespace Velmor::Server::Type::Change::Backend {

VELMOR_REGISTER_MODULE("Velmor::Server::Type::Change::Backend") {
    using Subs = std::function<std::vector<std::string>(const std::string&)>;
    LoadModule::provide<Subs>("Velmor::Server::Type::Change::Backend", "get_role_service_subs",
                              Subs([](const std::string& r) { return role(r)->SERVICE_SUBDOMAINS(); }));
}

}  // namespace Velmor::Server::Type::Change::Backend
