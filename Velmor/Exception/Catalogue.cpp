#include "Velmor/Exception/Catalogue.hpp"

#include <string>

#include <algorithm>
#include <array>
#include <utility>

namespace Velmor::Catalogue {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// An empty template marks a type that is always raised with its own message.
constexpr std::array ENTRIES = {
    Entry{"Files::OpenFailed", "The system failed to open the file “[path]” (mode [mode]) because of an error: [error]"},
    Entry{"Files::PipeOpenFailed", "The system failed to start “[command]” because of an error: [error]"},
    Entry{"Files::ReadFailed", "The system failed to read from “[path]” because of an error: [error]"},
    Entry{"Files::WriteFailed", "The system failed to write [length] bytes because of an error: [error]"},
    Entry{"Files::SeekFailed",
          "The system failed to seek “[path][handle]” to [position][offset] (whence [whence]) because of an error: "
          "[error]"},
    Entry{"Files::RenameFailed",
          "The system failed to rename “[old_name]” to “[new_name]” because of an error: [error]"},
    Entry{"Files::LinkFailed",
          "The system failed to link “[old_name]” to “[new_name]” because of an error: [error]"},
    Entry{"Files::UnlinkFailed", "The system failed to remove “[path]” because of an error: [error]"},
    Entry{"Files::TruncateFailed", "The system failed to truncate a file to [length] bytes because of an error: [error]"},
    Entry{"Files::FcntlFailed", "The system failed to control a file handle because of an error: [error]"},
    Entry{"Files::StatFailed", "The system failed to examine “[path]” because of an error: [error]"},
    Entry{"Files::LockFailed", "The system failed to lock (operation [operation]) “[path]” because of an error: [error]"},
    Entry{"Files::DirOpenFailed", "The system failed to open the directory “[path]” because of an error: [error]"},
    Entry{"Files::DirReadFailed", "The system failed to read the directory “[path]” because of an error: [error]"},
    Entry{"Files::TempFileFailed", ""},
    Entry{"Files::NotReady", "The file handle did not become ready for output because of an error: [error]"},
    Entry{"Timeout", ""},
    Entry{"System::ForkFailed", "The system failed to fork a process because of an error: [error]"},
    Entry{"System::CallFailed", "The system call “[call]” ([args]) failed because of an error: [error]"},
    Entry{"System::SleepFailed", ""},
    Entry{"System::ExecFailed", "The system failed to execute “[path]” because of an error: [error]"},
    Entry{"Processes::Ended", "The process with ID [pid] has ended."},
    Entry{"Processes::CommandMismatch",
          "The process with ID [pid] runs “[cmdline]”, which does not match the pattern “[pattern]”."},
    Entry{"Processes::IgnoredCommand", "The process with ID [pid] runs “[cmdline]”, which is ignored."},
    Entry{"Processes::OwnerMismatch",
          "The process with ID [pid] belongs to the user ID [actual_uid], not to the user ID [expected_uid]."},
    Entry{"Params::Missing", "The parameter “[name]” is missing."},
    Entry{"Params::Invalid", "The parameter “[name]” is invalid."},
    Entry{"Users::NotFound", "The user “[name]” does not exist."},
    Entry{"Modules::LoadFailed", "The system failed to load the module “[module]” because of an error: [error]"},
    Entry{"Modules::NameForbidden", ""},
    Entry{"Commands::Signalled", "“[program]” ended because of the signal [signal]."},
    Entry{"Commands::Failed", "“[program]” reported the error code “[exit_code]” when it ended."},
    Entry{"Commands::TimedOut",
          "“[program]” (process ID [pid]) did not finish within [timeout] seconds and was ended."},
    Entry{"Commands::NotExecutable", ""},
    Entry{"Commands::InputReadFailed", ""},
    Entry{"Commands::InputWriteFailed", ""},
    Entry{"Roles::NotEnabled", "This server does not have the role(s) “[role][roles]” enabled."},
    Entry{"AbstractMethod", "The class “[class]” must implement this method."},
    Entry{"Names::Empty", "A name may not be empty."},
    Entry{"Names::Reserved", "“[name]” is a reserved name."},
    Entry{"Names::TooLong", "The name “[name]” is longer than [max] bytes."},
    Entry{"Names::ForbiddenCharacters", "The name “[name]” contains forbidden characters: [forbidden]"},
    Entry{"JSONParseFailed", "The system failed to parse the JSON data in “[path]”: [parser_error]"},
    Entry{"WrongContext", ""},
    Entry{"Inotify::UnknownFlag", ""},
    Entry{"Inotify::WatchFailed", ""},
    Entry{"Services::NotFound", "The service “[service]” is not known to this server."},
    Entry{"Services::NotConfigured", "The service “[service]” is not configured: [reason]"},
    Entry{"Services::Disabled", "The service “[service]” is disabled."},
    Entry{"Services::NotInstalled", "The service “[service]” is not installed."},
    Entry{"Services::BinaryNotFound",
          "The service “[service]” cannot start because its program “[exe]” is missing: [error_text]"},
    Entry{"Services::StartFailed", "The service “[service]” failed to start."},
    Entry{"Services::RestartFailed", "The service “[service]” failed to restart."},
    Entry{"Services::ReloadFailed", "The service “[service]” failed to reload."},
    Entry{"Services::ServiceDown", "The service “[service]” is down."},
    Entry{"Services::RoleNotAllowed", "The service “[service]” is not allowed by this server’s roles."},
};

}  // namespace

std::optional<std::string_view> message_template(std::string_view type) {
    // The service family is spelt "Service::" as well.
    std::string_view key = type;
    std::string buf;
    if (key.rfind("Service::", 0) == 0) {
        buf = "Services::" + std::string(key.substr(9));
        key = buf;
    }
    const auto it = std::find_if(ENTRIES.begin(), ENTRIES.end(), [&](const Entry& e) { return e.first == key; });
    if (it == ENTRIES.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::vector<std::string_view> types() {
    std::vector<std::string_view> out;
    for (const auto& e : ENTRIES) out.push_back(e.first);
    return out;
}

}  // namespace Velmor::Catalogue
