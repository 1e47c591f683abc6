#include "Velmor/PsParser.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Proc/Basename.hpp"
#include "Velmor/Proc/Bin.hpp"
#include "Velmor/Proc/Stat.hpp"
#include "Velmor/PsParser/Fallback.hpp"
#include "Velmor/PsParser/SysInfo.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Path.hpp"

namespace Velmor::PsParser {

namespace {

constexpr std::string_view SUPERUSER = "root";
// Kernel threads have no command line; they are shown by their short name
// in these marks, the way process listers show them.
constexpr std::string_view KTHREAD_OPEN = "[";
constexpr std::string_view KTHREAD_CLOSE = "]";
// A name pattern that matches this text would match any process: refused.
constexpr std::string_view PROBE_TEXT = "\x01\x02\x03";
// A readable process file system has this entry.
constexpr std::string_view PROBE_ENTRY = "/self";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/// The process directory listing, when the process file system can be read.
struct ProcDir {
    DIR* dir = nullptr;
    ProcDir() {
        if (!READ_PROC) return;
        const std::string probe = PROC_PATH + std::string(PROBE_ENTRY);
        if (::access(probe.c_str(), R_OK) != 0) return;
        dir = ::opendir(PROC_PATH.c_str());  // O_CLOEXEC: glibc opens directories close-on-exec
    }
    ~ProcDir() {
        if (dir) ::closedir(dir);
    }
    ProcDir(const ProcDir&) = delete;
    ProcDir& operator=(const ProcDir&) = delete;
    int fd() const { return ::dirfd(dir); }

    /// The next entry that is a PID, none at the end.
    std::optional<pid_t> next(const char** name) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            const auto pid = detail::parse_integer(e->d_name, 1, detail::PID_MAX);
            if (!pid) continue;
            *name = e->d_name;
            return static_cast<pid_t>(*pid);
        }
        return std::nullopt;
    }
};

/// "PID/file" in buf, for openat relative to the process directory's parent.
const char* entry_path(char* buf, std::size_t size, const char* pid, const char* file) {
    std::snprintf(buf, size, "%s/%s", pid, file);
    return buf;
}

std::optional<std::uint64_t> number_field(const std::vector<std::string_view>& f, std::size_t pos) {
    if (pos >= f.size()) return std::nullopt;
    const auto v = detail::parse_integer(f[pos], 0, std::numeric_limits<std::int64_t>::max());
    if (!v) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
}

/// The command line with its NUL separators as spaces and trailing white
/// space removed.
void clean_cmdline(std::string& cmd) {
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    while (!cmd.empty() && is_space(cmd.back())) cmd.pop_back();
}

/// The text of a name argument for the exe rule: only a single plain name.
const std::string* plain_name(const NameArg& name) { return std::get_if<std::string>(&name); }

/// Words of a command line split at runs of white space or NUL bytes, each
/// reduced to its program base name; a leading separator gives an empty
/// first word, trailing ones give none.
void split_words(std::string_view cmd, std::vector<std::string>& out) {
    out.clear();
    auto sep = [](char c) { return c == '\0' || is_space(c); };
    std::size_t i = 0;
    while (i <= cmd.size()) {
        std::size_t j = i;
        while (j < cmd.size() && !sep(cmd[j])) ++j;
        out.push_back(Proc::Basename::getbasename(cmd.substr(i, j - i)));
        while (j < cmd.size() && sep(cmd[j])) ++j;
        if (j >= cmd.size()) break;
        i = j;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
}

struct OwnerFilter {
    bool restricted = false;
    std::set<uid_t> uids;
    bool allows(uid_t uid) const { return !restricted || uids.count(uid) > 0; }
};

OwnerFilter owner_filter(const Owners& owners) {
    OwnerFilter f;
    if (::geteuid() != 0) {
        // An unprivileged caller only ever finds its own processes.
        f.restricted = true;
        f.uids.insert(::geteuid());
        return f;
    }
    if (!owners) return f;
    f.restricted = true;
    for (const auto& o : *owners) {
        if (detail::is_decimal_digits(o)) {
            if (const auto uid = detail::parse_integer(o, 0, std::numeric_limits<uid_t>::max() - 1))
                f.uids.insert(static_cast<uid_t>(*uid));
        } else if (const auto uid = _lazy_getpwnam(o)) {
            f.uids.insert(*uid);
        }
        // An unknown account name matches no process owner.
    }
    return f;
}

std::string name_pattern_text(const NameArg& name) {
    std::string text = "^(?:";
    if (const auto* one = std::get_if<std::string>(&name)) {
        text += quotemeta(*one);
    } else {
        text += detail::join_mapped(std::get<std::vector<std::string>>(name), "|", quotemeta);
    }
    text += ")$";
    return text;
}

bool name_is_empty(const NameArg& name) {
    if (const auto* one = std::get_if<std::string>(&name)) return one->empty();
    if (const auto* list = std::get_if<std::vector<std::string>>(&name)) return list->empty();
    return false;
}

const Regex& interpreter_pattern() {
    static const Regex re("^" + get_known_interpreters_regex().pattern() + "[0-9.]*$");
    return re;
}

std::string exe_file_name(std::string_view target) {
    return detail::split_path(target).name;
}

}  // namespace

std::optional<Table> parse_ps(const ParseOptions& options) { return Fallback::parse_ps(options); }

std::optional<Table> fast_parse_ps(const ParseOptions& o) {
    ErrnoGuard keep;
    ProcDir proc;
    if (!proc.dir) return parse_ps(o);
    if (o.skip_stat) {
        if (o.exclude_kernel) throw PlainError("The option “skip_stat” cannot be combined with “exclude_kernel”.");
        if (o.cpu_stats) throw PlainError("The option “skip_stat” cannot be combined with “cpu_stats”.");
        if (o.elapsed_stats) throw PlainError("The option “skip_stat” cannot be combined with “elapsed_stats”.");
        if (!o.skip_cmdline) throw PlainError("The option “skip_stat” requires “skip_cmdline”.");
    }
    std::unique_ptr<SysInfo> stats;
    if (o.memory_stats || o.cpu_stats || o.elapsed_stats) stats = std::make_unique<SysInfo>();
    std::map<uid_t, std::optional<std::string>> names;  // account names, looked up once per read

    const pid_t self = ::getpid();
    Table table;
    std::string cmd, stat, statm;
    std::vector<std::string_view> f;
    char path[64];
    const char* name = nullptr;
    while (const auto pid = proc.next(&name)) {
        if (o.exclude_self && *pid == self) continue;
        if (o.want_pid && *pid != *o.want_pid) continue;
        if (o.exclude_kernel && *pid < RESERVED_PIDS) continue;
        struct stat st;
        if (::fstatat(proc.fd(), name, &st, 0) != 0) continue;  // gone
        const auto uid = Proc::Stat::owner_uid(proc.fd(), name, st.st_uid, o.owner_rule);
        if (!uid) continue;
        if (o.want_uid && *uid != *o.want_uid) continue;

        ProcRecord rec;
        rec.pid = name;
        rec.uid = *uid;
        if (*uid == 0) {
            rec.user = std::string(SUPERUSER);
        } else if (o.resolve_uids) {
            auto it = names.find(*uid);
            if (it == names.end()) it = names.emplace(*uid, PwCache::getpwuid_noshadow_name(*uid)).first;
            rec.user = it->second;
        } else {
            rec.user = std::to_string(*uid);
        }

        cmd.clear();
        if (!o.skip_cmdline && Proc::Stat::read_at(proc.fd(), entry_path(path, sizeof path, name, "cmdline"), cmd))
            clean_cmdline(cmd);
        else
            cmd.clear();

        std::string short_name;
        if (!o.skip_stat) {
            if (!Proc::Stat::read_at(proc.fd(), entry_path(path, sizeof path, name, "stat"), stat)) stat.clear();
            const auto parts = Proc::Stat::split(stat);
            if (!parts) continue;
            Proc::Stat::fields(parts->rest, f);
            if (cmd.empty()) {
                std::string_view head = parts->head;
                std::size_t i = 0;
                while (i < head.size() && head[i] >= '0' && head[i] <= '9') ++i;
                if (i > 0) {
                    std::size_t j = i;
                    while (j < head.size() && is_space(head[j])) ++j;
                    if (j > i) {
                        if (j < head.size() && head[j] == '(') ++j;
                        head.remove_prefix(j);
                    }
                }
                short_name = std::string(KTHREAD_OPEN) + std::string(head) + std::string(KTHREAD_CLOSE);
            }
            if (o.exclude_kernel && PROC_STAT_PGRP < f.size() && f[PROC_STAT_PGRP] == "0") continue;
            if (PROC_STAT_NICE < f.size())
                if (const auto n = detail::parse_integer(f[PROC_STAT_NICE], -100, 100)) rec.nice = *n;
            if (PROC_STAT_STATE < f.size()) rec.state = std::string(f[PROC_STAT_STATE]);
            if (PROC_STAT_PPID < f.size())
                if (const auto p = detail::parse_integer(f[PROC_STAT_PPID], 0, detail::PID_MAX))
                    rec.ppid = static_cast<pid_t>(*p);
        }
        if (!cmd.empty())
            rec.command = cmd;
        else if (!o.skip_stat)
            rec.command = short_name;

        if (o.memory_stats &&
            Proc::Stat::read_at(proc.fd(), entry_path(path, sizeof path, name, "statm"), statm)) {
            std::vector<std::string_view> m;
            Proc::Stat::fields(statm, m);
            if (const auto rss = number_field(m, 1)) rec.mem = stats->calculate_percent_memory_from_rsspages(*rss);
        }
        if (o.cpu_stats) {
            const auto start = number_field(f, PROC_STAT_STARTTIME);
            const auto ut = number_field(f, PROC_STAT_UTIME);
            const auto stt = number_field(f, PROC_STAT_STIME);
            if (start && ut && stt) rec.cpu = stats->calculate_percent_cpu_from_ticks(*start, *ut + *stt);
        }
        if (o.elapsed_stats)
            if (const auto start = number_field(f, PROC_STAT_STARTTIME))
                rec.elapsed = stats->calculate_elapsed_from_ticks(*start);
        table.push_back(std::move(rec));
    }
    return table;
}

std::optional<ProcRecord> get_pid_info(pid_t pid) {
    if (pid < 1) return std::nullopt;
    auto table = fast_parse_ps({.resolve_uids = true,
                                .memory_stats = true,
                                .cpu_stats = true,
                                .elapsed_stats = true,
                                .want_pid = pid});
    if (!table || table->empty()) return std::nullopt;
    return std::move(table->front());
}

std::vector<pid_t> _get_child_pids(pid_t pid, const Table& table) {
    // A process's direct children in table order, then each child's own
    // descendants in turn.  Each PID once: a snapshot taken while PIDs are
    // reused can hold a parent cycle, which must not make this loop.  The
    // walk keeps its own stack, so a long chain of processes cannot
    // overflow the call stack.
    std::unordered_set<pid_t> seen{pid};
    auto children_of = [&](pid_t parent) {
        std::vector<pid_t> kids;
        for (const auto& rec : table) {
            if (!rec.ppid || *rec.ppid != parent) continue;
            const auto child = detail::parse_integer(rec.pid, 1, detail::PID_MAX);
            if (child && seen.insert(static_cast<pid_t>(*child)).second) kids.push_back(static_cast<pid_t>(*child));
        }
        return kids;
    };
    std::vector<pid_t> out;
    struct Frame {
        std::vector<pid_t> kids;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({children_of(pid)});
    out.insert(out.end(), stack.back().kids.begin(), stack.back().kids.end());
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.kids.size()) {
            stack.pop_back();
            continue;
        }
        const pid_t child = top.kids[top.next++];
        Frame deeper{children_of(child)};
        out.insert(out.end(), deeper.kids.begin(), deeper.kids.end());
        stack.push_back(std::move(deeper));
    }
    return out;
}

std::vector<pid_t> get_child_pids(const std::vector<pid_t>& pids) {
    const auto table = fast_parse_ps({.skip_cmdline = true});
    std::vector<pid_t> out;
    if (!table) return out;
    std::unordered_set<pid_t> seen;
    for (const pid_t pid : pids) {
        for (const pid_t child : _get_child_pids(pid, *table))
            if (seen.insert(child).second) out.push_back(child);
    }
    return out;
}

const Regex& get_known_interpreters_regex() {
    static const Regex re = [] {
        return Regex("(?:" + detail::join_mapped(KNOWN_INTERPRETERS, "|", quotemeta) + ")");
    }();
    return re;
}

std::optional<uid_t> _lazy_getpwnam(std::string_view name) { return PwCache::getpwnam_uid(name); }

bool _proc_matches_regex(const Regex& pattern, std::string first, std::vector<std::string> others,
                         const NameArg& name, std::string_view exe_name) {
    if (first.find_first_of("-:") != std::string::npos) {
        if (!first.empty() && first.front() == '-') first.erase(0, 1);
        if (!first.empty() && first.back() == ':') first.pop_back();
    }
    bool interpreted = false;
    if (interpreter_pattern().matches(first)) {
        interpreted = true;
        auto it = std::find_if(others.begin(), others.end(), [](const std::string& w) { return w.empty() || w[0] != '-'; });
        others.erase(others.begin(), it);
    }
    if (const auto* plain = plain_name(name); plain && !exe_name.empty() && exe_name == *plain) return true;
    if (pattern.matches(first)) return true;
    if (interpreted && !others.empty() && pattern.matches(others.front())) return true;
    return false;
}

namespace {

/// The name argument made into a pattern, and the owners allowed; none
/// when nothing can match (no name, a catch-all pattern).
struct NameSearch {
    OwnerFilter allowed;
    std::optional<Regex> own;     // built from a name or a list of names
    const Regex* given = nullptr;  // the caller's compiled pattern
    Proc::Stat::OwnerRule rule = Proc::Stat::OwnerRule::Effective;
    const Regex& pattern() const { return own ? *own : *given; }
};

std::optional<NameSearch> name_search(const NameArg& name, const Owners& owners, Proc::Stat::OwnerRule rule) {
    if (name_is_empty(name)) return std::nullopt;
    NameSearch s;
    s.allowed = owner_filter(owners);
    s.rule = rule;
    if (const auto* re = std::get_if<std::reference_wrapper<const Regex>>(&name)) {
        s.given = &re->get();
    } else {
        s.own.emplace(name_pattern_text(name));
    }
    if (s.pattern().matches(PROBE_TEXT)) return std::nullopt;
    return s;
}

/// Whether the process of the directory entry runs the program, read from
/// the process file system now.
bool entry_matches(const NameSearch& s, const NameArg& name, int dirfd, const char* entry, std::string& cmd,
                   std::vector<std::string>& words) {
    char path[64];
    char target[4096];
    // The owner first: it is the cheapest test, and its answer is the same
    // whichever comes first.
    if (s.allowed.restricted) {
        struct stat st;
        if (::fstatat(dirfd, entry, &st, 0) != 0) return false;
        const auto uid = Proc::Stat::owner_uid(dirfd, entry, st.st_uid, s.rule);
        if (!uid || !s.allowed.allows(*uid)) return false;
    }
    const ssize_t n = ::readlinkat(dirfd, entry_path(path, sizeof path, entry, "exe"), target, sizeof target);
    if (n <= 0) return false;  // kernel thread, or gone
    if (!Proc::Stat::read_at(dirfd, entry_path(path, sizeof path, entry, "cmdline"), cmd)) cmd.clear();
    split_words(cmd, words);
    if (words.empty() || words.front().empty()) return false;
    std::string first = std::move(words.front());
    words.erase(words.begin());
    const std::string exe = exe_file_name(std::string_view(target, static_cast<std::size_t>(n)));
    return _proc_matches_regex(s.pattern(), std::move(first), words, name, exe);
}

/// The scan of the whole table for the processes that run the program.
std::vector<pid_t> scan_by_name(const NameSearch& s, const NameArg& name, ProcDir& proc) {
    std::vector<pid_t> found;
    std::vector<std::string> words;
    if (proc.dir) {
        std::string cmd;
        const char* entry = nullptr;
        while (const auto pid = proc.next(&entry)) {
            if (*pid < RESERVED_PIDS) continue;
            if (entry_matches(s, name, proc.fd(), entry, cmd, words)) found.push_back(*pid);
        }
        return found;
    }

    const auto table = fast_parse_ps({.exclude_kernel = true, .owner_rule = s.rule});
    if (!table) return found;
    for (const auto& rec : *table) {
        if (!s.allowed.allows(rec.uid) || !rec.command) continue;
        const auto pid = detail::parse_integer(rec.pid, 1, detail::PID_MAX);
        if (!pid) continue;
        split_words(*rec.command, words);
        const std::string exe = exe_file_name(Proc::Bin::getbin(rec.pid));
        if (words.empty() || words.front().empty()) continue;
        std::string first = std::move(words.front());
        words.erase(words.begin());
        if (_proc_matches_regex(s.pattern(), std::move(first), words, name, exe))
            found.push_back(static_cast<pid_t>(*pid));
    }
    return found;
}

}  // namespace

std::vector<pid_t> get_pids_by_name(const NameArg& name, const Owners& owners, Proc::Stat::OwnerRule rule) {
    ErrnoGuard keep;
    const auto search = name_search(name, owners, rule);
    if (!search) return {};
    ProcDir proc;
    return scan_by_name(*search, name, proc);
}

std::vector<Proc::Pin> get_pinned_by_name(const NameArg& name, const Owners& owners) {
    ErrnoGuard keep;
    std::vector<Proc::Pin> pinned;
    const auto search = name_search(name, owners, Proc::Stat::OwnerRule::Effective);
    if (!search) return pinned;
    ProcDir proc;
    const auto found = scan_by_name(*search, name, proc);
    if (_after_scan) _after_scan();
    std::string cmd;
    std::vector<std::string> words;
    for (const pid_t pid : found) {
        Proc::Pin pin(pid, PROC_PATH);
        if (pin.gone()) continue;
        // Read again after the pin: what matched may have ended and left
        // its PID to another process meanwhile.  Without the process file
        // system there is nothing to read again.
        if (proc.dir) {
            const std::string entry = std::to_string(pid);
            if (!entry_matches(*search, name, proc.fd(), entry.c_str(), cmd, words)) continue;
        }
        if (pin.alive()) pinned.push_back(std::move(pin));
    }
    return pinned;
}

}  // namespace Velmor::PsParser
