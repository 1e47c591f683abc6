/*
 * Builds the signal table once, on the first call, from the C library's abbreviations; a number
 * without one gets no entry, so lookups can miss.
 */
#include "Velmor/Config/Constants/Scriptvm.hpp"

#include <csignal>
#include <cstring>

namespace Velmor::Config::Constants::Scriptvm {

const std::map<int, std::string>& SIGNAL_NAME() {
    static const std::map<int, std::string> names = [] {
        std::map<int, std::string> m;
        for (int sig = 1; sig < NSIG; ++sig) {
            if (const char* abbrev = ::sigabbrev_np(sig)) m.emplace(sig, abbrev);
        }
        return m;
    }();
    return names;
}

}  // namespace Velmor::Config::Constants::Scriptvm
