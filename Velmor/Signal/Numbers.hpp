// Velmor::Signal::Numbers: the signal names the command uses, with their
// Linux numbers.
#pragma once

#include <map>
#include <string_view>

namespace Velmor::Signal::Numbers {

inline const std::map<std::string_view, int, std::less<>> SIGNAL_NUMBER = {
    {"HUP", 1}, {"KILL", 9}, {"USR1", 10}, {"USR2", 12}, {"ALRM", 14}, {"TERM", 15}, {"CHLD", 17},
};

}  // namespace Velmor::Signal::Numbers
