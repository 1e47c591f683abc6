#include "Velmor/PwCache/Helpers.hpp"

namespace Velmor::PwCache::Helpers {

namespace {
bool g_secure = false;
}

// Not built yet: only records the mode; no lookup reads it so far.
void init(bool secure) { g_secure = secure; }
bool is_secure() { return g_secure; }

}  // namespace Velmor::PwCache::Helpers
