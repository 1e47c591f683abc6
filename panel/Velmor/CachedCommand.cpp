/*
 * Runs the command afresh on each call; the form with an age limit ignores the age and calls the
 * plain one.
 */
#include "Velmor/CachedCommand.hpp"

#include "Velmor/LoadModule.hpp"
#include "Velmor/SafeRun/Simple.hpp"

namespace Velmor::CachedCommand {

std::optional<std::string> cachedcommand(const std::string& program, const std::vector<std::string>& args) {
    // The program itself is the vector's first element, with its arguments after it in order.
    SafeRun::Simple::Command cmd{program};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return SafeRun::Simple::_call_saferun(cmd, SafeRun::Simple::NULL_STDERR);
}

std::optional<std::string> cachedmcommand(std::int64_t, const std::string& program,
                                          const std::vector<std::string>& args) {
    return cachedcommand(program, args);
}

}  // namespace Velmor::CachedCommand

VELMOR_REGISTER_MODULE("Velmor::CachedCommand") {}
