#include "Velmor/OS/All.hpp"

namespace Velmor::OS::All {

const std::vector<std::pair<std::string, long>>& supported_distros() {
    static const std::vector<std::pair<std::string, long>> distros = {
        {"Debian", 11}, {"Debian", 12}, {"Ubuntu", 22}, {"Ubuntu", 24}, {"Almalinux", 9},
    };
    return distros;
}

}  // namespace Velmor::OS::All
