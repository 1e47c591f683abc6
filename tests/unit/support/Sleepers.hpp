// Child processes that sleep, for tests that look for or signal a
// service's processes: each test signals only what it started here, and
// the destructor kills and reaps whatever is left.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Velmor::test {

class Sleepers {
  public:
    Sleepers() = default;
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;
    ~Sleepers() {
        for (pid_t p : pids_) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }

    /// A child running `sleep 1000` (SIGTERM ignored when asked), returned
    /// once its command line is sleep's.
    pid_t start(bool ignore_term = false) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (ignore_term) ::signal(SIGTERM, SIG_IGN);
            ::execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        pids_.push_back(pid);
        for (int i = 0; i < 500 && read("/proc/" + std::to_string(pid) + "/cmdline").rfind("sleep", 0) != 0; ++i) {
            ::usleep(2000);
        }
        return pid;
    }

    /// Alive and not a zombie.
    static bool alive(pid_t pid) {
        const std::string stat = read("/proc/" + std::to_string(pid) + "/stat");
        return !stat.empty() && stat.find(") Z") == std::string::npos;
    }

  private:
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<pid_t> pids_;
};

}  // namespace Velmor::test
