#include "Velmor/Rekindle/Help.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "Velmor/LoadModule.hpp"

namespace Velmor::Rekindle::Help {

int usage(const std::optional<std::string>& service) {
    // The service comes from the command line: print it only when it is a
    // plain name.
    std::string name = "<service>";
    if (service && !service->empty() && service->size() <= 64 &&
        service->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
            std::string::npos) {
        name = *service;
    }
    const std::string text = fmt::format(
        "Usage: rekindle_{0} [action] [options]\n"
        "       start{0} | stop{0} [options]\n"
        "       rekindle_base {0} [action] [options]\n"
        "\n"
        "Restarts (the default), starts, stops, reloads, checks or shows the status of {1}.\n"
        "\n"
        "Actions: start, restart, stop (or --start, --restart, --stop), --reload,\n"
        "         --check, --status, or a custom action of the service (--<word>)\n"
        "Options: --verbose, --debug, --graceful / --nograceful,\n"
        "         --restart-attempt=N, --quiet-if-absent, --help\n"
        "Every option with a yes/no meaning also has a negated form: --noverbose, --no-verbose.\n"
        "\n"
        "Exit status: 0 success; 255 the action failed; 143 ended by SIGTERM;\n"
        "             another non-zero status for an error that ended the command.\n",
        name, name == "<service>" ? std::string("the service") : "the service " + name);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace Velmor::Rekindle::Help

VELMOR_REGISTER_MODULE("Velmor::Rekindle::Help") {
    Velmor::LoadModule::provide<Velmor::Rekindle::Help::Usage>(Velmor::Rekindle::Help::MODULE, "usage",
                                                                &Velmor::Rekindle::Help::usage);
}
