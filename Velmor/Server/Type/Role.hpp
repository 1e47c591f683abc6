// Velmor::Server::Type::Role: the server's roles (web server, mail, DNS,
// databases ...), each a class that lists the services it needs and says
// whether it is enabled here.
//
// The role classes register themselves under their class names
// ("Velmor::Server::Type::Role::MailSend") and are loaded by name like any
// module; role(name) gives one.  A touch-file role is enabled while its
// touch file is absent.  Enabled and availability answers are computed
// once per class and kept for the process (EnabledCache).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/LocaleString.hpp"

namespace Velmor::Server::Type {

class Role {
  public:
    static constexpr std::string_view CLASS_PREFIX = "Velmor::Server::Type::Role::";
    using Factory = std::function<std::unique_ptr<Role>()>;

    virtual ~Role() = default;
    virtual std::string class_name() const = 0;
    /// The last part of the class name ("MailSend").
    std::string short_name() const;

    /// 1 when available and enabled, else 0; cached per class.  What the
    /// touch-file test throws passes through, and nothing is cached.
    int is_enabled() const;
    /// _is_available(), cached per class for the process.
    int is_available() const;
    /// Throws Roles::NotEnabled (the short name) when the role is disabled.
    void verify_enabled() const;

    virtual std::vector<std::string> SERVICES() const { return {}; }
    virtual std::vector<std::string> RESTART_SERVICES() const { return {}; }
    virtual std::vector<std::string> SERVICE_SUBDOMAINS() const { return {}; }
    virtual std::vector<std::string> RPM_TARGETS() const { return {}; }
    virtual bool _is_available() const { return true; }
    virtual bool _is_enabled() const = 0;
    /// The role's name and description; AbstractMethod in the base.
    virtual LocaleString _NAME() const;
    virtual LocaleString _DESCRIPTION() const;

    class TouchFileRole;

    /// The process-wide enabled answers, by class name.
    struct EnabledCache {
        static std::optional<int> get(std::string_view class_name);
        /// Throws PlainError (with a back-trace) unless value is 0 or 1, or
        /// for a class name that is no plain name.
        static int set(std::string_view class_name, int value);
        static std::optional<int> unset(std::string_view class_name);
        static void _unset_all();
    };
    /// Forgets the availability answers (for tests).
    static void _clear_available_cache();
};

class Role::TouchFileRole : public Role {
  public:
    /// The directory of the role touch files.
    inline static std::string ROLES_TOUCHFILE_BASE_PATH = std::string(Velmor::Config::Install::VAR_DIR) + "/roles";

    /// True when the touch file exists; Files::StatFailed for a failure
    /// other than a missing file.
    bool check_touchfile() const;
    bool _is_enabled() const override { return !check_touchfile(); }
    /// The touch file's path; AbstractMethod here.
    virtual std::string _TOUCHFILE() const;
};

/// The role of a short or full class name, loaded by name; throws
/// Modules::LoadFailed for a role that is not there.
std::unique_ptr<Role> role(std::string_view name);
/// "MailSend" -> "Velmor::Server::Type::Role::MailSend"; a full name stays.
std::string role_class_name(std::string_view name);

/// The settings of one of the built-in role classes (tests change them).
struct RoleSettings {
    /// The touch file's name in ROLES_TOUCHFILE_BASE_PATH, or a whole path.
    std::string TOUCHFILE;
    std::vector<std::string> SERVICES;
};
/// The settings of a built-in role by short name; nullptr for another.
RoleSettings* role_settings(std::string_view short_name);

/// 1 when the server runs in namesolo mode (its marker file exists).
int is_namesolo();
/// Overrides the marker file when set.
inline std::optional<int> NAMESOLO_MODE;
/// The namesolo marker file.
inline std::string NAMESOLO_FILE = std::string(Velmor::Config::Install::ETC_DIR) + "/namesolo";
std::string _get_namesolo_file_path();

}  // namespace Velmor::Server::Type
