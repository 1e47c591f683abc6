// The Debian tools against this machine's real dpkg, dpkg-query and
// apt-cache, and recorded outputs (through fake tools) for what the real
// database cannot show here.
#include "Velmor/Binaries/Debian.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "Velmor/Local.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/ToolScript.hpp"

namespace {

using Velmor::Binaries::Debian;
using Velmor::test::ScratchDir;
using Velmor::test::tool_script;

TEST(DebianDpkg, OwnersFromTheRealDatabase) {
    // With no options this runs the machine's own dpkg, so the test needs a Debian system with
    // coreutils, postgresql-common and libpq-dev installed; without them it fails, it does not
    // skip.
    Debian::Dpkg dpkg;
    EXPECT_EQ(dpkg.what_owns("/bin/ls"), "coreutils");
    // Merged /usr: the database knows the old place.
    EXPECT_EQ(dpkg.what_owns("/usr/bin/ls"), "coreutils");
    // A diverted file shared by two packages: the diversion lines name
    // nobody, and both owners are named.
    EXPECT_EQ(dpkg.what_owns("/usr/bin/pg_config"), "postgresql-common");
    // The list keeps the order of dpkg's answer and is not sorted: "postgresql-common" stands
    // before "libpq-dev". what_owns gives its first entry, and whatprovides joins the same entries
    // with ", ".
    EXPECT_EQ(dpkg.what_owns_all("/usr/bin/pg_config"), (std::vector<std::string>{"postgresql-common", "libpq-dev"}));
    EXPECT_EQ(dpkg.whatprovides("/usr/bin/pg_config"), "postgresql-common, libpq-dev");
    // A pattern character is no pattern: "/bin/l?" is not /bin/ls.
    EXPECT_EQ(dpkg.what_owns("/bin/l?"), std::nullopt);
    // dpkg -S takes shell patterns, so passed on as it stands this would match /bin/ls and give an
    // owner for a path that was never asked about.
    EXPECT_EQ(dpkg.what_owns("/bin/l*"), std::nullopt);
    ScratchDir dir("dpkg_owner");
    EXPECT_EQ(dpkg.what_owns(dir.file("unowned file", "x")), std::nullopt);

    // Unlike what_owns_all, this answer is sorted and holds each name once. Of the five paths, ls
    // and cat both give coreutils, pg_config gives two names, and the unowned and the relative
    // path add nothing without spoiling the rest: three names in all.
    const auto owners = dpkg.what_owns_files_no_errors(
        {"/usr/bin/pg_config", "/bin/ls", "/usr/bin/cat", dir / "unowned file", "relative/path"});
    ASSERT_TRUE(owners);
    EXPECT_EQ(*owners, (std::vector<std::string>{"coreutils", "libpq-dev", "postgresql-common"}));
    // When none of the paths has an owner the answer is nullopt, not an empty list, so callers
    // must test it before they read it.
    EXPECT_EQ(dpkg.what_owns_files_no_errors({dir / "unowned file"}), std::nullopt);
}

// A local diversion, made on a copy of the package database: the lines
// about it name no package, and the file is still found in its old place.
TEST(DebianDpkg, LocalDiversionsNameNobody) {
    ScratchDir dir("dpkg_divert");
    const std::string admin = dir / "admin";
    // dpkg-divert --add writes to the admin directory it is given. Working on a copy keeps the
    // machine's own package database as it was, and --no-rename leaves the real /usr/bin/ls where
    // it is.
    std::filesystem::copy("/var/lib/dpkg", admin, std::filesystem::copy_options::recursive);
    Velmor::test::must_run("/usr/bin/dpkg-divert", {"--admindir", admin, "--local", "--no-rename", "--divert",
                                                    "/usr/bin/ls.rkdivert", "--add", "/usr/bin/ls"});
    // The wrapper puts --admindir in front of the arguments it passes on, so each query of this
    // test reads the copy with the diversion in it.
    Velmor::Local bin(Debian::Dpkg::BIN,
                      tool_script(dir, "dpkg", "exec /usr/bin/dpkg --admindir='" + admin + "' \"$@\"\n"));
    Debian::Dpkg dpkg;
    EXPECT_EQ(dpkg.what_owns("/usr/bin/ls"), "coreutils");
    // The new name occurs only in the diversion lines, never in a package's file list, so it has
    // no owner.
    EXPECT_EQ(dpkg.what_owns("/usr/bin/ls.rkdivert"), std::nullopt);
    EXPECT_EQ(dpkg.what_owns_files_no_errors({"/usr/bin/ls", "/usr/bin/ls.rkdivert"}),
              (std::vector<std::string>{"coreutils"}));
    EXPECT_EQ(dpkg.whatprovides("/usr/bin/ls.rkdivert"), std::nullopt);
}

TEST(DebianDpkg, NoRunForPathsThatCannotBeAsked) {
    ScratchDir dir("dpkg_norun");
    const std::string log = dir / "calls";
    // The fake logs each call and would name "pkg" as the owner of anything. A run that should not
    // happen therefore shows twice: in the answer and in the log.
    Debian::Dpkg dpkg({.bin = tool_script(dir, "dpkg", "echo \"$*\" >> '" + log + "'\necho 'pkg: /x'\n")});
    // An empty path, a relative one, and one with a line break. Echoed in dpkg's output, the last
    // would put "evil: /x" on a line of its own, which has the shape of an owner line.
    for (const char* path : {"", "bin/ls", "/tmp/a\nevil: /x"}) EXPECT_EQ(dpkg.what_owns(path), std::nullopt) << path;
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(DebianDpkg, ProductTreeIsNeverAskedTwice) {
    ScratchDir dir("dpkg_retry");
    const std::string log = dir / "calls";
    // The fake finds nothing, so a path that has a second form is asked again and the log shows
    // both questions.
    Debian::Dpkg dpkg({.bin = tool_script(dir, "dpkg", "echo \"$*\" >> '" + log + "'\nexit 1\n")});
    EXPECT_EQ(dpkg.what_owns("/usr/local/velmor/bin/x"), std::nullopt);
    EXPECT_EQ(dpkg.what_owns("/usr/sbin/x"), std::nullopt);
    // Two lookups, three runs: /usr/sbin/x is asked again without its /usr, while the path under
    // /usr/local/velmor gets no second run as /local/velmor/bin/x.
    EXPECT_EQ(ScratchDir::slurp(log), "-S -- /usr/local/velmor/bin/x\n-S -- /usr/sbin/x\n-S -- /sbin/x\n");
}

TEST(DebianDpkg, OwnerLinesOfARecordedAnswer) {
    ScratchDir dir("dpkg_lines");
    Debian::Dpkg dpkg({.bin = tool_script(dir, "dpkg", R"(cat <<'OUT'
diversion by foo from: /usr/bin/a
diversion by foo to: /usr/bin/a.real
libc6:amd64, libc6:i386: /usr/bin/a
OUT
)")});
    // The architecture after the colon is cut off, so libc6:amd64 and libc6:i386 both become
    // "libc6". This list keeps the repeat; the one for several files, below, drops it.
    EXPECT_EQ(dpkg.what_owns_all("/usr/bin/a"), (std::vector<std::string>{"libc6", "libc6"}));
    EXPECT_EQ(dpkg.what_owns_files_no_errors({"/usr/bin/a"}), (std::vector<std::string>{"libc6"}));
}

TEST(DebianDpkg, LockForEveryChangingForm) {
    const Debian::Dpkg dpkg;
    // The first argument alone does not decide. The action may follow other options, as --remove
    // does after --ignore-depends, or share a cluster of short letters, as the i in -iG does; what
    // comes after "--" is an operand.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"--install", "--", "a.deb"}, true},
        {{"--ignore-depends=a,b", "--remove", "--", "a", "b"}, true},
        {{"--force-all", "--purge", "a"}, true},
        {{"-iG", "a.deb"}, true},
        {{"--configure", "-a"}, true},
        {{"-S", "--", "/bin/ls"}, false},
        {{"-L", "--", "--remove"}, false},  // an operand, not an action
        {{"-l", "--no-pager"}, false},
    };
    for (const auto& [args, locked] : cases) EXPECT_EQ(dpkg.needs_lock(args), locked) << args.front();
    EXPECT_FALSE(Debian::DpkgQuery().needs_lock({"-W"}));
    EXPECT_TRUE(Debian::AptCache().needs_lock({"gencaches"}));
    // Here "gencaches" is the name of a package to show, since it follows "--"; as the command
    // itself, one line up, it takes the lock.
    EXPECT_FALSE(Debian::AptCache().needs_lock({"show", "--", "gencaches"}));
}

TEST(DebianDpkg, ListingBelowTheColumnRule) {
    Debian::Dpkg real;
    const auto all = real.installed_packages();
    ASSERT_TRUE(all.contains("coreutils"));
    EXPECT_EQ(all.at("coreutils").desired, "i");
    EXPECT_EQ(all.at("coreutils").state, "i");
    // dpkg leaves the third flag column blank when nothing is wrong, and the parser turns that
    // blank into the word "none".
    EXPECT_EQ(all.at("coreutils").error, "none");
    EXPECT_FALSE(all.at("coreutils").description.empty());

    ScratchDir dir("dpkg_list");
    // Rows count only once the line starting with "+++-" has gone by. The flags, name, version and
    // architecture end at blanks; the rest of the row is the description, whose inner runs of
    // blanks must survive.
    Debian::Dpkg recorded({.bin = tool_script(dir, "dpkg", R"(cat <<'OUT'
Desired=Unknown/Install/Remove/Purge/Hold
||/ Name    Version   Architecture Description
ii  above   1.0       all          a line above the rule is no package
+++-=======-=========-============-=====================
ii  tool    2.1-3     amd64        a tool with  inner   blanks
rc  gone    0.9       all          removed, configuration kept
iHR broken  1.1       all          half installed
OUT
)")});
    const auto listed = recorded.installed_packages();
    EXPECT_FALSE(listed.contains("above"));
    // The rc row counts too: despite the method's name, the map holds packages that were removed
    // but kept their configuration. Callers who want only installed ones must look at the state.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.at("tool").version_release, "2.1-3");
    EXPECT_EQ(listed.at("tool").architecture, "amd64");
    EXPECT_EQ(listed.at("tool").description, "a tool with  inner   blanks");
    EXPECT_EQ(listed.at("gone").desired, "r");
    EXPECT_EQ(listed.at("gone").state, "c");
    // The flags are read by position: in "iHR" the i is the wish, the H the state and the R the
    // error.
    EXPECT_EQ(listed.at("broken").error, "R");

    // The script kills its own shell, so there is no exit status to report. An empty map would
    // read as "nothing installed", hence the throw, with the signal named in its message.
    Debian::Dpkg failing({.bin = tool_script(dir, "dpkg_fail", "kill -9 $$\n")});
    try {
        (void)failing.installed_packages();
        FAIL() << "no throw";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("signal"), std::string::npos) << e.what();
    }
    // Flags with no package name after them are an error, not an entry with an empty name.
    EXPECT_THROW(Debian::Dpkg::_parse_attributes("ii"), std::exception);
}

TEST(DebianDpkgQuery, QueryOfInstalledAndUnknown) {
    Debian::DpkgQuery q;
    const auto m = q.query({"coreutils", "no-such-package-velmor"});
    ASSERT_EQ(m.size(), 1u);
    // The version is the one in this machine's database, so an upgrade of coreutils changes the
    // expected value here and in the suffix check below, which also needs an amd64 machine.
    EXPECT_EQ(m.at("coreutils"), "9.1-1");
    Debian::DpkgQuery arch({.with_arch_suffix = true});
    EXPECT_EQ(arch.query({"coreutils"}).at("coreutils"), "9.1-1.amd64");

    ScratchDir dir("dpkgq");
    // Only rows flagged ii count: rc and iU fall out, and so does the message line between them.
    // Exit status 1 does not discard the good row, because dpkg-query also fails when just one of
    // several names is unknown.
    Debian::DpkgQuery recorded({.bin = tool_script(dir, "dpkg-query", R"(cat <<'OUT'
one 1.0 ii 
two 2.0 rc 
dpkg-query: no packages found matching three
four 4.0 iU 
OUT
exit 1
)")});
    EXPECT_EQ(recorded.query({"x"}), (std::map<std::string, std::string>{{"one", "1.0"}}));
}

TEST(DebianTools, EnvironmentOfTheTool) {
    ScratchDir dir("deb_env");
    // The fake prints the environment it was started with, so the output shows what a real tool
    // would see.
    Debian::DpkgQuery q({.bin = tool_script(dir, "dpkg-query", "env\n")});
    const std::string env = q.cmd({}).output;
    for (const char* want : {"DEBIAN_FRONTEND=noninteractive", "DEBIAN_PRIORITY=critical", "LC_ALL=C.UTF-8",
                             "LANG=C.UTF-8", "PYTHONIOENCODING=utf-8"})
        EXPECT_NE(env.find(want), std::string::npos) << want;
}

TEST(DebianAptCache, RecordsWithContinuationLines) {
    Debian::AptCache real;
    const auto rec = real.show("coreutils");
    ASSERT_TRUE(rec);
    // Field names are stored in lower case, whatever their spelling in the record.
    EXPECT_EQ(rec->at("package").as_string(), "coreutils");
    // The tag list goes on over several lines, all in one value.
    EXPECT_NE(rec->at("tag").as_string().find("\n "), std::string::npos);
    EXPECT_EQ(real.show("no-such-package-velmor"), std::nullopt);

    ScratchDir dir("aptcache");
    Debian::AptCache recorded({.bin = tool_script(dir, "apt-cache", R"(cat <<'OUT'
Package: tool
Version: 1.0
Description: first line
 second line
 .
 third line
Conffiles:
 /etc/tool.conf 0123
Multi-Arch: foreign

Package: tool
Version: 0.9
Description-en: old

N: There is 1 additional record.
OUT
)")});
    const auto all = recorded.show_all_versions({"tool"});
    // The blank line ends a record. The closing "N:" line stands alone between blank line and end
    // of output and must not become a third record.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].at("description").as_string(), "first line\n second line\n .\n third line");
    // The value starts with the line break because nothing follows "Conffiles:" on its own line;
    // continuation lines keep their leading blank as well.
    EXPECT_EQ(all[0].at("conffiles").as_string(), "\n /etc/tool.conf 0123");
    EXPECT_EQ(all[0].at("multi-arch").as_string(), "foreign");
    EXPECT_FALSE(all[0].contains("Description"));
    EXPECT_EQ(all[1].at("description-en").as_string(), "old");
}

TEST(DebianAptCache, ANameIsNoPattern) {
    Debian::AptCache real;
    // "?" and "." are pattern characters to the tool: "bas?" and "ba.h"
    // would answer with bash's record.
    for (const char* name : {"bas?", "ba.h", "bash*", "^bash$", "Bash", "-a"}) {
        EXPECT_EQ(real.show(name), std::nullopt) << name;
        EXPECT_TRUE(real.show_all_versions({name}).empty()) << name;
    }
    // A name that is refused is dropped from the list, and the good one beside it is still
    // answered.
    const auto all = real.show_all_versions({"bash", "ba.h"});
    ASSERT_FALSE(all.empty());
    for (const auto& rec : all) EXPECT_EQ(rec.at("package").as_string(), "bash");
    // A name may carry one architecture after a colon, but not an empty one or one with a slash. A
    // single letter is too short, and a leading dot is refused.
    for (const auto& [name, ok] : std::vector<std::pair<const char*, bool>>{
             {"bash", true}, {"libstdc++6:amd64", true}, {"g++-12", true}, {"x", false}, {"bash:", false},
             {"ba?h", false}, {"bash:amd64/x", false}, {".bash", false}})
        EXPECT_EQ(Debian::is_package_name(name), ok) << name;
}

TEST(DebianAptCache, OnlyTheToolsOwnNoticeLinesAreNotices) {
    ScratchDir dir("aptcache_notice");
    Debian::AptCache recorded({.bin = tool_script(dir, "apt-cache", R"(cat <<'OUT'
Package: tool
Version: 1.0
Description: reads the N: lines of a log
 and prints N: counts

N: There is 1 additional record. Please use the '-a' switch to see it
OUT
)")});
    const auto rec = recorded.show("tool");
    ASSERT_TRUE(rec);
    // Both "N:" texts stay, as neither stands at the start of a line: one is inside the field, the
    // other follows the blank of a continuation line.
    EXPECT_EQ(rec->at("description").as_string(), "reads the N: lines of a log\n and prints N: counts");
    // This output ends right after the field, with no blank line and no notice, so the end of
    // output has to close the record.
    Debian::AptCache last({.bin = tool_script(dir, "apt-cache2", "printf 'Package: tool\\nDescription: see N: x\\n'\n")});
    ASSERT_TRUE(last.show("tool"));
    EXPECT_EQ(last.show("tool")->at("description").as_string(), "see N: x");
}

}  // namespace
