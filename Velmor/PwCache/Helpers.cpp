#include "Velmor/PwCache/Helpers.hpp"

#include "Velmor/Carp.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::PwCache::Helpers {

namespace {
Store* g_store = nullptr;
bool g_tied = false;
bool g_skip_uid_cache = false;
}  // namespace

void init(Store* store, bool skip) {
    g_store = store;
    g_tied = store != nullptr;
    g_skip_uid_cache = skip;
}

void deinit() {
    g_tied = false;
    g_store = nullptr;
}

int istied() { return g_tied ? 1 : 0; }
Store* tiedto() { return g_tied ? g_store : nullptr; }
void tiedto(Store* store) {
    g_store = store;
    g_tied = store != nullptr;
}
void no_uid_cache() { g_skip_uid_cache = true; }
void uid_cache() { g_skip_uid_cache = false; }
int skip_uid_cache() { return g_skip_uid_cache ? 1 : 0; }
const std::string& default_conf_dir() { return CONF_DIR; }
const std::string& default_product_dir() { return PRODUCT_DIR; }

void confess(std::string_view text) { throw PlainError(Carp::safe_longmess(text)); }
void cluck(std::string_view text) { detail::warn(Carp::safe_longmess(text)); }

}  // namespace Velmor::PwCache::Helpers
