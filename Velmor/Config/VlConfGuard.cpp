#include "Velmor/Config/VlConfGuard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "Velmor/Carp.hpp"
#include "Velmor/Config/LoadConfig.hpp"
#include "Velmor/ConfigFiles.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/Destruct.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Open.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeFile.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::Config {

namespace {

constexpr int ENOENT_ERROR = 2;

// One status call: whether the path exists (anything but ENOENT counts as
// existing) and its modification time (0 when it cannot be read).
struct Status {
    bool exists = false;
    std::int64_t mtime = 0;
};

Status status_of(const std::string& path) {
    ErrnoGuard keep;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return {true, static_cast<std::int64_t>(st.st_mtim.tv_sec)};
    return {errno != ENOENT, 0};
}

std::int64_t mtime_of(const std::string& path) { return status_of(path).mtime; }

bool exists(const std::string& path) { return status_of(path).exists; }

void log_verbose(std::string_view text) {
    if (Debug::level >= 5) Debug::log_info(text);
}

template <typename T>
const T& entry_of(const char* module, std::string_view entry) {
    LoadModule::load_scriptvm_module(module);
    const T* found = LoadModule::find_entry<T>(module, entry);
    if (!found) throw PlainError(fmt::format("The module {} offers no {}.", module, entry));
    return *found;
}

}  // namespace

// ---- caches -------------------------------------------------------------------

// As root the cache's content becomes what root believes the configuration
// says: only root may have written it.
Value VlConfGuard::read_cache_file(const std::string& path) {
    ErrnoGuard keep;
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd) return Value();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Value();
    if (::geteuid() == 0 && (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        log_verbose(fmt::format("The configuration cache “{}” is not trusted: not root's own.", path));
        return Value();
    }
    return JSON::FailOK::LoadFile(JSON::Handle{fd.get()}, path);
}

void VlConfGuard::clearcache() {
    MEM_CACHE_VELMOR_CONFIG_MTIME = 0;
    MEM_CACHE.reset();
}

int VlConfGuard::_cache_is_valid(std::int64_t config_mtime, std::int64_t cache_mtime) {
    if (config_mtime == 0) config_mtime = mtime_of(ConfigFiles::velmor_config_file);
    if (cache_mtime == 0) cache_mtime = mtime_of(ConfigFiles::velmor_config_cache_file);
    return config_mtime != 0 && cache_mtime != 0 && config_mtime + 1 == cache_mtime ? 1 : 0;
}

VlConfGuard::CacheAnswer VlConfGuard::get_cache() {
    const std::string& cache_path = ConfigFiles::velmor_config_cache_file;
    const std::int64_t config_mtime = mtime_of(ConfigFiles::velmor_config_file);

    if (MEM_CACHE && config_mtime != 0 && config_mtime == MEM_CACHE_VELMOR_CONFIG_MTIME) {
        log_verbose("The main configuration comes from the memory cache.");
        return {MEM_CACHE, true};
    }
    clearcache();
    const Status opening = JSON::FailOK::LoadJSONModule() ? status_of(cache_path) : Status{};
    if (!opening.exists) {
        log_verbose("There is no configuration cache.");
        return {};
    }

    // A writer may replace the cache while it is read: read until one read
    // starts and ends with the same modification time.  Each read that ends
    // on a new time makes that time the reference, so a single rewrite costs
    // one more read, not the whole budget.
    std::int64_t reference = opening.mtime;
    std::int64_t closing = 0;
    Value got;
    for (int reads = 0; reads < CACHE_MAX_READS; ++reads) {
        if (closing != 0 && closing == static_cast<std::int64_t>(detail::wall_seconds())) TimeHiRes::sleep(CACHE_REREAD_WAIT);
        got = CACHE_READER ? CACHE_READER(cache_path) : read_cache_file(cache_path);
        closing = mtime_of(cache_path);
        if (closing == reference) break;
        log_verbose("The configuration cache changed while it was read; reading it again.");
        TimeHiRes::sleep(CACHE_REREAD_WAIT);
        reference = closing;
    }

    if (!got.is_object() || got.as_object().empty()) return {};
    auto map = std::make_shared<Value>(std::move(got));
    if (_cache_is_valid(config_mtime, closing)) {
        log_verbose("The configuration cache is valid.");
        MEM_CACHE = map;
        MEM_CACHE_VELMOR_CONFIG_MTIME = config_mtime;
        return {map, true};
    }
    log_verbose("The configuration cache is stale.");
    return {map, false};
}

// ---- the guard ----------------------------------------------------------------

VlConfGuard::VlConfGuard(Options options)
    : path_(ConfigFiles::velmor_config_file),
      pid_(::getpid()),
      loadvlconf_(options.loadvlconf),
      no_validate_(options.no_validate),
      use_lock_(options.use_lock.value_or(::geteuid() == 0)),
      core_fields_{{"changes", Value(0)}, {"missing", Value(Object{})}} {
    JSON::FailOK::LoadJSONModule();
    if (is_true(memory_only)) {
        data_ = std::make_shared<Value>(memory_only.is_object() ? memory_only : Value(Object{}));
        return;
    }
    auto answer = get_cache();
    cache_ = std::move(answer.map);
    cache_is_valid_ = answer.valid;
    if (loadvlconf_ && cache_is_valid_) return;

    load_vlconf_file();
    if (no_validate_ || !use_lock_) return;
    find_missing_keys();
    validate_keys();
    notify_and_save_if_changed();
}

VlConfGuard::VlConfGuard() : VlConfGuard(Options{}) {}

VlConfGuard::~VlConfGuard() {
    if (::geteuid() != 0 || is_true(memory_only)) return;
    if (!lock_) return;
    if (Destruct::in_dangerous_global_destruction()) return;
    try {
        release_lock();
    } catch (const std::exception& e) {
        detail::warn(std::string("The main configuration's lock could not be released cleanly: ") + e.what());
    } catch (const ExitRequest&) {
        // SIGTERM during the cache write: the flag stays set, and the next
        // wait of the command ends it.
    }
}

void VlConfGuard::create_missing_file() const {
    // Exclusively, not through a link: a file another process made in the
    // meantime is parsed, never truncated.  Owner and mode are set on the
    // descriptor, so a path swapped under us is never changed.
    ErrnoGuard keep;
    detail::UniqueFd fd;
    if (!FileUtils::Open::sysopen_with_real_perms(fd, path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644))
        return;
    // A short write leaves a shorter comment: still a valid, empty file.
    (void)detail::write_all(fd.get(), INITIAL_TEXT);
    [[maybe_unused]] const int owned = ::fchown(fd.get(), 0, 0);
    [[maybe_unused]] const int moded = ::fchmod(fd.get(), 0644);
    (void)fd.close_checked();
}

void VlConfGuard::load_vlconf_file() {
    if (IN_LOAD) {
        throw PlainError(Carp::safe_longmess("The main configuration is already being loaded in this process."));
    }
    Local in_load(IN_LOAD, true);

    is_missing_ = !exists(path_);
    if (!use_lock_ && is_missing_) return;
    if (use_lock_ && is_missing_) create_missing_file();
    rw_ = use_lock_ && !cache_is_valid_;

    const auto& load = entry_of<LoadConfig::LoadConfigFunction>(LoadConfig::MODULE, "loadConfig");
    Value conf(Object{});
    auto r = load(path_, conf, {.lock = use_lock_, .keep_nulls = true, .rw = rw_, .skip_junk = true});
    if (!r.filled && !r.fh && r.error_number != ENOENT_ERROR) {
        throw PlainError(Carp::safe_longmess(fmt::format("The main configuration file “{}” could not be loaded: {}",
                                                         path_, r.error.value_or("the parser gave no reason"))));
    }
    fh_ = std::move(r.fh);
    lock_ = std::move(r.lock);
    if (r.filled) {
        data_ = std::make_shared<Value>(std::move(conf));
        parsed_file_ = r.identity;
    }
    // Nothing to lock or hold when there is no file (it could not be made).
    if (use_lock_ && r.error_number != ENOENT_ERROR) {
        if (!lock_) {
            Debug::log_warn(fmt::format("The main configuration file “{}” was read without its lock{}.", path_,
                                        r.error ? ": " + *r.error : std::string()));
        }
        if (!fh_) Debug::log_warn(fmt::format("The main configuration file “{}” is not held open.", path_));
    }
    is_locked_ = lock_.has_value();
    // The memory cache only answers once a valid JSON cache has set its
    // time stamp, and that read replaces the map: until then it may share
    // the parsed map instead of holding a copy of it.
    if (!MEM_CACHE && data_) MEM_CACHE = data_;
}

Value VlConfGuard::config_copy() const {
    if (data_) return *data_;
    if (cache_) return *cache_;
    return Value(Object{});
}

void VlConfGuard::release_lock() {
    if (!use_lock_ || pid_ != ::getpid() || !lock_) return;
    const auto& safeclose = entry_of<SafeFile::SafeClose>(SafeFile::MODULE, "safeclose");
    safeclose(fh_, lock_, [this] { _update_cache(); });
    fh_.reset();
    lock_.reset();
    is_locked_ = false;
}

Value VlConfGuard::call_core(std::string_view name, const Array& args) {
    return entry_of<CoreFunction>(CORE_MODULE, name)(*this, args);
}

Value VlConfGuard::set(const Array& args) { return call_core("set", args); }
Value VlConfGuard::find_missing_keys(const Array& args) { return call_core("find_missing_keys", args); }
Value VlConfGuard::validate_keys(const Array& args) { return call_core("validate_keys", args); }
Value VlConfGuard::notify_and_save_if_changed(const Array& args) {
    return call_core("notify_and_save_if_changed", args);
}
Value VlConfGuard::log_missing_values(const Array& args) { return call_core("log_missing_values", args); }
Value VlConfGuard::notify_missing_file(const Array& args) { return call_core("notify_missing_file", args); }
Value VlConfGuard::save(const Array& args) { return call_core("save", args); }
Value VlConfGuard::abort(const Array& args) { return call_core("abort", args); }
Value VlConfGuard::_update_cache(const Array& args) { return call_core("_update_cache", args); }
Value VlConfGuard::_server_locale(const Array& args) { return call_core("_server_locale", args); }

}  // namespace Velmor::Config
