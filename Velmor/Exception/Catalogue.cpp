#include "Velmor/Exception/Catalogue.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace Velmor::Catalogue {

namespace {

struct Entry {
    std::string_view type;
    std::array<std::string_view, 3> templates;  // unused slots are empty
};

// Raised only with a message of their own: no templates.
const std::array ENTRIES = {
    Entry{"Files::OpenFailed",
          {"The system failed to open the file “[path]” (mode [mode]) because of an error: [error]",
           "The system failed to create the file “[path]” with the permissions [perms] because of an error: [error]",
           "The system failed to open the file “[path]” because of an error: [error]"}},
    Entry{"Files::PipeOpenFailed", {"The system failed to start “[command]” because of an error: [error]"}},
    Entry{"Files::ReadFailed",
          {"The system failed to read from “[path]” because of an error: [error]",
           "The system failed to read [length] bytes because of an error: [error]",
           "The system failed to read because of an error: [error]"}},
    Entry{"Files::WriteFailed", {"The system failed to write [length] bytes because of an error: [error]"}},
    Entry{"Files::SeekFailed",
          {"The system failed to seek in “[path]” to the offset [offset] (whence [whence]) because of an error: "
           "[error]",
           "The system failed to seek in “[handle]” to the position [position] (whence [whence]) because of an "
           "error: [error]"}},
    Entry{"Files::RenameFailed",
          {"The system failed to rename “[old_name]” to “[new_name]” because of an error: [error]"}},
    Entry{"Files::LinkFailed",
          {"The system failed to link “[old_name]” to “[new_name]” because of an error: [error]"}},
    Entry{"Files::UnlinkFailed", {"The system failed to remove “[path]” because of an error: [error]"}},
    Entry{"Files::TruncateFailed",
          {"The system failed to truncate “[path]” to [length] bytes because of an error: [error]",
           "The system failed to truncate a file to [length] bytes because of an error: [error]"}},
    Entry{"Files::FcntlFailed", {"The system failed to control a file handle because of an error: [error]"}},
    Entry{"Files::StatFailed", {"The system failed to examine “[path]” because of an error: [error]"}},
    Entry{"Files::LockFailed",
          {"The system failed to lock “[path]” (operation [operation]) because of an error: [error]"}},
    Entry{"Files::DirOpenFailed", {"The system failed to open the directory “[path]” because of an error: [error]"}},
    Entry{"Files::DirReadFailed", {"The system failed to read the directory “[path]” because of an error: [error]"}},
    Entry{"Files::TempFileFailed", {}},
    Entry{"Files::NotReady", {"The file handle did not become ready for output because of an error: [error]"}},
    Entry{"Timeout", {}},
    Entry{"System::ForkFailed", {"The system failed to create a process because of an error: [error]"}},
    Entry{"System::CallFailed",
          {"The system call “[call]” failed (arguments: [args]) because of an error: [error]",
           "The system call “[call]” failed because of an error: [error]"}},
    Entry{"System::SleepFailed", {}},
    Entry{"System::ExecFailed", {"The system failed to execute “[path]” because of an error: [error]"}},
    Entry{"Processes::Ended", {"The process with ID [pid] has ended."}},
    Entry{"Processes::CommandMismatch",
          {"The process with ID [pid] runs “[cmdline]”, which does not match the pattern “[pattern]”."}},
    Entry{"Processes::IgnoredCommand", {"The process with ID [pid] runs “[cmdline]”, which is ignored."}},
    Entry{"Processes::OwnerMismatch",
          {"The process with ID [pid] belongs to the user ID [actual_uid], not to the user ID [expected_uid]."}},
    Entry{"Params::Missing", {"The parameter “[name]” is missing."}},
    Entry{"Params::Invalid", {"The value “[name]” is invalid."}},
    Entry{"Users::NotFound", {"The user “[name]” does not exist."}},
    Entry{"Modules::LoadFailed",
          {"The system failed to load the module “[module]” because of an error: [error_text]"}},
    Entry{"Modules::NameForbidden", {}},
    Entry{"Commands::Signalled", {"“[program]” ended because of the signal [signal]."}},
    Entry{"Commands::Failed", {"“[program]” reported the error code “[exit_code]” when it ended."}},
    Entry{"Commands::TimedOut",
          {"“[program]” (process ID [pid]) did not finish within [timeout] seconds and was ended.",
           "“[program]” did not finish within [timeout] seconds."}},
    Entry{"Commands::NotExecutable", {}},
    Entry{"Commands::InputReadFailed", {}},
    Entry{"Commands::InputWriteFailed",
          {"The system failed to write [length] bytes to a command’s input because of an error: [error]"}},
    Entry{"Roles::NotEnabled",
          {"This server does not have the role “[role]” enabled.",
           "This server does not have the roles “[roles]” enabled."}},
    Entry{"AbstractMethod", {"The class “[class]” must implement this method."}},
    Entry{"Names::Empty", {"A name may not be empty."}},
    Entry{"Names::Reserved", {"“[name]” is a reserved name."}},
    Entry{"Names::TooLong", {"The name “[name]” is longer than [max] bytes."}},
    Entry{"Names::ForbiddenCharacters", {"The name “[name]” contains forbidden characters: [forbidden]"}},
    Entry{"JSONParseFailed",
          {"The system failed to parse the JSON data in “[path]”: [parser_error]",
           "The system failed to parse JSON data: [parser_error]"}},
    Entry{"WrongContext", {}},
    Entry{"Inotify::UnknownFlag", {}},
    Entry{"Inotify::WatchFailed", {}},
    Entry{"Services::NotFound", {"The service “[service]” is not known to this server."}},
    Entry{"Services::NotConfigured", {"The service “[service]” is not configured: [reason]",
                                      "The service “[service]” is not configured."}},
    Entry{"Services::Disabled", {"The service “[service]” is disabled."}},
    Entry{"Services::NotInstalled", {"The service “[service]” is not installed."}},
    Entry{"Services::BinaryNotFound",
          {"The service “[service]” cannot start because its program “[exe]” is missing: [error_text]",
           "The service “[service]” cannot start because its program “[exe]” is missing."}},
    Entry{"Services::StartFailed", {"The service “[service]” failed to start."}},
    Entry{"Services::RestartFailed", {"The service “[service]” failed to restart."}},
    Entry{"Services::ReloadFailed", {"The service “[service]” failed to reload."}},
    Entry{"Services::StopFailed", {"The service “[service]” failed to stop and is still running."}},
    Entry{"Services::ServiceDown", {"The service “[service]” is down."}},
    Entry{"Services::RoleNotAllowed", {"The service “[service_name]” is not allowed by this server’s roles."}},
};

const Entry* find(std::string_view type) {
    std::string buf;
    if (type.rfind("Service::", 0) == 0) {
        buf = "Services::" + std::string(type.substr(9));
        type = buf;
    }
    const auto it = std::find_if(ENTRIES.begin(), ENTRIES.end(), [&](const Entry& e) { return e.type == type; });
    return it == ENTRIES.end() ? nullptr : &*it;
}

}  // namespace

std::vector<std::string_view> message_templates(std::string_view type) {
    const Entry* e = find(type);
    if (!e) return {};
    std::vector<std::string_view> out;
    for (const auto t : e->templates)
        if (!t.empty()) out.push_back(t);
    return out;
}

std::optional<std::string_view> message_template(std::string_view type) {
    const auto all = message_templates(type);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<std::string_view> parameters(std::string_view type) {
    std::vector<std::string_view> out;
    for (const auto t : message_templates(type)) {
        for (std::size_t open = t.find('['); open != std::string_view::npos; open = t.find('[', open + 1)) {
            const std::size_t close = t.find(']', open);
            if (close == std::string_view::npos) break;
            const auto name = t.substr(open + 1, close - open - 1);
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
        }
    }
    return out;
}

bool is_known(std::string_view type) { return find(type) != nullptr; }

std::vector<std::string_view> types() {
    std::vector<std::string_view> out;
    for (const auto& e : ENTRIES) out.push_back(e.type);
    return out;
}

}  // namespace Velmor::Catalogue
