// Velmor::Server::Type::Role::RemoteBackup: the installation's role for
// backups to remote storage.  It needs no service of its own and is
// enabled while its touch file is absent.
#include "Velmor/LoadModule.hpp"
#include "Velmor/Server/Type/Role.hpp"

namespace Velmor::Server::Type {

namespace {

class RemoteBackup final : public Role::TouchFileRole {
  public:
    std::string class_name() const override { return "Velmor::Server::Type::Role::RemoteBackup"; }
    std::string _TOUCHFILE() const override { return ROLES_TOUCHFILE_BASE_PATH + "/remotebackup.disabled"; }
    LocaleString _NAME() const override { return LocaleString("Remote Backup"); }
    LocaleString _DESCRIPTION() const override { return LocaleString("Backups to remote storage."); }
};

}  // namespace

VELMOR_REGISTER_MODULE("Velmor::Server::Type::Role::RemoteBackup") {
    LoadModule::provide<Role::Factory>("Velmor::Server::Type::Role::RemoteBackup", "new",
                                       [] { return std::make_unique<RemoteBackup>(); });
}

}  // namespace Velmor::Server::Type
