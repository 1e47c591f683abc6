// Velmor::Binaries::Debian: the Debian package tools (dpkg, dpkg-query,
// apt-cache), sharing one lock of their own and waiting for the
// distribution's lock files before any run that changes packages.
//
// Every operand from a caller goes after "--", so no package name or path
// is ever read as an option; paths handed to the owner search have their
// pattern characters escaped, so a path is never read as a pattern.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Binaries/Cmd.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::Binaries {

class Debian : public Cmd {
  public:
    using Cmd::Cmd;
    /// The distribution's lock files (tests point them elsewhere).
    inline static std::vector<std::string> LOCK_FILES = {
        "/var/lib/dpkg/lock", "/var/lib/dpkg/lock-frontend", "/var/lib/apt/lists/lock", "/var/cache/apt/archives/lock",
        "/var/cache/debconf/config.dat"};

    std::optional<std::string> lock_to_hold() const override { return "debian_tools.lock"; }
    std::vector<std::string> locks_to_wait_for() const override { return LOCK_FILES; }
    EnvList _setenv() const override;
    std::string class_name() const override { return "Velmor::Binaries::Debian"; }

    class Dpkg;
    class DpkgQuery;
    class AptCache;

    /// The text with the owner search's pattern characters escaped.
    static std::string escape_pattern(std::string_view path);
    /// True when an operand from a caller may be handed to a tool.
    static bool is_operand(std::string_view text) { return !text.empty() && text.front() != '-'; }
    /// True for a package name, optionally with an architecture ("pkg",
    /// "lib+x.y-1:amd64"): at least two of a-z 0-9 + - . , starting with a
    /// letter or digit.  The tools read other texts as patterns.
    static bool is_package_name(std::string_view text);
};

struct InstalledPackage {
    std::string version_release;
    std::string architecture;
    std::string description;
    std::string desired;
    std::string state;
    std::string error;
};

class Debian::Dpkg final : public Debian {
  public:
    using Debian::Debian;
    inline static std::string BIN = "/usr/bin/dpkg";
    std::string bin_path() const override { return BIN; }
    /// Any argument that installs, removes or purges takes the lock.
    bool needs_lock(const std::vector<std::string>& args) const override;
    std::string class_name() const override { return "Velmor::Binaries::Debian::Dpkg"; }

    /// The package owning the file, or none (a relative path, or one with
    /// a line end: none without a run).  The first of what_owns_all().
    std::optional<std::string> what_owns(std::string_view path);
    /// Every package the search names as owner of the file ("a, b: path"),
    /// without architecture qualifiers; diversion lines name nobody.
    std::vector<std::string> what_owns_all(std::string_view path);
    /// The packages owning the files, once each and sorted; none when none.
    std::optional<std::vector<std::string>> what_owns_files_no_errors(const std::vector<std::string>& paths);
    /// Every package of the listing; PlainError when the tool fails.
    std::map<std::string, InstalledPackage> installed_packages();
    static InstalledPackage _parse_attributes(std::string_view three);
    /// The owners of the file as the search names them, joined by ", "; none.
    std::optional<std::string> whatprovides(std::string_view path);
};

class Debian::DpkgQuery final : public Debian {
  public:
    using Debian::Debian;
    inline static std::string BIN = "/usr/bin/dpkg-query";
    std::string bin_path() const override { return BIN; }
    std::string class_name() const override { return "Velmor::Binaries::Debian::DpkgQuery"; }

    /// Installed package → version.
    std::map<std::string, std::string> query(const std::vector<std::string>& filter);
    std::string _get_format_string() const;
    static std::map<std::string, std::string> _format_query_response(const ToolResult& r);
};

class Debian::AptCache final : public Debian {
  public:
    using Debian::Debian;
    inline static std::string BIN = "/usr/bin/apt-cache";
    std::string bin_path() const override { return BIN; }
    bool needs_lock(const std::vector<std::string>& args) const override;
    std::string class_name() const override { return "Velmor::Binaries::Debian::AptCache"; }

    /// The candidate record of the package (lower-cased field names), or none.
    std::optional<Object> show(std::string_view package);
    std::vector<Object> show_all_versions(const std::vector<std::string>& packages);
    /// The records of the named packages only (the tool also answers for
    /// names its patterns match); texts that are no package names are not
    /// asked.  None when the tool fails or nothing is left to ask.
    std::optional<std::vector<Object>> _show(bool candidate_only, const std::vector<std::string>& packages);
};

}  // namespace Velmor::Binaries
