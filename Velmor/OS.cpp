/*
 * Answers questions about the operating system by keeping one distribution object per process and
 * asking it for named facts. The first call that needs the object detects the system, loads the
 * class for its distro and major version or else the generic one, and stores the result in slot(),
 * where later calls find it until drop_instance() empties it. Named lookups pass through fact(),
 * which checks the name before asking the object; a few getters read the object's record directly.
 * init_is_systemd() and lookup_pretty_distro() work without the stored object.
 */
#include "Velmor/OS.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/OS/SysScriptvmBootstrap.hpp"
#include "Velmor/Proc/Bin.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/OS/All.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Path.hpp"

namespace Velmor::OS {

namespace {

using NameMap = std::map<std::string, std::string, std::less<>>;

std::unique_ptr<Distribution>& slot() {
    static std::unique_ptr<Distribution> instance;
    return instance;
}

// The name map of the instance, converted once (every unit name asks it).
std::optional<NameMap>& name_map_slot() {
    static std::optional<NameMap> map;
    return map;
}

// The map is derived from the instance, so both go together. References handed out by instance()
// dangle after this.
void drop_instance() {
    slot().reset();
    name_map_slot().reset();
}

[[noreturn]] void croak(const std::string& message, CallSite site) {
    throw PlainError(fmt::format("{} at {} line {}.", message, site.file, site.line));
}

std::string ucfirst(std::string text) {
    // toupper() is undefined for negative values, hence the cast to unsigned char first.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The factory a module registered for the class, loading it when needed;
// nullptr when the class cannot be loaded.
const DistributionFactory* factory_of(const std::string& class_name) {
    if (!LoadModule::module_is_loaded(class_name)) {
        try {
            LoadModule::load_scriptvm_module(class_name);
        } catch (const Exception&) {
            return nullptr;
        }
    }
    return LoadModule::find_entry<DistributionFactory>(class_name, "new");
}

std::string text_fact(std::string_view name) { return fact(name).to_string(); }

}  // namespace

// Binary search needs FACTS sorted in byte order; an entry out of place could be reported as
// unknown.
bool is_fact(std::string_view name) { return std::binary_search(FACTS.begin(), FACTS.end(), name); }

bool init_is_systemd() {
    ErrnoGuard keep;
    struct stat st {};
    // lstat() does not follow links, so a symbolic link to a directory does not count.
    if (::lstat(SYSTEMD_RUNTIME_DIR.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The directory alone can be faked or left over (a container's /run);
    // systemd is running only when it is the init process itself.
    if (const auto exe = detail::read_link(INIT_PROCESS_DIR + "/exe"); exe && !exe->empty()) {
        // After an upgrade the running init's file is gone: the kernel marks it.
        const std::string path = Proc::Bin::without_deleted_mark(*exe);
        return detail::split_path(path).name == "systemd";
    }
    // Reached when the exe link is unreadable or empty, which is usual for an unprivileged
    // process; the command name then decides.
    std::ifstream comm(INIT_PROCESS_DIR + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "systemd";
}

// The given record matters only while no instance exists, and only if its build is set; otherwise
// the system is detected.
const Distribution& instance(const std::optional<Record>& given) {
    auto& inst = slot();
    if (inst) return *inst;
    Record record = given && !given->build.empty()
                        ? *given
                        : SysScriptvmBootstrap::get_os_info(SysScriptvmBootstrap::ACKNOWLEDGEMENT);
    // Distro "ubuntu" with major "22" gives the prefix followed by "Ubuntu22".
    std::string class_name = std::string(CLASS_PREFIX) + ucfirst(record.distro) + record.major;
    const DistributionFactory* make = factory_of(class_name);
    if (!make) {
        // The generic class still receives the detected distro and version; only an empty os name
        // is filled in.
        class_name = std::string(GENERIC_CLASS);
        make = factory_of(class_name);
        if (record.os.empty()) record.os = std::string(DEFAULT_OS_NAME);
    }
    if (!make) throw PlainError(fmt::format("The operating-system class “{}” cannot be loaded.", class_name));
    // If the factory throws or returns null, the slot stays empty and the next call tries again.
    inst = (*make)(std::move(record));
    if (!inst) throw PlainError(fmt::format("The operating-system class “{}” made no object.", class_name));
    return *inst;
}

Value fact(std::string_view name, const Array& args, CallSite site) {
    // A qualified name is cut to its last part, so "A::B::distro" asks for "distro".
    const auto sep = name.rfind("::");
    if (sep != std::string_view::npos) name.remove_prefix(sep + 2);
    if (!is_fact(name)) croak(fmt::format("“{}” is not a known operating-system fact", name), site);
    const Distribution& inst = instance();
    if (!inst.can(name)) {
        throw PlainError(fmt::format("{} does not implement {}", inst.class_name(), name));
    }
    return inst.call(name, args);
}

// This is what the distribution class states, whereas init_is_systemd() looks at the running
// system.
bool is_systemd() { return is_true(fact("is_systemd")); }

std::map<std::string, std::string, std::less<>> systemd_service_name_map() {
    auto& cached = name_map_slot();
    // The stored map counts only while its instance exists.
    if (cached && slot()) return *cached;
    NameMap out;
    const Value map = fact("systemd_service_name_map");
    if (map.is_object()) {
        for (const auto& [service, unit] : map.as_object()) {
            // Services whose unit is false are left out, so callers see a missing key rather than
            // an empty unit name.
            if (is_true(unit)) out.emplace(service, unit.to_string());
        }
    }
    cached = out;
    return out;
}

std::string cron_bin_path() { return text_fact("cron_bin_path"); }
std::string maillog_path() { return text_fact("maillog_path"); }
std::string package_manager() { return text_fact("package_manager"); }
std::string package_manager_module() { return text_fact("package_manager_module"); }
bool retry_rpm_cmd_no_tty_hack() { return is_true(fact("retry_rpm_cmd_no_tty_hack")); }
std::string setup_tz_method() { return text_fact("setup_tz_method"); }
std::string base_distro() { return text_fact("base_distro"); }

std::string distro() { return instance().record().distro; }
std::string major() { return instance().record().major; }
std::string minor() { return instance().record().minor; }
std::string build() { return instance().record().build; }

std::vector<std::string> supported_methods() { return {FACTS.begin(), FACTS.end()}; }

int list_contains_value(std::string_view name, const Value& value, CallSite site) {
    const Value list = fact(name, {}, site);
    if (!list.is_array()) croak(fmt::format("The operating-system fact “{}” is not a list", name), site);
    for (const Value& item : list.as_array()) {
        // Null matches only null; other values are compared as text, so a difference in type alone
        // does not prevent a match.
        if (value.is_null() || item.is_null()) {
            if (value.is_null() && item.is_null()) return 1;
            continue;
        }
        if (item.to_string() == value.to_string()) return 1;
    }
    return 0;
}

std::optional<std::string> lookup_pretty_distro(std::string_view target) {
    auto m = Regex::cached("^([A-Za-z]+)([0-9]+)$").match(target);
    if (!m) return std::nullopt;
    const std::string name = m->str(1);
    const std::string number = m->str(2);
    if (name.empty() || number.empty() || number.find_first_not_of('0') == std::string::npos) return std::nullopt;
    // The pattern guarantees digits, and taking at most nine keeps the value in range, so the
    // parse result can be dereferenced.
    const long major = static_cast<long>(*detail::parse_integer(number.substr(0, 9), 0, 999999999));
    bool supported = false;
    for (const auto& [n, v] : All::supported_distros()) supported = supported || (n == name && v == major);
    if (!supported) return std::nullopt;
    // The target is used as written, without the capitalising that instance() does. A load failure
    // here reaches the caller as an exception instead of an empty result.
    const std::string class_name = std::string(CLASS_PREFIX) + std::string(target);
    LoadModule::load_scriptvm_module(class_name);
    const DistributionFactory* make = LoadModule::find_entry<DistributionFactory>(class_name, "new");
    if (!make) return std::nullopt;
    // A temporary object with placeholder minor and build numbers supplies the name; the shared
    // instance is not touched.
    const auto obj = (*make)(Record{std::string(DEFAULT_OS_NAME), name, number, "0", "0"});
    if (!obj || !obj->can("pretty_distro")) return std::nullopt;
    return fmt::format("{} {}", obj->call("pretty_distro", {}).to_string(), number);
}

void assert_unreachable_on_ubuntu(std::optional<std::string> message) {
    if (base_distro() == UBUNTU_FAMILY) {
        throw PlainError(message.value_or("This code path is not reachable on Ubuntu."));
    }
}

int flush_disk_caches() {
    ErrnoGuard keep;
    // When the custom cache path is a link, the cache file is kept and 0 returned. Otherwise the
    // result is 1 even if there was no file to remove. The instance in memory stays either way.
    if (detail::read_link(SysScriptvmBootstrap::CACHE_FILE_CUSTOM)) return 0;
    (void)::unlink(SysScriptvmBootstrap::CACHE_FILE.c_str());
    return 1;
}

void clear_cache() {
    if (!LoadModule::module_is_loaded(POLICY_MODULE)) {
        throw PlainError("clear_cache is only for the policy tests; use clear_cache_after_cloudlinux_update.");
    }
    drop_instance();
}

// Unlike clear_cache(), this needs no policy module. The next fact builds a new instance; the
// cache file on disk is not removed here.
void clear_cache_after_cloudlinux_update() { drop_instance(); }

}  // namespace Velmor::OS
