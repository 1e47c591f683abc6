#include "Velmor/Config/LoadVlConf.hpp"

#include <memory>
#include <vector>

#include "Velmor/Config/VlConfGuard.hpp"

namespace Velmor::Config::LoadVlConf {

namespace {

// Every map handed out by reference is kept, so that a caller's reference
// outlives the memory cache moving on to a newer map.  A run asks a few
// times at most, and the memory cache answers with the same map.
Value& keep(VlConfGuard::MapPtr map) {
    static std::vector<VlConfGuard::MapPtr> handed_out;
    if (handed_out.empty() || handed_out.back() != map) handed_out.push_back(map);
    return *map;
}

}  // namespace

Value loadvlconf() {
    VlConfGuard guard({.loadvlconf = true});
    return guard.config_copy();
}

Value& loadvlconf_not_copy() {
    if (VlConfGuard::memory_only.is_null() && VlConfGuard::MEM_CACHE_VELMOR_CONFIG_MTIME != 0) {
        auto answer = VlConfGuard::get_cache();
        if (answer.valid) return keep(answer.map);
    }
    VlConfGuard guard({.loadvlconf = true});
    if (guard.data()) return keep(guard.data());
    if (guard.cache()) return keep(guard.cache());
    return keep(std::make_shared<Value>(Object{}));
}

}  // namespace Velmor::Config::LoadVlConf
