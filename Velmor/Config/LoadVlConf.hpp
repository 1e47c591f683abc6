// Velmor::Config::LoadVlConf: the panel's main configuration as one map,
// for the rest of the command (Velmor::Config::VlConfGuard does the work).
//
// The map's values are texts (null for a key without a value).  As root a
// call that has to parse the file takes and releases the file's lock before
// it returns, and leaves a fresh JSON cache behind.
#pragma once

#include "Velmor/Value.hpp"

namespace Velmor::Config::LoadVlConf {

/// A copy of the configuration map (an object; empty when there is no
/// configuration).  Changing it changes nothing else.  Throws PlainError when
/// the file exists but cannot be parsed.
Value loadvlconf();

/// The configuration map itself, shared with the memory cache when it came
/// from there.  The reference stays valid for the life of the process, also
/// when a later call answers from a newer map.  Throws as loadvlconf().
Value& loadvlconf_not_copy();

}  // namespace Velmor::Config::LoadVlConf
