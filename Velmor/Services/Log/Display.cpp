#include "Velmor/Services/Log/Display.hpp"

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Output.hpp"
#include "Velmor/Services/Log.hpp"

namespace Velmor::Services::Log {

Display::Display(Options opts) : opts_(std::move(opts)) {
    auto missing = [](const char* name) {
        ErrnoGuard keep;
        return Exception::create("Params::Missing", Object{{"name", name}});
    };
    if (opts_.service.empty()) throw missing("service");
    if (!opts_.output_obj) throw missing("output_obj");
}

// A part that cannot be fetched is left out without a word: the display
// only helps, it never fails the action it follows.
int Display::show_startup_log() {
    if (opts_.startup_log) {
        const Result startup = fetch_service_startup_log(opts_.service, opts_.service_via_systemd);
        if (startup.ok && !startup.text.empty()) opts_.output_obj->display_message_set("Startup Log", startup.text);
    }
    try {
        const Result messages = fetch_service_log_messages(opts_.service, opts_.service);
        if (messages.ok && !messages.text.empty()) opts_.output_obj->display_message_set("Log Messages", messages.text);
    } catch (const std::exception&) {
        // The mail log or an outside module could not say where its log is.
    }
    return 1;
}

}  // namespace Velmor::Services::Log
