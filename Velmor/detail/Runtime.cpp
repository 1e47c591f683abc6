#include "Velmor/detail/Runtime.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Velmor::detail {

namespace {

volatile std::sig_atomic_t g_term = 0;
std::atomic<int> g_child_status{0};
int g_lost_output = 0;

extern "C" void on_term(int) { g_term = 1; }

}  // namespace

void install_term_handler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_term;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
    sigaction(SIGTERM, &sa, nullptr);
}

bool term_pending() noexcept { return g_term != 0; }

void check_term() {
    if (g_term) throw ExitRequest{TERM_EXIT_STATUS};
}

void clear_term_for_tests() noexcept { g_term = 0; }

void note_lost_output(int error) noexcept {
    if (!g_lost_output) g_lost_output = error ? error : EIO;
}
int lost_output() noexcept { return g_lost_output; }

int child_status() noexcept { return g_child_status.load(); }
void set_child_status(int status) noexcept { g_child_status.store(status); }

}  // namespace Velmor::detail
