#include "Velmor/detail/Runtime.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Velmor::detail {

namespace {

std::atomic<int> g_child_status{0};
int g_lost_output = 0;
std::optional<int> g_deferred_exit;

extern "C" void on_term(int) { _term_received = 1; }

}  // namespace

bool install_term_handler() noexcept {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_term;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
    return ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

bool term_pending() noexcept { return _term_received != 0; }

void check_term() {
    if (_term_received) throw ExitRequest{TERM_EXIT_STATUS};
    if (const auto status = take_deferred_exit()) throw ExitRequest{*status};
}

void defer_exit(int status) noexcept {
    if (!g_deferred_exit) g_deferred_exit = status;
}

std::optional<int> take_deferred_exit() noexcept { return std::exchange(g_deferred_exit, std::nullopt); }

void note_lost_output(int error) noexcept {
    if (!g_lost_output) g_lost_output = error ? error : EIO;
}
int lost_output() noexcept { return g_lost_output; }

int child_status() noexcept { return g_child_status.load(); }
void set_child_status(int status) noexcept { g_child_status.store(status); }

}  // namespace Velmor::detail
