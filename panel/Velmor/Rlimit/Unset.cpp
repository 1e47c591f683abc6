#include "Velmor/Rlimit/Unset.hpp"

#include <exception>

#include "Velmor/Sys/Rlimit.hpp"

namespace Velmor::Rlimit::Unset {

void unset_rlimits() noexcept {
    using Sys::Rlimit::RLIM_INFINITY_;
    for (const auto& name : LIFTED) {
        try {
            Sys::Rlimit::setrlimit(name, RLIM_INFINITY_, RLIM_INFINITY_);
        } catch (const std::exception&) {
            try {
                const auto hard = Sys::Rlimit::getrlimit(name).second;
                Sys::Rlimit::setrlimit(name, hard, hard);
            } catch (const std::exception&) {
                // Left as it was: the daemon starts with the command's limit.
            }
        }
    }
}

}  // namespace Velmor::Rlimit::Unset
