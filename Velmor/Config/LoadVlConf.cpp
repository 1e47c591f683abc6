#include "Velmor/Config/LoadVlConf.hpp"

namespace Velmor::Config::LoadVlConf {

// Not built yet: the configuration is an empty map (no file is read).
Value& loadvlconf_not_copy() {
    static Value conf{Object{}};
    return conf;
}

}  // namespace Velmor::Config::LoadVlConf
