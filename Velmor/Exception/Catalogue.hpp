// The catalogue of exception types the command raises, with the message
// template of each parameterised type.  Templates name parameters in
// brackets ("[path]"); "[error]" shows the error number with its text.
//
// Parameter names are fixed across the command: error, path, mode, perms,
// immutable, append_only, length, handle, whence, position, offset, old_name,
// new_name, operation, command, call, args, pid, pattern, cmdline,
// expected_uid, actual_uid, name, module, user, program, signal, exit_code,
// timeout, role, roles, class, forbidden, max, parser_error, data, service,
// reason, exe, error_text, longmess.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace Velmor::Catalogue {

/// The template of a known type; none for a type that is not listed or
/// that is raised only with a message of its own.
std::optional<std::string_view> message_template(std::string_view type);

/// Every type name in the catalogue.
std::vector<std::string_view> types();

}  // namespace Velmor::Catalogue
