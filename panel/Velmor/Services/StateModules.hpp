// The installation's modules that decide some services' enabled state,
// reached by name (Velmor::LoadModule).  Each module provides the entry
// named in its comment; the types are those below.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Velmor/Value.hpp"

namespace Velmor::Services::StateModules {

/// "is_enabled" of Velmor::Analytics::Enabled, Velmor::GreyList::Config,
/// Velmor::Config::Bulwark and Velmor::Services::Enabled::Spamd;
/// "disable" of Velmor::GreyList::Config; "is_needed" of
/// Velmor::ServiceConfig::vldavd; "is_remote_mysql" of
/// Velmor::MysqlUtils::MyCnf::Basic.
using Answer = std::function<Value()>;
/// "canonicalize_service" of Velmor::Services::List: (name, 1, options)
/// to a record with "enabled".
using Canonicalize = std::function<Value(const std::string&, int, const Value&)>;
/// "touchfile" of Velmor::FileUtils::TouchFile: creates an empty file.
using TouchFile = std::function<bool(const std::string&)>;

/// The answer of a module's entry, loading the module by name; throws as
/// the loader does when it is missing.
Value call(std::string_view module, std::string_view entry);

}  // namespace Velmor::Services::StateModules
