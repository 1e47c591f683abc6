// Velmor::Config::VlConfGuard::CORE: checking, completing, saving and
// caching the main configuration, a module of the panel's installation that
// the guard loads by name.
//
// Each function takes the guard and the caller's further arguments.  The
// core keeps its own fields in the guard (core_fields): "changes" (values
// set since the parse), "missing" (keys filled from the defaults file),
// "saved" and "aborted".
//
// Filling missing keys from the defaults file changes the map in memory and
// in the JSON cache only: the configuration file is written by `save` alone,
// which `notify_and_save_if_changed` calls only after `set` changed a value.
// Both files are replaced whole (Velmor::FileUtils::Write), never written in
// place; the JSON cache gets mode 0644 and the modification time of the file
// plus one second before it is put in place, so no reader ever sees it
// partial or with a wrong time.
#pragma once

#include "Velmor/Config/VlConfGuard.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::Config {

struct VlConfGuard::CORE {
    /// [key, value]: sets one value (a text or null).  Throws PlainError for
    /// a key the file cannot hold or a value with a line end.
    static Value set(VlConfGuard& guard, const Array& args);
    /// Fills keys missing from the data with the defaults file's values;
    /// the count filled.
    static Value find_missing_keys(VlConfGuard& guard, const Array& args);
    /// Turns numbers and booleans into text and drops keys the file cannot
    /// hold; the count of values changed.
    static Value validate_keys(VlConfGuard& guard, const Array& args);
    /// Reports a created file and missing keys, and saves after `set`; 1
    /// when it saved.
    static Value notify_and_save_if_changed(VlConfGuard& guard, const Array& args);
    static Value log_missing_values(VlConfGuard& guard, const Array& args);
    static Value notify_missing_file(VlConfGuard& guard, const Array& args);
    /// Writes the data to the file; needs the write lock.  1, or 0 (warned).
    static Value save(VlConfGuard& guard, const Array& args);
    /// Forgets the changes; the release then writes no cache.
    static Value abort(VlConfGuard& guard, const Array& args);
    /// Writes the JSON cache unless it is valid and nothing was saved; 1
    /// when written, 0 otherwise (a failure is a warning).  Only while the
    /// path still names the file the map was parsed from (or saved to),
    /// unchanged, and stamped from that file's time.
    static Value _update_cache(VlConfGuard& guard, const Array& args);
    /// The server's locale from the data ("server_locale"), else "en".
    static Value _server_locale(VlConfGuard& guard, const Array& args);

    /// The key=value text of a map, keys in byte order.
    static std::string serialise(const Value& map);
};

}  // namespace Velmor::Config
