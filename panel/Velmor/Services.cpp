/*
 * Looks for a running process of a service and returns a one-line status text for the first that
 * fits, or an empty string. With a command-line pattern it scans one parsed process table; without
 * one it lists PIDs by service name and reads each record afterwards. Both ways skip commands that
 * should_ignore_this_command picks out, and both format their result with the same lambda.
 */
#include "Velmor/Services.hpp"

#include <fmt/format.h>

#include "Velmor/PsParser.hpp"
#include "Velmor/PwUtils.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Services/Command.hpp"

namespace Velmor::Services {

std::string check_service(const Rekindle::CheckServiceOptions& opts) {
    if (opts.service.empty()) return {};
    std::optional<uid_t> uid;
    if (!opts.user.empty()) {
        try {
            uid = PwUtils::normalize_to_uid(opts.user);
        } catch (const std::exception&) {
            return {};  // an unknown user runs nothing
        }
    }
    // A record without a resolved user name shows its numeric uid instead, for example "33".
    const auto describe = [&](const PsParser::ProcRecord& rec) {
        return fmt::format("{} (pid {}) is running as {} ({}).\n", opts.service, rec.pid,
                           rec.user.value_or(std::to_string(rec.uid)), rec.command.value_or(""));
    };
    if (!opts.command_line_regex.empty()) {
        const Regex pattern(opts.command_line_regex);
        const auto table = PsParser::fast_parse_ps({.resolve_uids = true,
                                                    .exclude_kernel = true,
                                                    .want_uid = uid,
                                                    .owner_rule = Proc::Stat::OwnerRule::ServiceCheck});
        if (!table) return {};
        for (const auto& rec : *table) {
            if (!rec.command || !pattern.matches(*rec.command)) continue;
            if (Services::Command::should_ignore_this_command(*rec.command)) continue;
            return describe(rec);
        }
        return {};
    }
    const auto owners = opts.user.empty() ? PsParser::Owners() : PsParser::Owners(std::vector{opts.user});
    for (const pid_t pid : PsParser::get_pids_by_name(opts.service, owners, Proc::Stat::OwnerRule::ServiceCheck)) {
        const auto rec = PsParser::get_pid_info(pid);
        // A process can end between the listing and this lookup, so a missing record just moves on
        // to the next PID.
        if (rec && rec->command && !Services::Command::should_ignore_this_command(*rec->command))
            return describe(*rec);
    }
    return {};
}

}  // namespace Velmor::Services
