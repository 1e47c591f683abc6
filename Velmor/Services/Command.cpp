#include "Velmor/Services/Command.hpp"

#include "Velmor/Regex.hpp"

namespace Velmor::Services::Command {

namespace {

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool matches(std::string_view text, const char* pattern) { return Regex::cached(pattern).matches(text); }

/// Whether the command line holds the program (a pattern from its name on)
/// as a word of its own: bare or as an absolute path, ended by a blank, a
/// ":" (a process title) or the end.
bool program_word(std::string_view cmd, std::string_view name, std::string_view program) {
    if (!has(cmd, name)) return false;
    const std::string pattern = R"((?:^|\s)(?:/(?:[^\s/]+/)*)?)" + std::string(program) + R"((?::|\s|$))";
    return Regex::cached(pattern).matches(cmd);
}

}  // namespace

// Every pattern sits behind a plain substring test: most command lines
// never reach a regular expression.
int should_ignore_this_command(std::string_view cmd) {
    if (cmd.empty()) return 0;
    if (has(cmd, "logtrackd") && matches(cmd, R"(\blogtrackd - [A-Za-z])")) return 1;
    if (has(cmd, "dovecot/") && matches(cmd, R"(\bdovecot/(?:anvil|log|pop|config|lmtp|imap|auth)\b)")) return 1;
    if (has(cmd, "start") || has(cmd, "stop")) {
        if (matches(cmd, R"(^(?:start|stop)\S+)")) return 1;
        if (matches(cmd, R"(/(?:start|stop)\S+)")) return 1;
    }
    // The command itself, the service monitor, the panel's own tools and a
    // service's init script at work (never the service's own process): each
    // a program word of its own (the name, or an absolute path to it), the
    // scripts only from the init-script directory or the panel's own, so
    // that a daemon whose arguments merely hold these texts is still seen.
    if (program_word(cmd, "rekindle_", R"(rekindle_\w+)")) return 1;
    if (program_word(cmd, "vigild", "vigild")) return 1;
    if (program_word(cmd, "velmor-updater", R"(velmor-updater)")) return 1;
    if (has(cmd, "/etc/init.d/") && matches(cmd, R"((?:^|\s)/etc/init\.d/[^\s/]+(?:\s|$))")) return 1;
    if (has(cmd, "/scripts/") && matches(cmd, R"((?:^|\s)/usr/local/velmor/scripts/\S)")) return 1;
    if (has(cmd, "scriptvm") && !matches(cmd, R"(/3rdparty(?:/scriptvm/[0-9]+)?/bin/spamd)")) {
        if (matches(cmd, R"(scriptvm\s+.*/scripts)")) return 1;
        if (matches(cmd, R"(scriptvm\s+.*/usr/local/velmor)")) return 1;
    }
    // Someone reading or tracing a service's files or processes.
    if (program_word(cmd, "tail", R"(tail\s(?:.*\s)?-(?:[A-Za-z]*[fF][A-Za-z]*|-follow\S*))")) return 1;
    if (program_word(cmd, "strace", "strace")) return 1;
    if (program_word(cmd, "gdb", "gdb")) return 1;
    if (program_word(cmd, "journalctl", "journalctl")) return 1;
    return 0;
}

}  // namespace Velmor::Services::Command
