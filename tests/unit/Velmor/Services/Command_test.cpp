/*
 * Covers three separate things: which command lines are not to be taken for a service's daemon,
 * how the check for a running nscd caches its answer, and what environment a daemon is started
 * with. The nscd tests replace the socket path and the clock, so time passes only when now_ is
 * raised. The environment test runs in a child process, because the function changes the whole
 * process.
 */
#include "Velmor/Services/Command.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Velmor/Local.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/NSCD/Check.hpp"
#include "Velmor/NSCD/Constants.hpp"
#include "Velmor/Services/Env.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "tests/unit/support/FilesFixture.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::Services {
namespace {

// Many entries come in pairs that differ in one detail: "dovecot/imap-login" is ignored and
// "dovecot/imapx" is not. The later zeros hold a tool's name inside another word, as "cocktail"
// holds "tail", or a script path in an argument, so a plain substring search would fail them. An
// empty command line is not ignored.
TEST(IgnoredCommandLines, EachRuleAndWhatFallsThrough) {
    struct Case {
        const char* cmdline;
        int ignored;
    } cases[] = {
        {"logtrackd - Processing", 1},
        {"logtrackd -x Processing", 0},
        {"dovecot/imap-login", 1},
        {"dovecot/auth", 1},
        {"dovecot/imapx", 0},
        {"startexim --now", 1},
        {"/usr/local/velmor/bin/stophttpd", 1},
        {"/usr/sbin/exim4 -bd -q30m", 0},
        {"rekindle_exim --restart", 1},
        {"/bin/bash /etc/init.d/nginx stop", 1},
        {"scriptvm /usr/local/velmor/scripts/restartsrv", 1},
        {"scriptvm /usr/local/velmor/3rdparty/scriptvm/536/bin/spamd -d", 0},
        {"tail -f /var/log/exim4/mainlog", 1},
        {"nginx: master process /usr/sbin/nginx", 0},
        // The tools and scripts as programs of their own ...
        {"/usr/local/velmor/bin/rekindle_exim --restart", 1},
        {"/usr/local/velmor/libexec/vigild", 1},
        {"velmor-updater: checking", 1},
        {"/bin/sh /lib/init/init-d-script /etc/init.d/memcached start", 1},
        {"/usr/local/velmor/scripts/fixquotas", 1},
        {"/usr/bin/tail -n 50 -F /var/log/nginx/error.log", 1},
        {"strace -f -p 1234", 1},
        {"/usr/bin/gdb -p 1234", 1},
        {"journalctl -fu nginx", 1},
        // ... never a daemon whose own words merely hold their texts.
        {"/usr/sbin/mydaemon --log=/var/log/rekindle_runs", 0},
        {"/usr/sbin/ntpd --conf /etc/init.d/../ntp.conf", 0},
        {"/usr/bin/node /srv/app/scripts/server.js", 0},
        {"php-fpm: pool www /var/www/scripts/", 0},
        {"/opt/pgdb/bin/pgdb -D /data", 0},
        {"/usr/sbin/cocktail -f /etc/cocktail.conf", 0},
        {"/usr/local/bin/mystrace daemon", 0},
        {"/usr/sbin/logd --journalctl-compat", 0},
        {"/usr/sbin/tailwatchd -f", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Command::should_ignore_this_command(c.cmdline), c.ignored) << c.cmdline;
}

class NscdCheckTest : public ::testing::Test {
  protected:
    // The check keeps its last answer in state shared by the whole process. It is cleared on both
    // sides, so no answer passes into or out of a test.
    void SetUp() override { NSCD::Check::_reset_for_tests(); }
    void TearDown() override { NSCD::Check::_reset_for_tests(); }
    // A listening socket with a listen queue of `backlog`.
    detail::UniqueFd listen_on(const std::string& path, int backlog) {
        // The socket listens only while the caller holds the returned descriptor.
        detail::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, so the zeroed address keeps its
        // terminator; a longer path would be cut short.
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd.get(), backlog), 0);
        return fd;
    }
    test::ScratchDir dir_{"nscd"};
    Local<std::string> socket_{NSCD::Constants::NSCD_SOCKET, dir_ / "socket"};
    std::time_t now_ = 1000;
    // The handler reads now_ at every call, so changing the member moves the clock at once.
    Local<std::function<std::time_t()>> clock_{detail::wall_clock_override, [this] { return now_; }};
};

TEST_F(NscdCheckTest, TheAnswerIsKeptForTheTtlAndAHungDaemonNeverBlocks) {
    // There is no socket yet, so the answer is 0, and it is stored at time 1000.
    EXPECT_EQ(NSCD::Check::nscd_is_running(), 0);
    auto listener = listen_on(dir_ / "socket", 0);
    // At 1599 the listener already exists, but the stored 0 is 599 old and still used. One step
    // later, at 1600, its age is 600 and the socket is tried again.
    now_ += 599;
    EXPECT_EQ(NSCD::Check::nscd_is_running(), 0);  // cached
    now_ += 1;
    EXPECT_EQ(NSCD::Check::nscd_is_running(), 1);
    // A daemon that accepts nothing: its queue fills, the check answers 0
    // at once instead of hanging.
    std::vector<detail::UniqueFd> fill;
    // The sockets do not block, so a connect that finds the queue full fails at once instead of
    // stopping the test. The results are not checked, because it does not matter which attempt
    // fills the queue.
    for (int i = 0; i < 8; ++i) {
        detail::UniqueFd c(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        (dir_ / "socket").copy(addr.sun_path, sizeof addr.sun_path - 1);
        ::connect(c.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Keeps the client ends open until the check has run.
        fill.push_back(std::move(c));
    }
    // The last real check was at 1600, so 2200 is just late enough for the stored 1 to be dropped.
    now_ += 600;
    EXPECT_EQ(NSCD::Check::nscd_is_running(), 0);
}

TEST(DaemonEnvironment, CleanWithTheFixedVariablesAndDirectory) {
    // The variables and the working directory belong to the whole process, so changing them here
    // would affect later tests. The child reports by exit code: 1 for a wrong environment, 2 for a
    // missing exception, 0 for success.
    const int code = test::run_in_child([] {
        ::setenv("TMP", "/tmp", 1);
        ::setenv("TEMP", "/tmp", 1);
        ::setenv("TMPDIR", "/home/someone/tmp", 1);
        ::setenv("LD_PRELOAD", "/evil.so", 1);
        ::setenv("PATH", "/usr/bin:/bin", 1);
        Env::setup_env_for_starting_a_daemon();
        char cwd[256];
        // The temporary-directory variables and LD_PRELOAD must be gone, and REKINDLE, HOME, USER
        // and the directory must have exact values. TZ and PATH only have to be set.
        const bool ok = !std::getenv("TMP") && !std::getenv("TEMP") && !std::getenv("TMPDIR") &&
                        !std::getenv("LD_PRELOAD") &&
                        std::string(std::getenv("REKINDLE")) == "1" && std::getenv("TZ") &&
                        std::string(std::getenv("HOME")) == "/root" && std::string(std::getenv("USER")) == "root" &&
                        ::getcwd(cwd, sizeof cwd) && std::string(cwd) == "/" && std::getenv("PATH");
        if (!ok) return 1;
        // A working directory that cannot be entered must raise an error, not let the daemon start
        // somewhere else.
        Local<std::string> missing(Env::DAEMON_CWD, "/velmor-no-such-directory");
        try {
            Env::setup_env_for_starting_a_daemon();
            return 2;
        } catch (const PlainError&) {
            return 0;
        }
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace Velmor::Services
