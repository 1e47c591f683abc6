// rekindle_base: restarts, starts, stops, reloads, checks or reports the
// status of one service; installed under many names (rekindle_exim,
// startmysql, stophttpd ...).  The work is in scripts::rekindle_base.
#include "Velmor/BinCheck.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "scripts/rekindle_base.hpp"

int main(int argc, char** argv) {
    // The self-check words are answered before the command starts at all.
    if (const auto status = Velmor::BinCheck::at_start(argc, argv)) return *status;
    Velmor::detail::install_term_handler();
    return scripts::rekindle_base::entry(argc, argv);
}
