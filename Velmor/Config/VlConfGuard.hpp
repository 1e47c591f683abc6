// Velmor::Config::VlConfGuard: guarded access to the panel's main
// configuration (Velmor::ConfigFiles::velmor_config_file).
//
// Three sources, cheapest first:
//  - the memory cache: the last map read from a valid JSON cache, kept for
//    the process and valid while the file's modification time is the one it
//    was read for;
//  - the JSON cache (velmor_config_cache_file), trusted only while its
//    modification time is exactly one second later than the file's, and, as
//    root, only when root owns it and nobody else can write it;
//  - the file itself, parsed by the installation's parser
//    (Velmor::Config::LoadConfig, loaded by name only when needed).
// As root the parse happens under the file's lock, the installation's core
// (Velmor::Config::VlConfGuard::CORE) checks and completes the map, and the
// release of the lock has the core write a fresh JSON cache.
//
// Readers never change the file: only the core's `set` followed by a save
// does.  The lock (a flock(2) on the file, see LoadConfig) belongs to the
// process that made the guard: a forked child that drops its copy releases
// nothing.  A guard never lives in static storage.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Config/LoadConfig.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/FileUtils/Flock.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::Config {

class VlConfGuard final {
  public:
    using MapPtr = std::shared_ptr<Value>;

    struct Options {
        /// Read-only load: a valid cache is enough (no parse, no lock).
        bool loadvlconf = false;
        /// Parse, but leave out the core's checks and saving.
        bool no_validate = false;
        /// Lock the file while reading; default: when running as root.
        std::optional<bool> use_lock = std::nullopt;
    };

    /// What get_cache() found: a map (or none) and whether it is valid for
    /// the file as it is now.
    struct CacheAnswer {
        MapPtr map;
        bool valid = false;
    };

    /// A function of the core: the guard and the caller's further arguments.
    using CoreFunction = std::function<Value(VlConfGuard& guard, const Array& args)>;
    static constexpr const char* CORE_MODULE = "Velmor::Config::VlConfGuard::CORE";
    /// The installation's core (panel/Velmor/Config/VlConfGuard/CORE.hpp).
    struct CORE;

    // ---- process-wide state ---------------------------------------------

    /// The memory cache: the last map read from a valid JSON cache (or the
    /// map a parse found, shared with its guard and not valid: see below).
    inline static MapPtr MEM_CACHE;
    /// The file's modification time MEM_CACHE is valid for; 0: not valid.
    inline static std::int64_t MEM_CACHE_VELMOR_CONFIG_MTIME = 0;
    /// When true, guards never touch the disk: an object becomes the
    /// guard's data, any other true value an empty map.
    inline static Value memory_only;
    /// Set while a guard parses the file.
    inline static bool IN_LOAD = false;
    /// Seconds between two reads of a JSON cache that changed under the
    /// reader, and the most reads made.
    inline static double CACHE_REREAD_WAIT = 1;
    inline static int CACHE_MAX_READS = 10;
    /// One read of the JSON cache; empty: read_cache_file.  Tests wrap it to
    /// change the cache between reads.
    inline static std::function<Value(const std::string& path)> CACHE_READER;
    /// The first text of a configuration file this guard creates.
    static constexpr const char* INITIAL_TEXT = "# The panel's main configuration: one key=value a line.\n";

    /// Reads the caches as the options say, else parses the file.  Throws
    /// PlainError (with a back-trace) when the file exists but cannot be
    /// parsed, and when called while another guard of this process parses.
    explicit VlConfGuard(Options options);
    VlConfGuard();
    VlConfGuard(const VlConfGuard&) = delete;
    VlConfGuard& operator=(const VlConfGuard&) = delete;
    /// As root, in the creating process: releases the lock (which writes the
    /// JSON cache).  Never throws: a failure is a warning.
    ~VlConfGuard();

    /// The memory cache when it is valid, else the JSON cache (re-read while
    /// it changes under the reader, at most CACHE_MAX_READS times); a cache
    /// that is empty, not JSON, not an object or not trusted is none.
    static CacheAnswer get_cache();
    /// Forgets the memory cache.
    static void clearcache();
    /// The JSON cache at path as a value, or null: not openable, not a plain
    /// file (a link is not followed), not JSON, or, as root, not owned by
    /// root or writable by group or others.
    static Value read_cache_file(const std::string& path);
    /// 1 when both times are non-zero and the cache is exactly one second
    /// newer; a zero time is replaced by the file's current one.
    static int _cache_is_valid(std::int64_t config_mtime = 0, std::int64_t cache_mtime = 0);
    /// Whether this process is the panel's configuration daemon: never here.
    static int _is_daemon() { return 0; }

    /// Parses the file into the guard (creating it, as root, when missing).
    void load_vlconf_file();
    /// A copy of the data, else of the cache, else an empty map.
    Value config_copy() const;
    /// In the creating process, when a lock is held: closes the file and
    /// releases the lock through Velmor::SafeFile, the core writing the JSON
    /// cache first.
    void release_lock();

    // ---- the core's functions (loaded on first use) -------------------------
    Value set(const Array& args = {});
    Value find_missing_keys(const Array& args = {});
    Value validate_keys(const Array& args = {});
    Value notify_and_save_if_changed(const Array& args = {});
    Value log_missing_values(const Array& args = {});
    Value notify_missing_file(const Array& args = {});
    Value save(const Array& args = {});
    Value abort(const Array& args = {});
    Value _update_cache(const Array& args = {});
    Value _server_locale(const Array& args = {});

    // ---- fields ------------------------------------------------------------
    const std::string& path() const { return path_; }
    pid_t pid() const { return pid_; }
    bool loadvlconf() const { return loadvlconf_; }
    bool no_validate() const { return no_validate_; }
    bool use_lock() const { return use_lock_; }
    const MapPtr& cache() const { return cache_; }
    bool cache_is_valid() const { return cache_is_valid_; }
    bool is_missing() const { return is_missing_; }
    bool rw() const { return rw_; }
    /// The parsed map (none before a parse or when the file was missing).
    MapPtr& data() { return data_; }
    const MapPtr& data() const { return data_; }
    /// The file the data was parsed from (or last saved to), as it was;
    /// the JSON cache is written for it only while the path still names it
    /// unchanged.  None before a parse.
    std::optional<LoadConfig::FileIdentity>& parsed_file() { return parsed_file_; }
    /// The open file while the lock is held, else -1.
    int fh() const { return fh_.get(); }
    bool is_locked() const { return is_locked_; }
    /// Fields the core keeps in the guard ("changes": a count, "missing": a map).
    Object& core_fields() { return core_fields_; }

  private:
    Value call_core(std::string_view name, const Array& args);
    void create_missing_file() const;

    std::string path_;
    pid_t pid_;
    bool loadvlconf_;
    bool no_validate_;
    bool use_lock_;
    MapPtr cache_;
    bool cache_is_valid_ = false;
    bool is_missing_ = false;
    bool rw_ = false;
    MapPtr data_;
    std::optional<LoadConfig::FileIdentity> parsed_file_;
    detail::UniqueFd fh_;
    std::optional<FileUtils::Flock> lock_;
    bool is_locked_ = false;
    Object core_fields_;
};

}  // namespace Velmor::Config
