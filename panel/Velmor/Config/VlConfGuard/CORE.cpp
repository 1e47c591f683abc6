/*
 * Changes, repairs, saves and caches the main configuration held by a VlConfGuard. The methods
 * share the guard's data map and its core_fields: set counts edits in "changes", find_missing_keys
 * notes filled-in defaults in "missing", and abort leaves "aborted". notify_and_save_if_changed
 * reads the first two and saves only when edits were counted. _update_cache writes the map as
 * JSON, but only while the path still names the file recorded in parsed_file, which save moves on
 * to the file it wrote. The methods are registered by name at the end.
 */
#include "Velmor/Config/VlConfGuard/CORE.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "Velmor/Config/LoadConfig.hpp"
#include "Velmor/ConfigFiles.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Write.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor::Config {

namespace {

constexpr const char* DEFAULT_LOCALE = "en";

// Replaces a non-object inside the shared value rather than the pointer, so other holders of the
// pointer see the new map.
Value& data_of(VlConfGuard& guard) {
    if (!guard.data()) guard.data() = std::make_shared<Value>(Object{});
    if (!guard.data()->is_object()) *guard.data() = Value(Object{});
    return *guard.data();
}

std::int64_t field(VlConfGuard& guard, const char* name) {
    const auto it = guard.core_fields().find(name);
    return it == guard.core_fields().end() ? 0 : it->second.to_int();
}

bool holds_line_end(std::string_view text) { return text.find('\n') != text.npos; }

}  // namespace

// A null value gives a bare key and an empty string gives "key=", which parse reads back as null
// and empty again. Nothing is escaped, so keys and values must already have passed the checks in
// set or validate_keys.
std::string VlConfGuard::CORE::serialise(const Value& map) {
    std::string out;
    if (!map.is_object()) return out;
    for (const auto& [key, value] : map.as_object()) {
        out += key;
        if (!value.is_null()) {
            out += '=';
            out += value.to_string();
        }
        out += '\n';
    }
    return out;
}

Value VlConfGuard::CORE::set(VlConfGuard& guard, const Array& args) {
    if (args.empty() || !args[0].is_string()) throw PlainError("set needs a key.");
    const std::string& key = args[0].as_string();
    const Value value = args.size() > 1 && !args[1].is_null() ? Value(args[1].to_string()) : Value();
    // parse would read such keys differently: "a=b" with value 1 is written a=b=1 and comes back
    // as key a with value b=1, and a key starting with "#" comes back as a comment.
    if (!LoadConfig::is_valid_key(key) || key.find('=') != std::string::npos || key.front() == '#')
        throw PlainError(fmt::format("“{}” cannot be a key of the main configuration.", key));
    if (value.is_string() && holds_line_end(value.as_string()))
        throw PlainError(fmt::format("The value of “{}” holds a line end, which the file cannot hold.", key));
    data_of(guard).as_object()[key] = value;
    // Counted even when the value is the same as before, so setting an equal value still leads to
    // a save.
    guard.core_fields()["changes"] = Value(field(guard, "changes") + 1);
    return Value(1);
}

// Defaults do not raise "changes", so they alone cause no save, but a save made for an edit writes
// them too, because it writes the whole map. Without a readable defaults file the data stays as it
// is.
Value VlConfGuard::CORE::find_missing_keys(VlConfGuard& guard, const Array&) {
    Value defaults(Object{});
    auto r = LoadConfig::loadConfig(ConfigFiles::velmor_config_defaults_file, defaults, {});
    if (!r.filled) return Value(0);
    auto& data = data_of(guard).as_object();
    auto& missing = guard.core_fields()["missing"];
    if (!missing.is_object()) missing = Value(Object{});
    int filled = 0;
    for (const auto& [key, value] : defaults.as_object()) {
        // A key present with a null value counts as present and gets no default.
        if (data.find(key) != data.end()) continue;
        data.emplace(key, value);
        missing.as_object()[key] = value;
        ++filled;
    }
    return Value(filled);
}

// Brings the map to what the file can hold, the strings and nulls that parse yields: a number 5
// becomes "5", while arrays, objects and unwritable keys are erased. The return value counts
// touched entries; "changes" is not raised.
Value VlConfGuard::CORE::validate_keys(VlConfGuard& guard, const Array&) {
    if (!guard.data() || !guard.data()->is_object()) return Value(0);
    auto& data = guard.data()->as_object();
    int changed = 0;
    for (auto it = data.begin(); it != data.end();) {
        const bool bad_key = !LoadConfig::is_valid_key(it->first) || it->first.find('=') != std::string::npos ||
                             it->first.front() == '#';
        const bool bad_text = it->second.is_string() && holds_line_end(it->second.as_string());
        if (bad_key || bad_text || it->second.is_array() || it->second.is_object()) {
            it = data.erase(it);
            ++changed;
            continue;
        }
        if (!it->second.is_null() && !it->second.is_string()) {
            it->second = Value(it->second.to_string());
            ++changed;
        }
        ++it;
    }
    return Value(changed);
}

Value VlConfGuard::CORE::log_missing_values(VlConfGuard& guard, const Array&) {
    const auto it = guard.core_fields().find("missing");
    if (it == guard.core_fields().end() || !it->second.is_object() || it->second.as_object().empty()) return Value(0);
    const auto key_of = [](const auto& entry) { return entry.first; };
    Debug::log_info(fmt::format("The main configuration lacks these keys; their defaults are used: {}.",
                                detail::join_mapped(it->second.as_object(), ", ", key_of)));
    return Value(1);
}

Value VlConfGuard::CORE::notify_missing_file(VlConfGuard& guard, const Array&) {
    Debug::log_warn(fmt::format("The main configuration file “{}” was missing; an empty one was created.",
                                guard.path()));
    return Value(1);
}

Value VlConfGuard::CORE::notify_and_save_if_changed(VlConfGuard& guard, const Array& args) {
    if (guard.is_missing()) notify_missing_file(guard, args);
    log_missing_values(guard, args);
    if (field(guard, "changes") == 0) return Value(0);
    return save(guard, args);
}

Value VlConfGuard::CORE::save(VlConfGuard& guard, const Array&) {
    // The refusal leaves "changes" as it was, so the edits still count as unsaved.
    if (!guard.is_locked() || !guard.rw()) {
        Debug::log_warn(fmt::format("The main configuration file “{}” is not held for writing; not saved.",
                                    guard.path()));
        return Value(0);
    }
    // The file written is the one the data now stands for: its identity
    // is taken on the new file itself, before it is put in place.
    LoadConfig::FileIdentity written;
    FileUtils::Write::Options put_in_place;
    put_in_place.before_installation = [&written](int fd) {
        struct stat st {};
        if (::fchmod(fd, 0644) != 0 || ::fstat(fd, &st) != 0)
            throw PlainError("The main configuration's mode could not be set: " + errno_text(errno));
        written = LoadConfig::FileIdentity::of(st);
    };
    if (!FileUtils::Write::overwrite_no_exceptions(guard.path(), serialise(data_of(guard)), put_in_place))
        return Value(0);
    // Without this _update_cache would take the file just saved for a foreign change and write no
    // cache.
    guard.parsed_file() = written;
    guard.core_fields()["changes"] = Value(0);
    guard.core_fields()["saved"] = Value(1);
    return Value(1);
}

// Stops the later save and cache write: zero changes make notify_and_save_if_changed return early,
// and "aborted" blocks _update_cache. The map in memory is not rolled back.
Value VlConfGuard::CORE::abort(VlConfGuard& guard, const Array&) {
    guard.core_fields()["changes"] = Value(0);
    guard.core_fields()["aborted"] = Value(1);
    return Value(1);
}

Value VlConfGuard::CORE::_update_cache(VlConfGuard& guard, const Array&) {
    if (field(guard, "aborted") || !guard.data() || !guard.data()->is_object()) return Value(0);
    // The cache holds the parsed map: it is written only for the file that
    // map came from, while the path still names that file unchanged, and
    // stamped from it.
    const auto parsed = guard.parsed_file();
    if (!parsed) return Value(0);
    // A path that names no file gives an empty optional, which never equals the filled one, so a
    // deleted file also counts as changed.
    const auto names_parsed = [&guard, &parsed] { return LoadConfig::FileIdentity::of_path(guard.path()) == parsed; };
    if (!names_parsed()) {
        Debug::log_info(fmt::format("The main configuration file “{}” changed after it was read; no cache is written.",
                                    guard.path()));
        return Value(0);
    }
    const std::int64_t config_mtime = parsed->mtime_sec;
    // A valid cache that already holds this map stays as it is.
    if (guard.cache_is_valid() && guard.cache() && *guard.cache() == *guard.data() &&
        VlConfGuard::_cache_is_valid(config_mtime))
        return Value(0);

    std::string text;
    try {
        text = JSON::Dump(*guard.data());
    } catch (const std::exception& e) {
        Debug::log_warn(std::string("The main configuration cannot be cached: ") + e.what());
        return Value(0);
    }
    FileUtils::Write::Options put_in_place;
    put_in_place.before_installation = [config_mtime](int fd) {
        // The cache's time comes from the file, not the clock: for a file modified at 1000.7 the
        // cache is stamped 1001.0, later than its source. The access time is simply now.
        const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(config_mtime + 1), 0}};
        if (::fchmod(fd, 0644) != 0 || ::futimens(fd, times) != 0)
            throw PlainError("The configuration cache's mode and time could not be set: " + errno_text(errno));
    };
    if (!FileUtils::Write::overwrite_no_exceptions(ConfigFiles::velmor_config_cache_file, text, put_in_place))
        return Value(0);
    // Replaced while the cache was written (by a writer that ignores the
    // lock): the cache could pass for the new file's, so it goes.
    if (!names_parsed()) {
        ::unlink(ConfigFiles::velmor_config_cache_file.c_str());
        return Value(0);
    }
    return Value(1);
}

Value VlConfGuard::CORE::_server_locale(VlConfGuard& guard, const Array&) {
    if (guard.data()) {
        // A missing, null or empty entry, or one that is not a string, falls back to the default.
        if (const Value* v = guard.data()->find("server_locale"); v && v->is_string() && !v->as_string().empty())
            return *v;
    }
    return Value(DEFAULT_LOCALE);
}

}  // namespace Velmor::Config

VELMOR_REGISTER_MODULE("Velmor::Config::VlConfGuard::CORE") {
    using Velmor::Config::VlConfGuard;
    using Core = VlConfGuard::CORE;
    // A method can be loaded by name only through its row here, and every row must have this one
    // signature.
    const std::pair<const char*, Velmor::Value (*)(VlConfGuard&, const Velmor::Array&)> entries[] = {
        {"set", &Core::set},
        {"find_missing_keys", &Core::find_missing_keys},
        {"validate_keys", &Core::validate_keys},
        {"notify_and_save_if_changed", &Core::notify_and_save_if_changed},
        {"log_missing_values", &Core::log_missing_values},
        {"notify_missing_file", &Core::notify_missing_file},
        {"save", &Core::save},
        {"abort", &Core::abort},
        {"_update_cache", &Core::_update_cache},
        {"_server_locale", &Core::_server_locale},
    };
    for (const auto& [name, fn] : entries)
        Velmor::LoadModule::provide<VlConfGuard::CoreFunction>(VlConfGuard::CORE_MODULE, name, fn);
}
