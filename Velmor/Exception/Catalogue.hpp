// The catalogue of exception types the command raises: for each type its
// parameter names and the message templates that build its text from them.
//
// Templates name parameters in brackets ("[path]"); "[error]" shows the
// error number with its text, a list parameter shows as "a, b".  A type
// may have several templates, one per set of parameters its raisers pass:
// the first whose parameters are all present (and not null) is used.  A type raised only
// with a message of its own (a format, or a raw text) has none.
//
// Parameter names (one name per role throughout the command):
//   Files::OpenFailed          path, mode, error, immutable, append_only; perms (temporary files)
//   Files::PipeOpenFailed      command, error
//   Files::ReadFailed          path or length, error
//   Files::WriteFailed         length (bytes not written), error
//   Files::SeekFailed          handle or path, position or offset, whence, error
//   Files::RenameFailed        old_name, new_name, error
//   Files::LinkFailed          old_name, new_name, error
//   Files::UnlinkFailed        path, error
//   Files::TruncateFailed      path (when named), length, error
//   Files::FcntlFailed         error
//   Files::StatFailed          path, error
//   Files::LockFailed          path, error, operation
//   Files::DirOpenFailed       path, error
//   Files::DirReadFailed       path, error
//   Files::NotReady            error
//   System::ForkFailed         error
//   System::CallFailed         call, error, args (list)
//   System::ExecFailed         path, error
//   Processes::Ended           pid
//   Processes::CommandMismatch pid, pattern, cmdline
//   Processes::IgnoredCommand  pid, cmdline
//   Processes::OwnerMismatch   pid, expected_uid, actual_uid
//   Params::Missing            name
//   Params::Invalid            name
//   Users::NotFound            name
//   Modules::LoadFailed        module, error_text (the loader's text)
//   Commands::Signalled        program, signal, and the run's extra parameters
//   Commands::Failed           program, exit_code, and the run's extra parameters
//   Commands::TimedOut         program, pid (when there was a child), timeout, and the extra parameters
//   Commands::InputWriteFailed length, error (with a message)
//   Roles::NotEnabled          role, or roles (list)
//   AbstractMethod             class
//   Names::Reserved            name
//   Names::TooLong             name, max
//   Names::ForbiddenCharacters name, forbidden (list)
//   JSONParseFailed            parser_error, path, data
//   Services::NotFound         service, longmess
//   Services::NotConfigured    service, reason
//   Services::BinaryNotFound   service, exe, error_text
//   Services::Disabled, NotInstalled, StartFailed, RestartFailed, ReloadFailed,
//   StopFailed, ServiceDown, RoleNotAllowed: service
// Raised with a message or a raw text only: Files::TempFileFailed, Timeout,
// System::SleepFailed, Modules::NameForbidden, Commands::NotExecutable,
// Commands::InputReadFailed, WrongContext, Inotify::UnknownFlag,
// Inotify::WatchFailed; Names::Empty has no parameters.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace Velmor::Catalogue {

/// The templates of a type, in order of preference; none for a type that
/// is not listed or that is raised only with a message of its own.  The
/// family word "Service::" counts as "Services::".
std::vector<std::string_view> message_templates(std::string_view type);
/// The first template of a type.
std::optional<std::string_view> message_template(std::string_view type);

/// The parameter names of a type (all its templates together).
std::vector<std::string_view> parameters(std::string_view type);

/// True when the type is in the catalogue.
bool is_known(std::string_view type);

/// Every type name in the catalogue.
std::vector<std::string_view> types();

}  // namespace Velmor::Catalogue
