// The package facade and its back-ends: dpkg/APT against this machine's
// real package tools and archives built here, RPM/YUM through recorded
// outputs of a fake rpm (the real rpm has its own tests).
#include "Velmor/Pkgr.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "Velmor/Binaries/Gpg.hpp"
#include "Velmor/Binaries/Rpm.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Pkgr/Apt.hpp"
#include "Velmor/Pkgr/Yum.hpp"
#include "tests/unit/support/FilesFixture.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/ToolScript.hpp"

namespace {

using Velmor::Local;
using Velmor::Binaries::Debian;
using Velmor::Pkgr::Apt;
using Velmor::Pkgr::VersionMap;
using Velmor::Pkgr::Yum;
using Velmor::test::must_run;
using Velmor::test::ScratchDir;
using Velmor::test::tool_script;

TEST(PkgrFacade, OneBackendForTheProcess) {
    // Drops any back-end an earlier test installed, so that the next call chooses one for this
    // machine.
    Velmor::Pkgr::_set_instance_for_tests(nullptr);
    Velmor::Pkgr::Base& first = Velmor::Pkgr::instance();
    EXPECT_EQ(&first, &Velmor::Pkgr::instance());
    EXPECT_EQ(Velmor::Pkgr::name(), "apt");
    EXPECT_EQ(Velmor::Pkgr::get_package_version("coreutils"), "9.1-1");
    EXPECT_EQ(Velmor::Pkgr::get_package_version("no-such-package-velmor"), std::nullopt);
    EXPECT_THROW(Velmor::Pkgr::what_owns({}), std::exception);
    // The forgiving variant tolerates files without an owner, but not an empty list.
    EXPECT_THROW(Velmor::Pkgr::what_owns_no_errors({}), std::exception);
    ScratchDir dir("pkgr_unowned");
    EXPECT_THROW(Velmor::Pkgr::what_package_owns_this_file(dir.file("mine", "")), std::exception);
    // The APT back-end has no answer to this question; the YUM one is tested at the end.
    EXPECT_THROW(Velmor::Pkgr::installed_velmor_obsoletes(), std::exception);
}

// Runs against the installed packages, so versions, architecture and owners are those of the
// machine the test is meant for.
TEST(PkgrApt, VersionsAndOwnersFromTheRealDatabase) {
    Apt apt;
    EXPECT_EQ(apt.is_installed("coreutils"), 1);
    EXPECT_EQ(apt.is_installed("no-such-package-velmor"), 0);
    // dpkg-query takes "?" as a wildcard, which would match coreutils if the name reached it
    // unchecked.
    EXPECT_EQ(apt.is_installed("coreutil?"), 0) << "a name is no pattern";
    // A package that is not installed is left out of the result and causes no exception.
    EXPECT_EQ(apt.get_version_for_packages({"coreutils", "no-such-package-velmor"}), (VersionMap{{"coreutils", "9.1-1"}}));
    // Must be taken as a name, not as an option of the tool.
    EXPECT_EQ(apt.get_version_for_packages({"-a"}), VersionMap{});
    EXPECT_EQ(apt.get_version_with_arch_suffix({"coreutils"}), (VersionMap{{"coreutils", "9.1-1.amd64"}}));
    EXPECT_EQ(apt.get_version_for_packages({"coreutils"}), (VersionMap{{"coreutils", "9.1-1"}})) << "the suffix was scoped";

    // The diverted, shared file belongs to both packages; never to the
    // diversion's text.
    const VersionMap owners = apt.what_owns({"/usr/bin/pg_config", "/bin/ls"});
    // Two files but three owners, since pg_config counts for both of its packages.
    EXPECT_EQ(owners.size(), 3u);
    EXPECT_TRUE(owners.contains("postgresql-common") && owners.contains("libpq-dev") && owners.contains("coreutils"));
    // The question for a single owner picks libpq-dev, while what_provides below picks
    // postgresql-common for the same path.
    EXPECT_EQ(apt.what_package_owns_this_file("/usr/bin/pg_config"), "libpq-dev");
    ScratchDir dir("apt_owners");
    const std::string mine = dir.file("with blank", "");
    // One file without an owner fails the whole request, although /bin/ls has one; the variant
    // below leaves it out and keeps the rest.
    EXPECT_THROW(apt.what_owns({"/bin/ls", mine}), std::exception);
    EXPECT_EQ(apt.what_owns_no_errors({"/bin/ls", mine}), (VersionMap{{"coreutils", "9.1-1"}}));
    EXPECT_EQ(apt.what_provides("/usr/bin/pg_config"), "postgresql-common");
    const auto details = apt.what_provides_with_details("/usr/bin/pg_config");
    // One entry per owner. The assertion guards the two index accesses.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].at("package").as_string(), "postgresql-common");
    EXPECT_EQ(details[1].at("package").as_string(), "libpq-dev");
    EXPECT_EQ(apt.list_files_from_installed_package("coreutils").empty(), false);
    EXPECT_EQ(apt.list_files_from_installed_package("no-such-package-velmor"), std::vector<std::string>{});
}

TEST(PkgrApt, VerifyMeansNotClean) {
    Apt apt;
    // The result answers "is something wrong": 0 for an unchanged package, 1 for anything else, an
    // unknown package included.
    EXPECT_EQ(apt.verify_package("coreutils"), 0);       // clean: no output, status 0
    EXPECT_EQ(apt.verify_package("openssh-client"), 1);  // changed here: lines, status 0
    EXPECT_EQ(apt.verify_package("no-such-package-velmor"), 1);
    ScratchDir dir("apt_verify");
    // One tool fails with a status, the other dies of a signal, and neither prints anything.
    // Judged by output alone both would look like an unchanged package.
    for (const char* body : {"exit 2\n", "kill -9 $$\n"}) {
        Local bin(Debian::Dpkg::BIN, tool_script(dir, "dpkg", body));
        EXPECT_EQ(Apt().verify_package("coreutils"), 1) << "a failed check is never clean: " << body;
    }
}

TEST(PkgrApt, RequiresAndDependencies) {
    Apt apt;
    const auto requires_ = apt.get_package_requires("dash");
    ASSERT_TRUE(requires_);
    // A package is not listed among its own requirements.
    EXPECT_FALSE(requires_->contains("dash"));
    EXPECT_EQ(apt.get_package_requires("no-such-package-velmor"), std::nullopt);
    EXPECT_EQ(apt.get_package_requires("das?"), std::nullopt) << "a name is no pattern";
    EXPECT_EQ(apt.get_package_requires("da.h"), std::nullopt) << "a name is no pattern";

    ScratchDir dir("apt_requires");
    // The recorded answer covers the special entries: the package itself and the name in angle
    // brackets are dropped, perl:any keeps its qualifier, and an entry without a version gets an
    // empty rule.
    Local cache(Debian::AptCache::BIN, tool_script(dir, "apt-cache", R"(cat <<'OUT'
Package: tool
Depends: tool, libc6 (>= 2.34), <virtual>, perl:any, debconf (>= 0.5) | debconf-2.0, zlib1g
Description: x
OUT
)"));
    EXPECT_EQ(Apt().get_package_requires("tool"),
              (Velmor::Pkgr::RuleMap{{"libc6", ">= 2.34"}, {"perl:any", std::nullopt}, {"debconf", ">= 0.5) | debconf-2.0"},
                                     {"zlib1g", std::nullopt}}));
    // Blanks before or after a comma do not become part of a name: "zlib1g ,perl" gives zlib1g and
    // perl.
    Local query(Debian::DpkgQuery::BIN,
                tool_script(dir, "dpkg-query", "printf 'libc6 (>= 2.34), zlib1g ,perl\\n'\n"));
    EXPECT_EQ(Apt().get_packages_dependencies({"tool"}),
              (Velmor::Pkgr::RuleMap{{"libc6", ">= 2.34"}, {"zlib1g", std::nullopt}, {"perl", std::nullopt}}));
}

TEST(PkgrApt, ListingOfABuiltArchive) {
    ScratchDir dir("apt_deb");
    const std::string root = dir / "pkg";
    dir.file("pkg/DEBIAN/control", "Package: pkgtests13-tiny\nVersion: 1.0\nArchitecture: all\n"
                                   "Maintainer: Nobody <nobody@example.invalid>\nDescription: tiny\n");
    dir.file("pkg/usr/bin/tool", "#!/bin/sh\n");
    dir.file("pkg/usr/share/pkgtests13 tiny/a file with blanks", "x");
    // An empty directory and a link, to show what is listed: directories are left out, and a link
    // appears under its own path without its target.
    std::filesystem::create_directories(root + "/usr/share/empty-dir");
    std::filesystem::create_symlink("tool", root + "/usr/bin/tool-link");
    const std::string deb = dir / "tiny.deb";
    // The real tool builds the archive; --root-owner-group records root as the owner, so the test
    // need not run as root.
    must_run("/usr/bin/dpkg-deb", {"--root-owner-group", "--build", root, deb});
    auto files = Apt().list_files_from_package_path(deb);
    // Sorted, so that the comparison does not depend on the order within the archive.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"/usr/bin/tool", "/usr/bin/tool-link",
                                               "/usr/share/pkgtests13 tiny/a file with blanks"}));
    // A file that is no archive gives an empty list, not an exception.
    EXPECT_EQ(Apt().list_files_from_package_path(dir.file("not.deb", "not an archive")), std::vector<std::string>{});
    // Not a .deb name: no tool runs at all.
    Local gpg(Velmor::Binaries::Gpg::BIN, dir / "no-gpg");
    EXPECT_FALSE(Apt().package_file_is_signed_by_velmor(dir.file("tiny.txt", "")));
    EXPECT_FALSE(Apt().package_file_is_signed_by_velmor(dir / "missing.deb"));
}

TEST(PkgrApt, ProvidesTableBuiltOnce) {
    ScratchDir dir("apt_provides");
    const std::string log = dir / "calls";
    // The wrapper adds one "x" to the log per run and then becomes the real tool, so the log's
    // length is the number of runs.
    Local query(Debian::DpkgQuery::BIN,
                tool_script(dir, "dpkg-query", "printf x >> '" + log + "'\nexec /usr/bin/dpkg-query \"$@\"\n"));
    Apt apt;
    // awk is no package here but a name that mawk provides, so the query by package name fails and
    // the table is needed.
    EXPECT_EQ(apt.what_provides("awk"), "mawk");
    EXPECT_EQ(ScratchDir::slurp(log), "xx");  // the installed-state query, then the table
    EXPECT_EQ(apt.what_provides("no-such-capability-velmor"), std::nullopt);
    EXPECT_EQ(ScratchDir::slurp(log), "xxx") << "only the installed-state query ran again";
    EXPECT_EQ(apt.is_capability_available(std::nullopt), 0);
    // An installed package counts as providing its own name.
    EXPECT_EQ(apt.is_capability_available("coreutils"), 1);

    // A removed package whose configuration stayed provides nothing.
    Local recorded(Debian::DpkgQuery::BIN, tool_script(dir, "dpkg-query2", R"(case "$*" in
*Provides*) cat <<'OUT'
Package: gone
Status: config-files
Provides: mail-transport-agent
Package: here
Status: installed
Provides: httpd (= 2.4), httpd-cgi
OUT
;;
*) exit 1 ;;
esac
)"));
    // A new object, because the table is kept in the one that built it and apt still holds the
    // real one.
    Apt table;
    // The recorded tool fails the installed-state query, so the answer comes from the table, where
    // "(= 2.4)" is not part of the name.
    EXPECT_EQ(table.what_provides("httpd"), "here");
    EXPECT_EQ(table.what_provides("httpd-cgi"), "here");
    EXPECT_EQ(table.what_provides("mail-transport-agent"), std::nullopt);
}

TEST(PkgrApt, ScriptsOfTheInfoDirectory) {
    const auto scripts = Apt().get_package_scripts({"dash"});
    ASSERT_TRUE(scripts.contains("dash"));
    EXPECT_NE(scripts.at("dash").find("postinst"), std::string::npos);
    ScratchDir dir("apt_info");
    // The file name carries the architecture, yet the package is asked for, and reported, as plain
    // libfoo.
    dir.file("info/libfoo:amd64.postinst", "#!/bin/sh\necho configured\n");
    // Lies beside the scripts but is none, so it must not show up; the prerm with nothing but
    // blanks is left out as well.
    dir.file("info/libfoo:amd64.list", "/usr/lib/libfoo\n");
    dir.file("info/libfoo:amd64.prerm", "  \n");
    Local info(Apt::INFO_DIR, dir / "info");
    // Each script is preceded by a line with its kind.
    EXPECT_EQ(Apt().get_package_scripts({"libfoo"}),
              (std::map<std::string, std::string>{{"libfoo", "# postinst\n#!/bin/sh\necho configured\n"}}));
}

TEST(PkgrApt, ChangingRunsTakeTheLock) {
    ScratchDir dir("apt_lock");
    ::chmod(dir.path().c_str(), 0700);
    Local lockdir(Velmor::Binaries::Cmd::_DIR_PATH, dir / "locks");
    // With no lock files of the package system to look at, whatever else runs on this machine
    // cannot disturb the test.
    Local foreign(Debian::LOCK_FILES, std::vector<std::string>{});
    const std::string log = dir / "calls";
    Local bin(Debian::Dpkg::BIN, tool_script(dir, "dpkg", "echo \"$*\" >> '" + log + "'\n"));
    Apt apt;
    // The lock lasts as long as this value, so it must stay in scope until the attempt below has
    // failed.
    const auto held = apt.lock_for_external_install(nullptr);
    ASSERT_TRUE(held);
    // A second object with a limit of one second: it waits for the lock that long and then throws.
    Debian::Dpkg other({.lock_timeout = 1});
    EXPECT_THROW(other.cmd({"--ignore-depends=a", "--remove", "--", "a"}), std::exception);
    EXPECT_EQ(apt.remove_packages_nodeps({}), "No package to remove.");
    // The fake tool logs each run, so a missing log shows that neither call started it.
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(PkgrYum, InstallCheckBranches) {
    ScratchDir dir("yum_check");
    ::chmod(dir.path().c_str(), 0700);
    Local lockdir(Velmor::Binaries::Cmd::_DIR_PATH, dir / "locks");
    Local foreign(Velmor::Binaries::Rpm::LOCK_FILES, std::vector<std::string>{});
    // Neither this file nor the marker exists yet; the test creates them one by one to walk
    // through the branches.
    Local local_package(Yum::LOCAL_PACKAGE, dir / "release.rpm");
    Local marker(Yum::REPO_MARKER, dir / "velmor.repo");
    const std::string log = dir / "calls";
    // The log line is written before the given body runs, so a run that ends by a signal is
    // counted too.
    const auto fake = [&](const std::string& body) {
        return std::vector<std::string>{tool_script(dir, "rpm", "echo \"$*\" >> '" + log + "'\n" + body)};
    };
    ::unsetenv("VELMOR_BASE_INSTALL");
    {
        Local bins(Velmor::Binaries::Rpm::BINS, fake("kill -9 $$\n"));
        Yum yum;
        const auto [ok, message] = yum.verify_package_manager_can_install_packages(nullptr);
        EXPECT_EQ(ok, 0);
        EXPECT_NE(message.find("signal"), std::string::npos) << message;
    }
    {
        Local bins(Velmor::Binaries::Rpm::BINS, fake("exit 0\n"));
        // Without the local package the marker is not asked for. Once the package is there the
        // missing marker makes the check fail, and adding the marker makes it pass.
        EXPECT_EQ(Yum().verify_package_manager_can_install_packages(nullptr).first, 1) << "no local package";
        dir.file("release.rpm", "x");
        EXPECT_EQ(Yum().verify_package_manager_can_install_packages(nullptr).first, 0) << "no repository marker";
        dir.file("velmor.repo", "x");
        EXPECT_EQ(Yum().verify_package_manager_can_install_packages(nullptr).first, 1);
        // Forgets the earlier runs, so that the log shows just the one made during an
        // installation.
        std::filesystem::remove(log);
        ::setenv("VELMOR_BASE_INSTALL", "1", 1);
        EXPECT_EQ(Yum().verify_package_manager_can_install_packages(nullptr).first, 1);
        ::unsetenv("VELMOR_BASE_INSTALL");
        EXPECT_EQ(ScratchDir::slurp(log), "-q --nodigest --nosignature rpm\n") << "one run during an installation";
    }
    {
        // A hanging package manager: the facade's time limit ends it.
        Local bins(Velmor::Binaries::Rpm::BINS, fake("exec sleep 30\n"));
        // One second against a sleep of 30. The script uses exec, so the sleep takes the shell's
        // place and ending that process leaves nothing behind.
        Local limit(Velmor::Pkgr::TIMEOUT, 1.0);
        // The facade asks the back-end of the whole process, so a Yum is installed for this block
        // and removed at its end.
        Velmor::Pkgr::_set_instance_for_tests(std::make_unique<Yum>());
        const auto [ok, message] = Velmor::Pkgr::verify_package_manager_can_install_packages();
        EXPECT_EQ(ok, 0);
        EXPECT_NE(message.find("time limit"), std::string::npos) << message;
        Velmor::Pkgr::_set_instance_for_tests(nullptr);
    }
}

// The limit has to cover the wait for a lock as well as the run of the tool, since the fake rpm
// itself returns at once.
TEST(PkgrYum, TheInstallChecksLimitCoversItsWaitsForLocks) {
    ScratchDir dir("yum_check_lock");
    ::chmod(dir.path().c_str(), 0700);
    Local lockdir(Velmor::Binaries::Cmd::_DIR_PATH, dir / "locks");
    Local local_package(Yum::LOCAL_PACKAGE, dir / "release.rpm");
    dir.file("release.rpm", "x");
    Local bins(Velmor::Binaries::Rpm::BINS, std::vector<std::string>{tool_script(dir, "rpm", "exit 0\n")});
    Local limit(Velmor::Pkgr::TIMEOUT, 1.0);
    ::unsetenv("VELMOR_BASE_INSTALL");
    const std::string foreign = dir.file("rpm.foreign.lock", "");
    // The tool's own lock held by another process, then a lock file of the
    // package system held open: either way the check ends with its limit.
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own lock" : "foreign lock");
        // Just one obstacle per round: without lock files when the tool's own lock is held, with
        // the foreign file otherwise.
        Local files(Velmor::Binaries::Rpm::LOCK_FILES, own ? std::vector<std::string>{} : std::vector<std::string>{foreign});
        Velmor::Binaries::Rpm holder;
        // Takes the lock as an upgrade would. In the other round this is an empty descriptor and
        // the open file below is the obstacle.
        const auto held = own ? holder.hold_lock(nullptr, {"-U"}) : Velmor::detail::UniqueFd{};
        const Velmor::detail::UniqueFd open_file(own ? -1 : ::open(foreign.c_str(), O_RDONLY | O_CLOEXEC));
        Velmor::Pkgr::_set_instance_for_tests(std::make_unique<Yum>());
        // The check runs in a child because this process is the holder: the locks have to belong
        // to another process than the one that waits. The alarm then ends just the child, which
        // fails the comparison with 0.
        EXPECT_EQ(Velmor::test::run_in_child([] {
                      ::alarm(30);  // the wait it had before: 5400 s
                      const auto [ok, message] = Velmor::Pkgr::verify_package_manager_can_install_packages();
                      return ok == 0 && message.find("time limit") != std::string::npos ? 0 : 1;
                  }),
                  0);
        Velmor::Pkgr::_set_instance_for_tests(nullptr);
    }
}

TEST(PkgrYum, AdapterAndObsoleteFilter) {
    ScratchDir dir("yum_adapter");
    const std::string log = dir / "calls";
    // The fake picks its answer by the arguments, and the first match wins: names of obsolete
    // packages, versions with architecture, full names, then plain versions. The log's path is
    // spliced in between two raw strings.
    Local bins(Velmor::Binaries::Rpm::BINS, std::vector<std::string>{tool_script(dir, "rpm", R"(echo "$*" >> ')" + log + R"('
case "$*" in
*--obsoletes*) printf 'velmor-a\nexim-b\nfoo-c\nvelmor-d\n' ;;
*ARCH*) echo 'tool 1.0-1.x86_64' ;;
*"-q -- "*) printf 'velmor-a-1.0-1.vl11.noarch\nexim-b-4.9-2.el9.x86_64\nfoo-c-1-1.vl11.noarch\nvelmor-d-2-1.el9\n' ;;
*) printf 'tool 1.0-1\npackage none is not installed\n' ;;
esac
)")});
    Yum yum;
    // The line saying that a package is not installed is skipped, not read as a name and a
    // version.
    EXPECT_EQ(yum.get_version_for_packages({"tool", "none"}), (VersionMap{{"tool", "1.0-1"}}));
    EXPECT_EQ(yum.get_version_with_arch_suffix({"tool"}), (VersionMap{{"tool", "1.0-1.x86_64"}}));
    // The suffix was switched on for that one query; the shared rpm object must be back to plain
    // versions.
    EXPECT_FALSE(yum.binary_rpm().with_arch_suffix());
    EXPECT_EQ(yum.get_package_version("none"), std::nullopt);
    // Clears the log, so that a file found afterwards could come only from the call below.
    std::filesystem::remove(log);
    EXPECT_EQ(yum.is_capability_available(std::nullopt), 0);
    EXPECT_FALSE(std::filesystem::exists(log)) << "no run for no capability";
    Velmor::Pkgr::_set_instance_for_tests(std::make_unique<Yum>());
    // Of the four names one passes: it needs both the velmor- prefix and a vl release. foo-c has
    // just the release, velmor-d just the prefix, and exim-b neither.
    EXPECT_EQ(Velmor::Pkgr::installed_velmor_obsoletes(), (std::vector<std::string>{"velmor-a-1.0-1.vl11.noarch"}));
    Velmor::Pkgr::_set_instance_for_tests(nullptr);
}

}  // namespace
