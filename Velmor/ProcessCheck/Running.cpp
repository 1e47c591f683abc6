#include "Velmor/ProcessCheck/Running.hpp"

#include "Velmor/Exception.hpp"
#include "Velmor/PwUtils.hpp"
#include "Velmor/Services/Command.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor::ProcessCheck {

namespace {

const Running::Pattern& checked_pattern(const Running::Options& o) {
    const auto* text = o.pattern ? std::get_if<std::string>(&*o.pattern) : nullptr;
    if (!o.pattern || (text && text->empty()))
        throw Exception::create("Params::Missing", Object{{"name", "pattern"}});
    return *o.pattern;
}

std::string pattern_text(const Running::Pattern& p) {
    if (const auto* text = std::get_if<std::string>(&p)) return *text;
    return std::get<std::reference_wrapper<const Regex>>(p).get().pattern();
}

}  // namespace

Running::Running(const Options& o)
    : pid_([&o] {
          checked_pattern(o);  // the pattern is checked before the PID
          return Proc::PID(o.pid);
      }()),
      uid_(PwUtils::normalize_to_uid(o.user)),
      pattern_(*o.pattern),
      use_services_ignore_(o.use_services_ignore ? 1 : 0) {}

int Running::check_all() {
    const std::string command = detail::join(pid_.cmdline(), " ");
    bool matched;
    if (const auto* text = std::get_if<std::string>(&pattern_))
        matched = command.find(*text) != std::string::npos;  // literal, anywhere
    else
        matched = std::get<std::reference_wrapper<const Regex>>(pattern_).get().matches(command);

    auto quiet = Exception::get_stack_trace_suppressor();
    const long long pid = pid_.pid();
    if (!matched) {
        throw Exception::create("Processes::CommandMismatch",
                                Object{{"pid", pid}, {"pattern", pattern_text(pattern_)}, {"cmdline", command}});
    }
    if (use_services_ignore_ && Services::Command::should_ignore_this_command(command))
        throw Exception::create("Processes::IgnoredCommand", Object{{"pid", pid}, {"cmdline", command}});
    // A daemon of the user caught re-executing its set-user-ID root program
    // is still that user's.
    const uid_t actual = pid_.uid(Proc::Stat::OwnerRule::ServiceCheck);
    if (actual != uid_) {
        throw Exception::create("Processes::OwnerMismatch",
                                Object{{"pid", pid},
                                       {"expected_uid", static_cast<unsigned long long>(uid_)},
                                       {"actual_uid", static_cast<unsigned long long>(actual)}});
    }
    return 1;
}

}  // namespace Velmor::ProcessCheck
