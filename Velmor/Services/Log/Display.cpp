#include "Velmor/Services/Log/Display.hpp"

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"

namespace Velmor::Services::Log {

Display::Display(Options opts) : opts_(std::move(opts)) {
    auto missing = [](const char* name) {
        ErrnoGuard keep;
        return Exception::create("Params::Missing", Object{{"name", name}});
    };
    if (opts_.service.empty()) throw missing("service");
    if (!opts_.output_obj) throw missing("output_obj");
}

// Not built yet: there is no start-up log reader, so nothing is shown.
int Display::show_startup_log() { return 1; }

}  // namespace Velmor::Services::Log
