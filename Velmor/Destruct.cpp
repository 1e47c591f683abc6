/*
 * Keeps one sticky flag for the final phase, set either by enter_global_destruction or by an
 * atexit handler registered during static initialisation. The query functions read it, and the
 * detector's destructor uses it to choose its warnings.
 */
#include "Velmor/Destruct.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "Velmor/detail/Warn.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Destruct {

namespace {

std::atomic<bool> g_in_destruction{false};

void on_exit_handler() { g_in_destruction = true; }

// exit() runs the atexit handlers before static destructors: objects torn
// down after that see the final phase.
const bool g_registered = [] { return std::atexit(on_exit_handler) == 0; }();

}  // namespace

int in_global_destruction() noexcept {
    (void)g_registered;
    return g_in_destruction.load() ? 1 : 0;
}

int in_dangerous_global_destruction() noexcept {
    return in_global_destruction() == 1 && !test_harness_loaded ? 1 : 0;
}

void enter_global_destruction() noexcept { g_in_destruction = true; }

// With _DEBUG on, an object destroyed in the final phase gives two warnings, one from each test.
DestroyDetector::~DestroyDetector() {
    if (_DEBUG) detail::warn(std::string("Destroying ") + name_ + (in_global_destruction() ? " at exit" : ""));
    if (in_global_destruction())
        detail::warn("Process " + std::to_string(::getpid()) + ": " + name_ + " lived until the process ended");
}

VELMOR_REGISTER_MODULE("Velmor::Destruct") {}

}  // namespace Velmor::Destruct
