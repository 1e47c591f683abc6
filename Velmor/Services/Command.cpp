#include "Velmor/Services/Command.hpp"

#include "Velmor/Regex.hpp"

namespace Velmor::Services::Command {

namespace {

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool matches(std::string_view text, const char* pattern) { return Regex::cached(pattern).matches(text); }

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
    // service's init script at work (never the service's own process).
    for (std::string_view word : {"rekindle_", "vigild", "velmor-updater", "/etc/init.d/", "/scripts/"}) {
        if (has(cmd, word)) return 1;
    }
    if (has(cmd, "scriptvm") && !matches(cmd, R"(/3rdparty(?:/scriptvm/[0-9]+)?/bin/spamd)")) {
        if (matches(cmd, R"(scriptvm\s+.*/scripts)")) return 1;
        if (matches(cmd, R"(scriptvm\s+.*/usr/local/velmor)")) return 1;
    }
    // Someone reading or tracing a service's files or processes.
    for (std::string_view word : {"tail -f", "strace ", "gdb ", "journalctl"}) {
        if (has(cmd, word)) return 1;
    }
    return 0;
}

}  // namespace Velmor::Services::Command
