// rekindle_base: restarts, starts, stops, reloads, checks or reports the
// status of one service; installed under many names (rekindle_exim,
// startmysql, stophttpd ...).  The work is in scripts::rekindle_base.
#include "Velmor/BinCheck.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "scripts/rekindle_base.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    // The self-check words are answered before the command starts at all.
    if (const auto status = Velmor::BinCheck::at_start(argc, argv)) return *status;
    // Without the handler SIGTERM would end the command unreported, its
    // run lock and clean-up steps with it: nothing runs without it.
    if (!Velmor::detail::install_term_handler()) {
        std::perror("rekindle: the SIGTERM handler cannot be installed");
        return 255;
    }
    return scripts::rekindle_base::entry(argc, argv);
}
