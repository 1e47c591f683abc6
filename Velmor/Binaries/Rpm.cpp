/*
 * Drives the rpm and repository query command lines and turns what they print into maps, lists,
 * records or plain yes/no answers. A method typically builds an argument vector, hands it to the
 * inherited cmd(), run() or one of their variants, and then reads the captured text line by line
 * or split at separators it put into the query format itself. Package names and file paths from
 * callers are placed after "--". needs_lock() sorts an argument vector into reading or changing by
 * its first element, so the action has to stay in front. Methods that call strict() first refuse
 * to run on a derived class with another class_name().
 */
#include "Velmor/Binaries/Rpm.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Velmor/Binaries.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::Binaries {

namespace {

// A text of blanks only comes back empty: the first erase removes everything, and in the second
// npos + 1 wraps to 0, which is a valid position in an empty string.
std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

// A query-format field: "%{NAME}".
std::string query_tag(const std::string& tag) { return "%{" + tag + "}"; }

// The "--" ends the option list, so an operand such as "-e" is taken as a name. {"-e", "--nodeps"}
// with {"foo"} becomes -e --nodeps -- foo. The "--" is added even when there are no operands.
std::vector<std::string> with_operands(std::vector<std::string> args, const std::vector<std::string>& operands) {
    args.emplace_back("--");
    args.insert(args.end(), operands.begin(), operands.end());
    return args;
}

// Drops the blanks and keeps the last 16 characters, so a 40-digit fingerprint gives its 16-digit
// long key ID; a shorter text is returned whole. The signature check cuts 8 characters off the
// front of the result, so the fingerprint needs at least 8 characters that are not blank.
std::string key_id(std::string_view fingerprint) {
    std::string f;
    for (const char c : fingerprint)
        if (!std::isspace(static_cast<unsigned char>(c))) f += c;
    return f.size() > 16 ? f.substr(f.size() - 16) : f;
}

// Compares byte by byte without regard to case. The casts matter because std::tolower is undefined
// for negative char values. An empty needle is found in any text that is not itself empty.
bool icontains(std::string_view hay, std::string_view needle) {
    const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != hay.end();
}

constexpr std::string_view NOT_OWNED = " is not owned by any package";

}  // namespace

// The order of BINS is the order of preference: the first path this process may execute wins. The
// search is repeated on each call, so a tool installed later is found without a restart.
std::string Rpm::bin_path() const {
    for (const auto& b : BINS)
        if (::access(b.c_str(), X_OK) == 0) return b;
    throw PlainError("The RPM tool is not installed.");
}

// Leans towards locking: no arguments, or an action that is not recognised as reading, count as a
// change. Only the first argument is taken as the action, so {"--nodigest", "-q"} would take the
// lock although it is a query.
bool Rpm::needs_lock(const std::vector<std::string>& args) const {
    if (args.empty()) return true;
    const std::string& action = args.front();
    // A query reads only ("-q", "-qa", "-ql" ... "--query"); inside a query
    // the letters of the cluster are query options ("-qi" is information).
    if (action == "--query" || (action.size() >= 2 && action[0] == '-' && action[1] == 'q')) return false;
    // A verification or signature check reads only, unless some other
    // argument changes packages.
    static const std::set<std::string_view> changing = {
        "-i", "--install", "-U", "--upgrade", "-e", "--erase", "-F", "--freshen", "--import", "--rebuilddb",
        "--initdb", "--setperms", "--setugids", "--setcaps", "--restore", "--addsign", "--resign", "--delsign"};
    // The second letter decides for short clusters, so "-Va" and "-Kv" read just as "-V" and "-K"
    // do.
    const bool reading = action == "--verify" || action == "--checksig" ||
                         (action.size() >= 2 && action[0] == '-' && (action[1] == 'V' || action[1] == 'K'));
    if (!reading) return true;
    for (const auto& a : args) {
        // What follows "--" is an operand, so {"-V", "--", "-e"} verifies a package called "-e"
        // and needs no lock.
        if (a == "--") break;
        if (changing.contains(a)) return true;
    }
    return false;
}

// The test goes through class_name(), so a derived class that reports its own name gets the
// exception. The text here has to stay equal to the name this class reports.
void Rpm::strict(std::string_view method) const {
    if (class_name() != "Velmor::Binaries::Rpm")
        throw PlainError(std::string(method) + " is only for the RPM tool itself.");
}

// The doubled backslash passes the two characters \n to the tool, which prints a line end for each
// package. The single blank after the name is what the parsers split on, giving lines such as
// "bash 5.2-1.x86_64" with the suffix and "bash 5.2-1" without.
std::string Rpm::_get_format_string() const {
    return with_arch_suffix() ? "%{NAME} %{VERSION}-%{RELEASE}.%{ARCH}\\n" : "%{NAME} %{VERSION}-%{RELEASE}\\n";
}

// Keeps the first two words of each line as name and version; a line with fewer is dropped. When a
// package is installed in several versions, the last line printed wins.
std::map<std::string, std::string> Rpm::_format_query_response(const ToolResult& r) {
    std::map<std::string, std::string> out;
    for (const auto& line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        // Without this skip, "package foo is not installed" would be stored as a package named
        // "package" with version "foo".
        if (icontains(line, "not installed")) continue;
        std::istringstream in(line);
        std::string a, b;
        if (in >> a >> b) out[a] = b;
    }
    return out;
}

// The exit status is not consulted, so when some names are not installed the rows of the others
// are still returned. installed_packages() is stricter.
std::map<std::string, std::string> Rpm::query(const std::vector<std::string>& filter) {
    strict("query");
    return _format_query_response(cmd(with_operands({"-q", "--nodigest", "--nosignature", "--queryformat", _get_format_string()}, filter)));
}

// An empty filter asks for every package through "-a". A non-zero exit gives an empty map, so one
// name that is not installed empties the answer for the whole filter.
std::map<std::string, std::string> Rpm::installed_packages(const std::vector<std::string>& filter) {
    strict("installed_packages");
    std::vector<std::string> args{"-q", "--nodigest", "--nosignature", "--queryformat", _get_format_string()};
    if (filter.empty()) args.emplace_back("-a");
    const ToolResult r = cmd(filter.empty() ? args : with_operands(args, filter));
    if (r.status != 0) return {};
    return _format_query_response(r);
}

int Rpm::has_rpm(std::string_view package) {
    strict("has_rpm");
    if (package.empty()) throw PlainError("has_rpm needs a package name.");
    const auto m = installed_packages({std::string(package)});
    // The rows are keyed by the bare package name. Asking for "bash-5.2" may make the tool print a
    // row, but it is stored under "bash", so the answer is 0.
    const auto it = m.find(std::string(package));
    return it != m.end() && !it->second.empty() && it->second != "0" ? 1 : 0;
}

// Packages that are not installed are absent from the map. A null value means something else: a
// line that had no blank to split at.
std::map<std::string, std::optional<std::string>> Rpm::get_version(const std::vector<std::string>& packages) {
    strict("get_version");
    if (packages.empty()) throw PlainError("get_version needs at least one package name.");
    const ToolResult r =
        cmd(with_operands({"-q", "--nodigest", "--nosignature", "--queryformat", _get_format_string()}, packages));
    static const Regex& missing = Regex::cached(R"(^package (.+?) is not installed$)");
    static const Regex& pair = Regex::cached(R"(^(\S+?)\s+(.+?)$)");
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        // This has to come before the pair pattern, which would also match the line and store it
        // under the key "package".
        if (missing.matches(line)) continue;
        if (const auto m = pair.match(line))
            out[m->str(1)] = m->str(2);
        else if (!line.empty())
            out[line] = std::nullopt;
    }
    return out;
}

// The result maps owning package to version and does not tell which file belongs to which package.
// With raise set, one failing path makes the whole call throw, even if the other files have
// owners; without it such paths are left out.
std::map<std::string, std::string> Rpm::_what_owns(bool raise, const std::vector<std::string>& paths) {
    strict("what_owns");
    if (paths.empty()) throw PlainError("The owner query needs at least one file.");
    const ToolResult r =
        cmd(with_operands({"-q", "--nodigest", "--nosignature", "--queryformat", _get_format_string(), "-f"}, paths));
    std::vector<std::string> lines = detail::split_lines(r.output, detail::TrailingEmptyLines::Keep);
    if (raise && r.status != 0) {
        // Files the tool reports as unowned are named one by one. If it failed for another reason,
        // such as a path that does not exist, no line matches and the message names all the
        // requested paths.
        std::vector<std::string> unowned;
        static const Regex& re = Regex::cached(R"(^file (.+?) is not owned by any package$)");
        for (const auto& l : lines)
            if (const auto m = re.match(l)) unowned.push_back(m->str(1));
        if (!unowned.empty()) throw PlainError(fmt::format("No package owns {}.", fmt::join(unowned, ", ")));
        throw PlainError(fmt::format("The owners of {} could not be found.", fmt::join(paths, ", ")));
    }
    std::map<std::string, std::string> out;
    static const Regex& pair = Regex::cached(R"(^(\S+)\s+(.+?)$)");
    for (const auto& l : lines) {
        // These messages would fit the pair pattern too: "file /tmp/x is not owned by any package"
        // would become an entry named "file".
        if (l.find(NOT_OWNED) != std::string::npos || l.find("No such file or directory") != std::string::npos) continue;
        if (const auto m = pair.match(l)) out[m->str(1)] = m->str(2);
    }
    return out;
}

std::map<std::string, std::string> Rpm::what_owns(const std::vector<std::string>& paths) { return _what_owns(true, paths); }
std::map<std::string, std::string> Rpm::what_owns_no_errors(const std::vector<std::string>& paths) {
    return _what_owns(false, paths);
}

// Maps each required capability to its version condition: "bash >= 4.0" gives "bash" with ">=
// 4.0", and a line without a blank, such as "/bin/sh", gives a null value. The requirements of
// several packages are merged, and for a repeated capability the last line wins.
std::map<std::string, std::optional<std::string>> Rpm::qR(const std::vector<std::string>& packages) {
    strict("qR");
    if (packages.empty()) throw PlainError("qR needs at least one package name.");
    const ToolResult r = cmd(with_operands({"-q", "--nodigest", "--nosignature", "-R"}, packages));
    if (r.status != 0) {
        // A failure that printed nothing is answered with an empty map; only a failure with some
        // text throws.
        if (r.output.empty()) return {};
        std::vector<std::string> missing;
        static const Regex& re = Regex::cached(R"(^package (.+?) is not installed$)");
        for (const auto& l : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep))
            if (const auto m = re.match(l)) missing.push_back(m->str(1));
        if (!missing.empty())
            throw PlainError(fmt::format("The requirements of {} could not be read: not installed.", fmt::join(missing, ", ")));
        throw PlainError(fmt::format("The requirements of {} could not be read.", fmt::join(packages, ", ")));
    }
    std::map<std::string, std::optional<std::string>> out;
    static const Regex& pair = Regex::cached(R"(^(\S+?)\s+(.+?)$)");
    for (const auto& l : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        if (const auto m = pair.match(l))
            out[m->str(1)] = m->str(2);
        else if (!l.empty())
            out[l] = std::nullopt;
    }
    return out;
}

// The first word of a line becomes the key and the rest its value, or "any" when nothing follows.
// The tool also exits non-zero when nothing requires the package, so null covers that case as well
// as a real failure.
std::optional<std::map<std::string, std::string>> Rpm::what_requires(std::string_view package) {
    const ToolResult r = cmd({"-q", "--whatrequires", "--", std::string(package)});
    if (r.status != 0) return std::nullopt;
    std::map<std::string, std::string> out;
    static const Regex& re = Regex::cached(R"(^(\S+)(?: (.+))?)");
    for (const auto& l : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep))
        if (const auto m = re.match(l)) out[m->str(1)] = m->group(2) ? *m->group(2) : std::string("any");
    return out;
}

// Null stands for "nobody provides it", which is told from other failures by the start of standard
// output; those go to die_if_error(). An absent exit status counts as a failure. Several providers
// stay in one string, separated by line ends.
std::optional<std::string> Rpm::what_provides(std::string_view what) {
    if (what.empty()) return std::nullopt;
    SafeRun::Object r = run({.args = {"-q", "--nodigest", "--nosignature", "--whatprovides", "--", std::string(what)}});
    if (r.CHILD_ERROR().value_or(-1) != 0) {
        if (r.stdout_r().starts_with("no package provides")) return std::nullopt;
        r.die_if_error();
        return std::nullopt;
    }
    std::string out = r.stdout_r();
    if (out.ends_with("\n")) out.pop_back();
    return out;
}

// Asks for seven fields per package, split by the control characters 0x1f between fields and 0x1e
// after each record, so blanks and line ends inside a summary do not break the parsing.
std::vector<Object> Rpm::what_provides_with_details(std::string_view what) {
    static const std::vector<std::string> names = {"name", "version", "release", "arch", "summary", "url", "license"};
    const std::string fsep = "\x1f";
    const std::string rsep = "\x1e";
    // The lambda takes its tag by value: the tool gets upper-case tags while names stays lower
    // case and supplies the keys of the records below.
    const std::string format = detail::join_mapped(names, fsep, [](std::string tag) {
                                   std::transform(tag.begin(), tag.end(), tag.begin(),
                                                  [](unsigned char c) { return std::toupper(c); });
                                   return query_tag(tag);
                               }) +
                               rsep;
    const ToolResult r = cmd({"-q", "--queryformat", format, "--whatprovides", "--", std::string(what)});
    if (r.status != 0) return {};
    std::vector<Object> out;
    for (const auto& piece : detail::split_on(r.output, rsep)) {
        const auto f = detail::split_on(piece, fsep);
        // The text after the last record separator forms a piece of its own without seven fields,
        // and is dropped here.
        if (f.size() != names.size()) continue;
        Object rec;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string v = f[i];
            if (v.ends_with("\n")) v.pop_back();
            rec[names[i]] = Value(v);
        }
        out.push_back(std::move(rec));
    }
    return out;
}

namespace {
// The file lines of a listing; a package without files says so in a line
// that is no path.
std::optional<std::vector<std::string>> listed_files(const ToolResult& r) {
    // Null means the query failed; an empty list means the package exists but has no files.
    // Callers can tell the two apart.
    if (r.status != 0) return std::nullopt;
    std::vector<std::string> out;
    for (auto& l : detail::split_lines(r.output)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && l != "(contains no files)") out.push_back(std::move(l));
    }
    return out;
}
}  // namespace

// The "p" in "-lp" makes the tool read the package file at this path instead of looking up an
// installed package.
std::optional<std::vector<std::string>> Rpm::list_files_from_package_path(std::string_view path) {
    return listed_files(cmd_but_warn_on_fail({"-q", "--nodigest", "--nosignature", "-lp", "--", std::string(path)}));
}

std::optional<std::vector<std::string>> Rpm::list_files_from_installed_package(std::string_view package) {
    return listed_files(cmd_but_warn_on_fail({"-ql", "--", std::string(package)}));
}

// All keys are checked before the tool runs, so one refused key stops the whole batch and nothing
// is imported in part. Returns 1 only when the import exits with 0.
int Rpm::add_repo_keys(const std::vector<std::string>& keys) {
    // A key fetched from an address is trusted by nothing but its address:
    // only key files on this machine are imported.
    for (const auto& k : keys)
        if (k.find("://") != std::string::npos) {
            detail::warn("The key “" + k + "” was not imported: keys are imported from local files only.");
            return 0;
        }
    return cmd_but_warn_on_fail(with_operands({"--import"}, keys)).status == 0 ? 1 : 0;
}

// The options also let the tool reinstall the same version, go back to an older one and overwrite
// files of other packages, so this is not limited to upgrades.
void Rpm::install_or_upgrade_from_file(const std::vector<std::string>& files) {
    (void)run_or_die(with_operands({"-U", "--replacepkgs", "--replacefiles", "--oldpackage"}, files));
}

// Dependencies are not checked, so packages that need the removed ones stay installed. The result
// is the tool's text for a reader and carries no exit status.
std::string Rpm::remove_packages_nodeps(const std::vector<std::string>& packages) {
    if (packages.empty()) return "No package to remove.";
    const ToolResult r = cmd(with_operands({"-e", "--nodeps"}, packages));
    return r.output.empty() ? "(no output)" : r.output;
}

// Returns 1 when no change was found or the package is not installed, and 0 for a change, a failed
// check, an empty name or a given file that does not exist. With a file, only changes to that path
// count.
int Rpm::verify_package(std::string_view package, std::optional<std::string> file) {
    if (package.empty()) return 0;
    struct stat st{};
    if (file && ::stat(file->c_str(), &st) != 0) return 0;
    // A file whose modification time alone differs passes because of --nomtime. The status is
    // tested as a wait status: exit code 1 arrives as 256, whose low seven bits are 0, and goes on
    // to the parsing, while a run killed by signal 9 has 9 in those bits and gives 0.
    const ToolResult r = cmd({"-V", "--nomtime", "--", std::string(package)});
    // A check that was killed, timed out or never started is no pass.
    if (r.status < 0 || (r.status & 0x7f) != 0) return 0;
    // Must come before the test for verification lines: this message is not one, and the tool
    // exits non-zero with it, so the answer would turn into 0.
    if (r.output.find("package " + std::string(package) + " is not installed") != std::string::npos) return 1;
    std::vector<std::string> lines = detail::split_lines(r.output);
    // The tool exits non-zero when it found changes, and prints them; a
    // non-zero exit without any verification line is a failed check.
    static const Regex& verification = Regex::cached(R"(^(?:\S{9}|missing)\s+(?:[a-z]\s+)?/)");
    // A verification line is nine flag characters or "missing", perhaps a letter for the kind of
    // file, then an absolute path, as in "S.5....T.  c /etc/app.conf".
    if (r.status != 0 && std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return verification.matches(l); }))
        return 0;
    if (file) {
        std::vector<std::string> kept;
        // The blank before the path makes the match cover the whole path: looking for /etc/a does
        // not pick up a line for /opt/etc/a.
        for (auto& l : lines)
            if (l.ends_with(" " + *file)) kept.push_back(l);
        lines = kept;
    }
    // Finds a line whose first character after any leading dots is neither a dot nor a blank.
    // "..5......  /etc/a" and "missing  /etc/a" count as changes; ".........  /etc/a" does not.
    // Without a file, other messages the tool printed count as changes too.
    static const Regex& flagged = Regex::cached(R"(^\.*[^. ])");
    for (const auto& l : lines)
        if (flagged.matches(l)) return 0;
    return 1;
}

bool Rpm::package_file_is_signed_by_velmor(std::string_view path) {
    // The tool echoes the file name: a name holding a line end could print
    // check lines of its own.
    if (path.empty() || path.find_first_of("\r\n") != std::string_view::npos) return false;
    // The tool's own check, against a keyring that holds the product's key
    // alone, must pass (a key ID printed in a header proves nothing), and a
    // signature line must name the product's key as verified.
    const ToolResult r = cmd({"-K", "-v", "--define", "_keyring fs", "--define", "_keyringpath " + KEYRING + "/", "--",
                              std::string(path)});
    if (r.status != 0 || r.output.empty()) return false;
    // The tool may print the key ID with 8 or 16 digits, so both forms are prepared. The ": OK"
    // belongs to the searched text, so the key and its verdict must stand together on one line.
    const std::string wanted = "key ID " + key_id(VELMOR_FINGERPRINT).substr(8) + ": OK";
    const std::string wanted_long = "key ID " + key_id(VELMOR_FINGERPRINT) + ": OK";
    // Set by a matching signature line but returned only after the whole block was read, because a
    // later line with a bad verdict must still reject the file. A digest line that says OK does
    // not set it.
    bool good = false;
    const auto lines = detail::split_lines(r.output);
    // The checks are the indented lines under the line that is exactly the
    // file's name and a colon; nothing else the tool printed counts.
    const std::string header = std::string(path) + ":";
    const auto at = std::find(lines.begin(), lines.end(), header);
    if (at == lines.end()) return false;
    for (auto it = std::next(at); it != lines.end(); ++it) {
        const std::string& l = *it;
        if (l.empty() || (l.front() != ' ' && l.front() != '\t')) break;
        for (const std::string_view bad : {": BAD", ": NOKEY", ": NOTTRUSTED", ": NOT OK"})
            if (icontains(l, bad)) return false;
        if (icontains(l, "Signature, ") && (icontains(l, wanted) || icontains(l, wanted_long))) good = true;
    }
    return good;
}

// One run over several packages does not show where one package's scripts end, so the first run
// settles only the case without any scripts and that of a single package.
std::optional<std::map<std::string, std::string>> Rpm::get_rpm_scripts(const std::vector<std::string>& packages) {
    if (packages.empty()) return std::nullopt;
    const std::vector<std::string> words = {"-q", "--nodigest", "--nosignature", "--scripts"};
    const ToolResult all = cmd(with_operands(words, packages));
    if (all.status == 0 && all.output.empty()) return std::nullopt;
    std::map<std::string, std::string> out;
    if (packages.size() == 1) {
        if (all.status != 0) return std::nullopt;
        out[packages.front()] = all.output;
        return out;
    }
    // Asks again for each package. Those that fail or have no scripts are left out, so one missing
    // package does not spoil the rest, and the map can be empty.
    for (const auto& p : packages) {
        const ToolResult one = cmd(with_operands(words, {p}));
        if (one.status != 0 || one.output.empty()) continue;
        out[p] = one.output;
    }
    return out;
}

// Works in two runs: the first collects the names that installed packages declare obsolete, the
// second asks which of those are themselves installed. The result holds sorted lines as the tool
// prints them, such as "foo-1.1-1.x86_64", not bare names.
std::vector<std::string> Rpm::installed_obsoletes() {
    const ToolResult r = cmd({"-q", "-a", "--nodigest", "--nosignature", "--obsoletes"});
    std::set<std::string> names;
    static const Regex& cut = Regex::cached(R"( [>=<].*)");
    for (auto l : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        // Cuts the version condition, so "foo < 1.2" becomes "foo"; the set then merges repeated
        // names. The loop variable is a copy because it is edited here.
        cut.replace_first(l, "");
        if (!l.empty()) names.insert(l);
    }
    if (names.empty()) return {};
    // The status is ignored on purpose of the parsing below: names that are not installed make the
    // tool exit non-zero, and their lines are filtered out instead.
    const ToolResult q = cmd(with_operands({"-q"}, std::vector<std::string>(names.begin(), names.end())));
    std::vector<std::string> out;
    static const Regex& missing = Regex::cached(R"(^package .+ is not installed)");
    for (const auto& l : detail::split_lines(q.output, detail::TrailingEmptyLines::Keep))
        if (!l.empty() && !missing.matches(l)) out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
}

// A tool without a known path becomes an empty string, for which access() fails, so both cases end
// in the same error.
std::string RepoQuery::bin_path() const {
    const std::string p = Binaries::path("repoquery").value_or(std::string());
    if (::access(p.c_str(), X_OK) != 0) throw PlainError("The repository query tool is not installed.");
    return p;
}

// The type keeps the field and record separators different within one process and second. Because
// the clock is part of the text, a separator must be made once per query and the same string used
// for both the format and the split.
std::string RepoQuery::_make_separator(std::string_view type) {
    static const std::string base = "~~VLSEP";
    return fmt::format("{}:{}:{}:{}:{}", base, detail::wall_seconds(), ::getpid(), type, base);
}

// The repository is defined for this one run under the ID velmor-query, and --repoid limits the
// query to it. A failed run gives an empty list, just like a repository without packages.
std::vector<Object> RepoQuery::get_all_packages(std::string_view repo_url, std::vector<std::string> attributes) {
    if (repo_url.empty()) throw PlainError("The repository query needs a repository address.");
    if (attributes.empty()) attributes = {"name", "epoch", "version", "release", "arch", "repoid"};
    const std::string asep = _make_separator("attr");
    const std::string psep = _make_separator("pkg");
    const std::string format = detail::join_mapped(attributes, asep, query_tag);
    std::vector<std::string> args{"--repofrompath=velmor-query," + std::string(repo_url), "--repoid=velmor-query", "-a",
                                  "--queryformat=" + format + psep};
    // Keeps dnf's progress messages from mixing with the records that are split below.
    if (OS::package_manager() == "dnf") args.emplace_back("--quiet");
    const ToolResult r = cmd(args);
    if (r.status != 0) return {};
    std::vector<Object> out;
    for (const auto& pkg : detail::split_on(trim(r.output), psep)) {
        if (trim(pkg).empty()) continue;
        const auto values = detail::split_on(pkg, asep);
        Object rec;
        // Values are matched to attributes by position. A short record simply lacks its last keys,
        // and surplus values are ignored. Trimming also removes a line end printed between
        // records, which would otherwise lead the next record's first value.
        for (std::size_t i = 0; i < attributes.size() && i < values.size(); ++i) rec[attributes[i]] = Value(trim(values[i]));
        out.push_back(std::move(rec));
    }
    return out;
}

// The exit status is not checked: an error text does not split into eight fields and so yields no
// record. Unlike get_all_packages(), a record with a different number of fields is dropped whole.
std::vector<Object> RepoQuery::whatprovides(std::string_view item) {
    if (item.empty()) throw PlainError("The repository query needs something to look for.");
    static const std::vector<std::string> names = {"name", "epoch", "version", "release",
                                                   "arch", "repoid", "summary", "size"};
    const std::string asep = _make_separator("attr");
    const std::string psep = _make_separator("pkg");
    const std::string format = detail::join_mapped(names, asep, query_tag);
    const ToolResult r = cmd({"--queryformat", format + psep, "--whatprovides", "--", std::string(item)});
    std::vector<Object> out;
    for (const auto& piece : detail::split_on(r.output, psep)) {
        const auto values = detail::split_on(piece, asep);
        if (values.size() != names.size()) continue;
        Object rec;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string v = values[i];
            // Removes only line ends, so blanks at the edges of a summary survive. A value made of
            // nothing but line ends becomes empty, since erase() accepts npos as a length.
            v.erase(0, v.find_first_not_of('\n'));
            if (v.ends_with("\n")) v.pop_back();
            rec[names[i]] = Value(v);
        }
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace Velmor::Binaries
