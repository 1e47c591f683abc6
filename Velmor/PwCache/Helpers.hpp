// Velmor::PwCache::Helpers: the lookups' mode (tied to a store, or not)
// and the two directories they use.
//
// In tied mode every lookup key is read from the bound store (the disk
// cache) and nothing else is consulted.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Velmor/Config/Install.hpp"
#include "Velmor/PwCache.hpp"

namespace Velmor::PwCache {

/// What tied mode reads: the entry of a key, or nothing.
class Store {
  public:
    virtual ~Store() = default;
    virtual std::shared_ptr<PwEntry> FETCH(const std::string& key) = 0;
    /// True when the entry was kept; the entry may be changed (its VERSION).
    virtual bool STORE(const std::string& key, PwEntry& entry) = 0;
    virtual int EXISTS(const std::string& key) = 0;
};

}  // namespace Velmor::PwCache

namespace Velmor::PwCache::Helpers {

/// The system configuration directory holding the password files.
inline std::string CONF_DIR = "/etc";
/// The product's configuration directory.
inline std::string PRODUCT_DIR = Velmor::Config::Install::ETC_DIR;

/// Binds the store (the caller keeps it alive) and switches tied mode on;
/// the uid-cache flag takes `skip_uid_cache`.
void init(Store* store, bool skip_uid_cache = false);
/// Switches tied mode off.
void deinit();
int istied();
/// The bound store in tied mode, else nullptr.
Store* tiedto();
/// Binds the store and switches tied mode on.
void tiedto(Store* store);
void no_uid_cache();
void uid_cache();
int skip_uid_cache();
const std::string& default_conf_dir();
const std::string& default_product_dir();
/// Throws PlainError with a back-trace; warns with one.
[[noreturn]] void confess(std::string_view text);
void cluck(std::string_view text);

}  // namespace Velmor::PwCache::Helpers
