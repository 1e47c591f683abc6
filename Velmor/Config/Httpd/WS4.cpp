/*
 * Remembers whether a flag file exists, so the file is checked once until the answer is reset.
 */
#include "Velmor/Config/Httpd/WS4.hpp"

#include <optional>

#include "Velmor/Autodie.hpp"

namespace Velmor::Config::Httpd::WS4 {

namespace {
std::optional<int> answer;
}

int _is_ws4() { return Autodie::exists(_FLAG_FILE) ? 1 : 0; }

int is_ws4() {
    // If the check throws, answer stays empty and the next call checks again.
    if (!answer) answer = _is_ws4();
    return *answer;
}

void reset_cache() { answer.reset(); }

}  // namespace Velmor::Config::Httpd::WS4
