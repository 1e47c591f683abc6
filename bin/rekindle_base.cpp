// rekindle_base: restarts, starts, stops, reloads, checks or reports the
// status of one service; installed under many names (rekindle_exim,
// startmysql, stophttpd ...).  The work is in scripts::rekindle_base.
#include "Velmor/detail/Runtime.hpp"
#include "scripts/rekindle_base.hpp"

int main(int argc, char** argv) {
    Velmor::detail::install_term_handler();
    return scripts::rekindle_base::entry(argc, argv);
}
