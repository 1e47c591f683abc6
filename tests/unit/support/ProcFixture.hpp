// Helpers for the process tests: real processes of a helper program copied
// under a name unique to the test (so that nothing but them can ever match),
// and a fake process file system built in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/support/FilesFixture.hpp"

extern char** environ;

namespace Velmor::test {

inline std::string proc_helper() {
    const char* dir = std::getenv("VELMOR_TEST_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tests/fixtures/proc_helper";
}

/// A name no other process on the machine has: "pk9" and random letters.
inline std::string unique_name(std::string_view prefix = "pk9") {
    static std::mt19937_64 rng{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string name(prefix);
    while (name.size() < 12) name += letters[rng() % 26];
    return name;
}

/// Processes of the helper program, run as `dir/name`.  Everything started
/// and not reaped yet is killed and reaped when the object goes.
class Helpers {
  public:
    explicit Helpers(std::string name = unique_name()) : name_(std::move(name)) {
        path_ = dir_ / name_;
        std::filesystem::copy_file(proc_helper(), path_);
        ::chmod(path_.c_str(), 0755);
        ::chmod(dir_.path().c_str(), 0755);  // reachable by an unprivileged helper
    }
    ~Helpers() {
        for (const pid_t p : pids_) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

    /// Starts the helper with the steps (then "ready" and "pause") and
    /// waits until it is ready.  argv0: the first word of its command line.
    pid_t start(std::vector<std::string> steps = {}, std::string argv0 = "") {
        steps.push_back("ready");
        steps.push_back("pause");
        std::vector<std::string> words{argv0.empty() ? path_ : argv0};
        words.insert(words.end(), steps.begin(), steps.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, path_.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        EXPECT_EQ(rc, 0);
        char buf[6];
        EXPECT_EQ(::read(fds[0], buf, sizeof buf), 6) << "helper did not get ready";
        ::close(fds[0]);
        pids_.push_back(pid);
        return pid;
    }

    /// Waits for a started helper (once it was signalled); its wait status.
    int reap(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::erase(pids_, pid);
        return status;
    }

  private:
    ScratchDir dir_{"proc9"};
    std::string name_;
    std::string path_;
    std::vector<pid_t> pids_;
};

/// True while a process (a zombie included) has the PID.
inline bool exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

/// A fake process file system: one directory per process, owned by its
/// user, with the records the tests give.
class FakeProc {
  public:
    struct Process {
        uid_t uid = 0;
        std::string stat = {};     // empty: no stat file
        std::string cmdline = {};  // NUL-separated
        std::string exe = {};      // link target; empty: no link
        std::string statm = {};
        std::optional<uid_t> status_uid = {};  // the status record's owner, when it differs
        std::optional<uid_t> status_real_uid = {};  // its real user ID, when it differs from that
    };

    FakeProc() { ::mkdir((dir_ / "self").c_str(), 0555); }  // the readability probe
    const std::string& path() const { return dir_.path(); }

    void add(const std::string& pid, const Process& p) {
        const std::string d = dir_ / pid;
        ::mkdir(d.c_str(), 0555);
        if (!p.stat.empty()) put_file(d + "/stat", p.stat);
        put_file(d + "/cmdline", p.cmdline);
        if (!p.statm.empty()) put_file(d + "/statm", p.statm);
        if (!p.exe.empty()) ::symlink(p.exe.c_str(), (d + "/exe").c_str());
        const std::string uid = std::to_string(p.status_uid.value_or(p.uid));
        const std::string real = p.status_real_uid ? std::to_string(*p.status_real_uid) : uid;
        put_file(d + "/status", "Name:\tx\nUmask:\t0022\nUid:\t" + real + "\t" + uid + "\t" + uid + "\t" + uid + "\n");
        EXPECT_EQ(::chown(d.c_str(), p.uid, p.uid), 0);
    }

    /// A stat line: PID (name) state ppid pgrp ... with the nice value and
    /// start time in their places.
    static std::string stat_line(const std::string& pid, const std::string& name, char state, int ppid,
                                 int pgrp = 1, int nice = 0, unsigned long start = 100) {
        std::string s = pid + " (" + name + ") " + state + " " + std::to_string(ppid) + " " + std::to_string(pgrp);
        for (int i = 3; i <= 10; ++i) s += " 0";
        s += " 7 3";  // utime, stime
        for (int i = 13; i <= 15; ++i) s += " 0";
        s += " " + std::to_string(nice);
        s += " 1 0";  // threads, itrealvalue
        s += " " + std::to_string(start);
        s += " 1000 10\n";
        return s;
    }

  private:
    ScratchDir dir_{"proc9_fake"};
};

}  // namespace Velmor::test

#include <sched.h>
#include <sys/mount.h>

namespace Velmor::test {

/// Runs body as the first process of a new PID namespace (with its own
/// process file system mounted on /proc in a private mount namespace) and
/// returns its exit code; 77 when namespaces are not available.
inline int in_pid_namespace(const std::function<int()>& body) {
    return run_in_child([&] {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) return 77;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        return run_in_child([&] {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return 77;
            return body();
        });
    });
}

/// Inside a PID namespace: the next process started gets PID `pid`.
inline bool next_pid_is(pid_t pid) {
    const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string text = std::to_string(pid - 1);
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

/// A forked child that sleeps until killed (no program started).
inline pid_t fork_sleeper(bool ignore_term = false) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ignore_term) ::signal(SIGTERM, SIG_IGN);
        for (;;) ::pause();
    }
    return pid;
}

}  // namespace Velmor::test
