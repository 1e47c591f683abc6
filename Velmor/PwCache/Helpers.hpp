// Velmor::PwCache::Helpers: switches the user-database lookups to the
// secure (disk-cached) mode for the whole invocation.
#pragma once

namespace Velmor::PwCache::Helpers {

/// Puts the lookups in secure mode (or back).
void init(bool secure);
/// Whether init() put the lookups in secure mode.
bool is_secure();

}  // namespace Velmor::PwCache::Helpers
