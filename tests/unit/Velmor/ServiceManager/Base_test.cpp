/*
 * Builds Base objects with different options and checks the run lock, the back-end choice, option
 * parsing, exceptions, status, logging and sanity checks. The fixture gives each test a scratch
 * directory and points the lock prefix into it; other process-wide settings, such as ARGV and the
 * log path, are replaced through Local objects inside the tests. Base::construct runs BUILD, which
 * sets PATH and takes the lock, while a plain Base constructor does neither, so tests choose
 * between them on purpose. Steps that change the process's identity or delete an inherited object
 * run in forked children, which report their result as an exit code.
 */
#include "Velmor/ServiceManager/Base.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "tests/unit/support/Monitored.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "tests/unit/support/LockProbe.hpp"

namespace Velmor::ServiceManager {
namespace {

namespace fs = std::filesystem;

using test::locked_elsewhere;

// The order of the members matters: dir_ reads scratch_, and base_ reads dir_, so each must be
// declared after the one it uses.
class BaseTest : public ::testing::Test {
  protected:
    // Mirrors how the lock path is put together: the prefix in LOCK_BASE, the service, then
    // ".lock". For velmor-test-fork this gives dir_ + "/lock.velmor-test-fork.lock".
    std::string lock_file(const std::string& service) const { return dir_ + "/lock." + service + ".lock"; }

    // Runs `body` in a child process and returns its exit code (the body
    // answers with the code: 0 for success, other values name the failure).
    template <typename F>
    static int in_child(F&& body) {
        // Unwritten stdio data would be copied into the child and could be printed twice, so it is
        // flushed before the fork.
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            // Stays 99 when the body throws a std::exception, so an escaped exception differs from
            // the small codes the bodies return themselves.
            int code = 99;
            try {
                // The body's own locals are destroyed when it returns. The _exit that follows
                // skips the destructors of everything inherited from the parent, so the child does
                // not tear down the fixture.
                code = body();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child: %s\n", e.what());
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code and is reported as 100.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }

    test::ScratchDir scratch_{"base-test"};
    const std::string dir_ = scratch_.path();
    // LOCK_BASE is a path prefix and not a directory, hence the trailing dot.
    Local<std::string> base_{Rekindle::Lock::LOCK_BASE, dir_ + "/lock."};
    test::MonitoredServices monitored_{{"velmor-test-argv", "velmor-test-base", "velmor-test-be", "velmor-test-fork", "velmor-test-log", "velmor-test-nounit", "velmor-test-pid1", "velmor-test-roles", "velmor-test-status", "velmor-test-unit", "velmor-test-user"}};
};

TEST_F(BaseTest, TheLockIsHeldFromBuildToDestructionAndNotBuiltByTheDestructor) {
    // The lock is taken only as root, as a later test shows, so without root the checks here would
    // fail for an unrelated reason.
    ASSERT_EQ(::geteuid(), 0u) << "the unit tests run as root";
    const std::string path = lock_file("velmor-test-base");
    {
        // construct runs BUILD, which fills the lock slot; the plain constructor used further down
        // does not.
        auto obj = Base::construct(Options{{"service", "velmor-test-base"}});
        ASSERT_NE(obj->lock(), nullptr);
        EXPECT_TRUE(locked_elsewhere(path));
    }
    EXPECT_FALSE(locked_elsewhere(path));

    // Without BUILD the lock slot stays empty, and destruction does not
    // build it.
    fs::remove(path);
    { Base unbuilt(Options{{"service", "velmor-test-base"}}); }
    // The old file was removed first, so a file found here could only come from the unbuilt object
    // or its destructor.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(BaseTest, AForkedChildThatDestroysItsCopyReleasesNothing) {
    auto obj = Base::construct(Options{{"service", "velmor-test-fork"}});
    // The child gets the raw pointer because it deletes its own copy of the object. The parent's
    // unique_ptr still owns the parent's copy, and the child's copy of that unique_ptr never runs
    // its destructor, so nothing is deleted twice.
    Base* raw = obj.get();
    EXPECT_EQ(in_child([raw] {
                  delete raw;
                  return 0;
              }),
              0);
    // Checked in the parent after the child has ended: the delete in the child must leave the
    // parent's lock in place.
    EXPECT_TRUE(locked_elsewhere(lock_file("velmor-test-fork")));
}

TEST_F(BaseTest, NoLockWithoutRootOrWhenStartedByPidOne) {
    // Not root: no lock file is touched.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(in_child([this] {
                  // The group goes first, because once the user ID is dropped the process may no
                  // longer change its group. This happens in a child so that the test process
                  // stays root for the tests that follow.
                  if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 2;
                  auto obj = Base::construct(Options{{"service", "velmor-test-user"}});
                  if (obj->lock() != nullptr) return 3;
                  // The search permission given to others above lets this user look inside the
                  // directory. Without it fs::exists would throw on the refused access and the
                  // child would answer 99.
                  return fs::exists(lock_file("velmor-test-user")) ? 4 : 0;
              }),
              0);

    // Parent PID 1 (a child of a PID namespace's init): no lock, and the
    // init-script back-end marked as run by systemd.
    EXPECT_EQ(in_child([this] {
                  // unshare does not move the caller itself: its next child becomes PID 1 of the
                  // new namespace, and that child's child then has 1 as its parent. This is why
                  // in_child is nested three deep. Each level returns the inner code unchanged, so
                  // a 7 from the innermost body reaches the outer check as 7.
                  if (::unshare(CLONE_NEWPID) != 0) return 5;
                  return in_child([this] {
                      return in_child([this] {
                          if (::getppid() != 1) return 6;
                          auto obj = Base::construct(Options{{"service", "velmor-test-pid1"}});
                          if (obj->lock() != nullptr) return 7;
                          if (fs::exists(lock_file("velmor-test-pid1"))) return 8;
                          auto& backend = obj->service_manager();
                          if (backend.class_name() != "Velmor::ServiceManager::Manager::Initd") return 9;
                          return backend.this_process_was_executed_by_systemd() ? 0 : 10;
                      });
                  });
              }),
              0);
}

TEST_F(BaseTest, BackEndChoiceWithoutAUnit) {
    {
        // The forcing word in ARGV selects the init-script back-end and also marks the process as
        // run by systemd; the second half of the test shows that the mark is absent without the
        // word.
        Local argv(Rekindle::ARGV, std::vector<std::string>{"restart", std::string(Base::FORCE_INITD_WORD)});
        Base obj(Options{{"service", "velmor-test-be"}});
        EXPECT_EQ(obj.service_manager().class_name(), "Velmor::ServiceManager::Manager::Initd");
        EXPECT_TRUE(obj.service_manager().this_process_was_executed_by_systemd());
    }
    Local argv(Rekindle::ARGV, std::vector<std::string>{"restart"});
    // service_override decides the name that the back-end works with, so backend.service() is
    // velmor-test-unit and not velmor-test-be.
    Base obj(Options{{"service", "velmor-test-be"}, {"service_override", "velmor-test-unit"}});
    auto& backend = obj.service_manager();
    EXPECT_EQ(backend.class_name(), "Velmor::ServiceManager::Manager::Initd");
    EXPECT_EQ(backend.service(), "velmor-test-unit");
    EXPECT_FALSE(backend.this_process_was_executed_by_systemd());
    EXPECT_FALSE(backend.can("status_helper"));
}

TEST_F(BaseTest, ArgumentsDefaultsAndTheOverride) {
    // Covers the shapes an option can take: a list, a single string for a list attribute, an
    // unknown name, and a name given twice.
    Base obj(Options{{"service", "exim"},
                     {"service_override", "exim4"},
                     {"ports", Value::array({25, 587})},
                     {"service_package", "exim4-daemon"},
                     {"restart_attempts", 3},
                     {"no_such_attribute", "ignored"},
                     {"verbose", 1},
                     {"verbose", 2}});
    EXPECT_EQ(obj.service(), "exim");
    // The override changes service_name() but neither service() nor the service to suspend, and
    // exceptions carry the original name too.
    EXPECT_EQ(obj.service_name(), "exim4");
    EXPECT_EQ(obj.service_to_suspend(), "exim");
    EXPECT_EQ(obj._exception_params(), (Object{{"service", "exim"}}));
    EXPECT_EQ(obj.ports(), (std::vector<int>{25, 587}));
    // A plain string becomes a list of one element.
    EXPECT_EQ(obj.service_package(), (std::vector<std::string>{"exim4-daemon"}));
    EXPECT_EQ(obj.restart_attempts(), 3);
    EXPECT_FALSE(obj.current_restart_attempt().has_value());
    // The last of two equal option names wins: verbose is given as 1 and then 2.
    EXPECT_EQ(obj.verbose(), 2);
    EXPECT_TRUE(obj.is_debug_enabled());
    // None of the values from here on was passed in, so these checks pin the defaults.
    EXPECT_EQ(obj.processowner(), "root");
    EXPECT_EQ(obj.suspend_time(), 600);
    EXPECT_EQ(obj.startup_timeout(), 10);
    EXPECT_TRUE(obj.has_single_pid());
    EXPECT_TRUE(obj.graceful_by_default());
    EXPECT_FALSE(obj.support_reload());
    EXPECT_TRUE(obj.is_enabled());  // the undecided answer counts as enabled
    EXPECT_EQ(obj._pid(), ::getpid());
    EXPECT_FALSE(obj.is_generic_service());
    // No pidfile was given and no status was asked for, so there is no answer yet.
    EXPECT_FALSE(obj.service_status().has_value());
}

TEST_F(BaseTest, ExceptionMethodsThrowTheirTypesWithTheServiceParameter) {
    Base obj(Options{{"service", "exim"}, {"not_configured_reason", "no config"}});
    using Method = void (*)(Base&);
    // The lambdas capture nothing, so they convert to plain function pointers and share one table.
    // The second entry is the last part of the expected class name.
    const std::pair<Method, const char*> cases[] = {
        {[](Base& b) { b._generate_start_exception(b._exception_params()); }, "StartFailed"},
        {[](Base& b) { b._generate_restart_exception(b._exception_params()); }, "RestartFailed"},
        {[](Base& b) { b._generate_reload_exception(b._exception_params()); }, "ReloadFailed"},
        {[](Base& b) { b._generate_is_down_exception(b._exception_params()); }, "ServiceDown"},
        {[](Base& b) { b._generate_disabled_exception(b._exception_params()); }, "Disabled"},
        {[](Base& b) { b._generate_not_configured_exception(b._exception_params()); }, "NotConfigured"},
        {[](Base& b) { b._generate_not_installed_exception(b._exception_params()); }, "NotInstalled"},
        {[](Base& b) { b._generate_binary_not_found_exception(b._exception_params(), "/x", "gone"); },
         "BinaryNotFound"},
    };
    for (const auto& [method, type] : cases) {
        try {
            method(obj);
            // Reached only when the method returns instead of throwing.
            ADD_FAILURE() << type;
        } catch (const Exception& e) {
            EXPECT_EQ(e.class_name(), std::string("Velmor::Exception::Services::") + type);
            EXPECT_EQ(e.get("service").to_string(), "exim") << type;
            // ServiceDown is the one type here that is checked for an empty long message.
            if (std::string(type) == "ServiceDown") {
                EXPECT_EQ(e.longmess(), "");
            }
        }
    }
    // This method returns the exception instead of throwing it, and names its parameter
    // service_name where the others use service.
    Exception refusal = obj._no_roles_exception();
    EXPECT_EQ(refusal.class_name(), "Velmor::Exception::Services::RoleNotAllowed");
    EXPECT_EQ(refusal.get("service_name").to_string(), "exim");
}

// A per-service class: the service from the class name, a hook, a custom
// action, another default.
class Services_VelmorTestSvc final : public Base {
  public:
    explicit Services_VelmorTestSvc(const Options& args) : Base(args) {}
    // With no service option, the service is the last part of this name in lower case:
    // VelmorTestSvc gives "velmortestsvc".
    std::string class_name() const override { return "Velmor::ServiceManager::Services::VelmorTestSvc"; }
    // The hook has to be announced here as well as overridden. Other names go to Base::can, which
    // also answers for the custom actions.
    bool can(std::string_view m) const override { return m == "stop_check" || Base::can(m); }
    std::optional<bool> stop_check() override { return true; }
    int _build_suspend_time() override { return 30; }
    const CustomActionMap& custom_actions() const override {
        // Static, because the method returns a reference that must outlive the call. The key is
        // the bare action name; can() is asked with "custom_" in front of it.
        static const CustomActionMap actions = {{"poke", member(&Services_VelmorTestSvc::custom_poke)}};
        return actions;
    }
    void custom_poke() { ++pokes; }
    int pokes = 0;
};

TEST_F(BaseTest, PerServiceClassesNameTheServiceAndOfferHooksAndActions) {
    Services_VelmorTestSvc obj(Options{});
    EXPECT_EQ(obj.service(), "velmortestsvc");
    EXPECT_EQ(obj.suspend_time(), 30);
    EXPECT_TRUE(obj.can("stop_check"));
    EXPECT_FALSE(obj.can("start_check"));
    EXPECT_TRUE(obj.can("custom_poke"));
    EXPECT_FALSE(obj.can("custom_other"));
    EXPECT_TRUE(obj.can("run_from_argv"));
    obj.call_custom_action("poke");
    EXPECT_EQ(obj.pokes, 1);
    // An action missing from the map throws; it is not silently skipped.
    EXPECT_THROW(obj.call_custom_action("other"), PlainError);

    Base plain(Options{});
    EXPECT_EQ(plain.service(), "");
    EXPECT_FALSE(plain.can("stop_check"));
    // The base version of the hook gives an empty optional, which is distinct from an answer of
    // false.
    EXPECT_FALSE(plain.stop_check().has_value());
}

TEST_F(BaseTest, StatusFollowsThePidFile) {
    const std::string pidfile = dir_ + "/svc.pid";
    Base obj(Options{{"service", "velmor-test-status"}, {"pidfile", pidfile}});
    // Opening with "w" truncates, so each call replaces the whole file, and closing it puts the
    // text on disk before the object looks. A failed ASSERT in here leaves just the lambda and not
    // the test.
    auto write = [&](const std::string& text) {
        FILE* f = std::fopen(pidfile.c_str(), "we");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    // The test's own PID names a process that is certainly alive.
    write(std::to_string(::getpid()) + "\n");
    EXPECT_NE(obj.get_status_string(), "");
    // status() returns the same text that it stores in service_status().
    EXPECT_EQ(obj.status(), *obj.service_status());
    // Only the leading digits of the first line count.
    write(std::to_string(::getpid()) + "abc\n");
    EXPECT_NE(obj.get_status_string(), "");

    // A dead PID (also with letters after it), PID 1, a process group, a PID
    // above the largest one, junk: all down.
    pid_t dead = ::fork();
    // The child ends at once and is reaped by the waitpid below. Without the reaping it would stay
    // a zombie and its PID would still exist.
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // 4194305 is one above the Linux limit of 4194304, and 99999999999 does not fit a 32-bit
    // pid_t. A signal call given -1 would address every process, so a negative number must never
    // pass as a PID.
    for (const std::string& text : std::vector<std::string>{std::to_string(dead), std::to_string(dead) + "abc", "1", "-1", " 0",
                                                           "4194305", "99999999999", "abc12", ""}) {
        write(text + "\n");
        EXPECT_EQ(obj.get_status_string(), "") << text;
        try {
            obj.status();
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.class_name(), "Velmor::Exception::Services::ServiceDown");
        }
    }
    // The PID file now holds just an empty line, so the service would count as down as well. The
    // Disabled type shows that the disabled state is reported first.
    Base disabled(Options{{"service", "velmor-test-status"}, {"pidfile", pidfile}, {"is_enabled", 0}});
    try {
        disabled.status();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.class_name(), "Velmor::Exception::Services::Disabled");
    }
}

TEST_F(BaseTest, RunFromArgvSetsTheSwitchesAndAnswersTheStatus) {
    const std::string pidfile = dir_ + "/svc.pid";
    {
        FILE* f = std::fopen(pidfile.c_str(), "we");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
        std::fclose(f);
    }
    // A marker value: run_from_argv parses the words it is given and must leave ARGV as it was.
    Local argv(Rekindle::ARGV, std::vector<std::string>{"kept"});
    Base obj(Options{{"service", "velmor-test-argv"}, {"pidfile", pidfile}});
    ::testing::internal::CaptureStdout();
    obj.run_from_argv({"--verbose", "--status"});
    std::string printed = ::testing::internal::GetCapturedStdout();
    // The output is exactly the status text, with no newline added.
    EXPECT_EQ(printed, *obj.service_status());
    EXPECT_NE(printed, "");
    EXPECT_EQ(obj.service_argv_action(), "STATUS");
    EXPECT_EQ(obj.verbose(), 1);
    EXPECT_NE(obj.output_obj, nullptr);
    EXPECT_EQ(Rekindle::ARGV, std::vector<std::string>{"kept"});

    ::testing::internal::CaptureStdout();
    // A second run on the same object starts from fresh switches: --verbose is absent this time,
    // so verbose drops from 1 back to 0.
    obj.run_from_argv({"--status", "--force"});
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(obj.call_with_force());
    EXPECT_EQ(obj.verbose(), 0);
    EXPECT_EQ(Rekindle::ARGV, std::vector<std::string>{"kept"});

    // An attempt number beyond an int is an error naming the option, never
    // a silently narrowed number.
    for (const char* big : {"--restart-attempt=3000000000", "--restart-attempt=99999999999999999999"}) {
        try {
            obj.run_from_argv({"--restart", big});
            ADD_FAILURE() << big;
        } catch (const PlainError& e) {
            EXPECT_NE(std::string(e.what()).find("of --restart-attempt is out of range"), std::string::npos) << e.what();
        }
        // The failed parse leaves the attempt unset, with no partial value.
        EXPECT_FALSE(obj.current_restart_attempt().has_value()) << big;
    }
}

TEST_F(BaseTest, DebugLevelTurnsInfoAndWarnIntoTimedDebugLines) {
    const std::string log = dir_ + "/error_log";
    Local file(Logger::STD_LOG_FILE, log);
    Local quiet(Logger::DISABLE_OUTPUT, true);
    Logger::clear_singleton_stash();
    auto read_log = [&] {
        // Reads the whole file on every call, so a later read also contains the earlier lines.
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Base first(Options{{"service", "velmor-test-log"}, {"verbose", 2}});
    Base second(Options{{"service", "velmor-test-log"}, {"verbose", 2}});
    first.debug({"one"});
    // Separates the first line from the next two by about 50 ms, so that their time stamps can
    // show which starting point was used.
    TimeHiRes::sleep(0.05);
    second.info({"two"});
    second.warn({"three"});
    std::string text = read_log();
    Logger::clear_singleton_stash();
    // Matches pieces such as "[+0.051s] two": group 1 is the seconds, group 2 the message.
    const Regex& timed = Regex::cached(R"(\[\+(\d+\.\d{3})s\] (one|two|three))");
    auto lines = timed.match_all(text);
    // An ASSERT, because lines[1] is read next and must exist.
    ASSERT_EQ(lines.size(), 3u) << text;
    // Both objects measure from the first debug line of the process.
    EXPECT_GE(std::stod(lines[1].str(1)), 0.04);
    // At verbose 2 a warning is written as a debug line, so the level name must not appear.
    EXPECT_EQ(text.find("warn"), std::string::npos) << text;

    // At verbose 1 debug lines are dropped and warnings still reach the log.
    Base plain(Options{{"service", "velmor-test-log"}, {"verbose", 1}});
    plain.debug({"hidden"});
    plain.warn({"shown"});
    text = read_log();
    Logger::clear_singleton_stash();
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("shown"), std::string::npos);
}

TEST_F(BaseTest, SanityChecksAskTheRolesOnceAfterTheyAllowed) {
    // Counts how often check_sanity asks about roles and lets the test choose the answer: 0
    // allows, 1 refuses.
    struct Counting final : Base {
        using Base::Base;
        int _service_is_role_aware_and_disabled() override {
            ++asked;
            return refused;
        }
        int asked = 0;
        int refused = 0;
    };
    Counting allowed(Options{{"service", "velmor-test-roles"}});
    EXPECT_EQ(allowed.check_sanity(), 1);
    EXPECT_EQ(allowed.check_sanity(), 1);
    // Two checks but one question: an allowed answer is remembered.
    EXPECT_EQ(allowed.asked, 1);

    // Also not configured, so that two reasons to refuse compete and the exception type shows
    // which is tested first.
    Counting refused(Options{{"service", "velmor-test-roles"}, {"is_configured", 0}});
    refused.refused = 1;
    for (int i = 0; i < 2; ++i) {
        try {
            refused.check_sanity();
            ADD_FAILURE();
        } catch (const Exception& e) {
            // The roles come first, before the configuration.
            EXPECT_EQ(e.class_name(), "Velmor::Exception::Services::RoleNotAllowed");
        }
    }
    // A refusal is not remembered, so each of the two checks asks again.
    EXPECT_EQ(refused.asked, 2);
}

TEST_F(BaseTest, BuildSetsTheSearchPathToTheDirectoriesThatExist) {
    const char* old = std::getenv("PATH");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    fs::create_directory(dir_ + "/b");
    fs::create_directory(dir_ + "/d");
    {
        // Two of the four entries exist. They are listed as d before b to show that the configured
        // order is kept and not sorted.
        Local dirs(Rekindle::SEARCH_PATH_DIRS,
                   std::vector<std::string>{dir_ + "/d", dir_ + "/missing", dir_ + "/b", dir_ + "/lock.none"});
        Local no_lock(Rekindle::Lock::LOCK_BASE, std::string("/nonexistent/"));
        Local argv(Rekindle::ARGV, std::vector<std::string>{});
        // A service name the lock refuses: BUILD sets the path first.
        EXPECT_THROW(Base::construct(Options{{"service", "velmor test"}}), Exception);
        // PATH is already set although construct threw, with the missing entries left out.
        EXPECT_EQ(std::string(std::getenv("PATH")), dir_ + "/d:" + dir_ + "/b");
    }
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(BaseTest, ASystemdHostWithoutTheUnitWarnsUnlessThePanelIsBeingInstalled) {
    // Together with the comm file below, this directory makes the host look like one run by
    // systemd, whatever the test machine really uses.
    fs::create_directory(dir_ + "/systemd");
    Local systemd(OS::SYSTEMD_RUNTIME_DIR, dir_ + "/systemd");
    fs::create_directory(dir_ + "/init");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // is_systemd reads it.
    std::ofstream(dir_ + "/init/comm") << "systemd\n";
    Local init(OS::INIT_PROCESS_DIR, dir_ + "/init");
    Local log(Logger::STD_LOG_FILE, dir_ + "/error_log");
    Local quiet(Logger::DISABLE_OUTPUT, true);
    Local argv(Rekindle::ARGV, std::vector<std::string>{});
    ASSERT_TRUE(OS::is_systemd());
    // Returns how often the service name occurs in a fresh log after the back-end has been chosen.
    // A null argument means the variable is unset.
    auto warnings_for = [&](const char* installing) {
        if (installing) {
            ::setenv("VELMOR_BASE_INSTALL", installing, 1);
        } else {
            ::unsetenv("VELMOR_BASE_INSTALL");
        }
        // Each call starts without a log, so the count covers just the object built below.
        fs::remove(dir_ + "/error_log");
        Logger::clear_singleton_stash();
        Base obj(Options{{"service", "velmor-test-nounit"}});
        EXPECT_EQ(obj.service_manager().class_name(), "Velmor::ServiceManager::Manager::Initd");
        std::ifstream in(dir_ + "/error_log");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        Logger::clear_singleton_stash();
        return Regex::cached("velmor-test-nounit").match_all(text).size();
    };
    EXPECT_EQ(warnings_for(nullptr), 1u);
    // The value "0" counts as not installing, the same as an unset variable.
    EXPECT_EQ(warnings_for("0"), 1u);
    EXPECT_EQ(warnings_for("1"), 0u);
    ::unsetenv("VELMOR_BASE_INSTALL");
}

}  // namespace
}  // namespace Velmor::ServiceManager
