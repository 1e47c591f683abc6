// Velmor::ProcessCheck::Running: checks that a PID belongs to the expected
// program and user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "Velmor/Proc/PID.hpp"
#include "Velmor/Regex.hpp"

namespace Velmor::ProcessCheck {

class Running {
  public:
    /// A text (matched literally, anywhere in the command line) or a compiled pattern.
    using Pattern = std::variant<std::string, std::reference_wrapper<const Regex>>;

    struct Options {
        std::string pid = {};
        std::string user = {};
        std::optional<Pattern> pattern = std::nullopt;
        bool use_services_ignore = false;
    };

    /// Params::Missing without a (non-empty) pattern; then the PID object's
    /// own failures (Params::Invalid, Processes::Ended); then the user's
    /// (Params::Missing for none, Users::NotFound for an unknown name).
    explicit Running(const Options& options);

    /// 1, or throws exactly one reason, the first of: Processes::Ended,
    /// Processes::CommandMismatch, Processes::IgnoredCommand (with the
    /// ignore list on), Processes::OwnerMismatch.
    int check_all();
    Proc::PID& pid_object() { return pid_; }

  private:
    Proc::PID pid_;
    uid_t uid_;
    Pattern pattern_;
    int use_services_ignore_;
};

}  // namespace Velmor::ProcessCheck
