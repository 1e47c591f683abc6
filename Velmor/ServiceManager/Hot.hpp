// Velmor::ServiceManager::Hot: the service class of daemons that restart
// themselves in place on SIGUSR1 and then rewrite their PID file.
//
// restart_gracefully() signals the main process named by the PID file and
// watches the file (inotify, else polling) until it changes (another file
// in its place, or another modification time to the nanosecond), for at most GRACEFUL_PASSES passes of PASS_SECONDS each.  The
// signal goes only to a process that is the service's own: one that started
// before the PID file was last written and, when the class names it, runs
// the service's executable; it is delivered through a pin (Proc::Pin)
// taken before that check, so a PID recycled meanwhile is never signalled.
// A PID file that is a symbolic link is not used (its time stamp would be
// another file's).  Nothing outlives the call.
#pragma once

#include <optional>
#include <string>

#include "Velmor/ServiceManager/Base.hpp"

namespace Velmor::ServiceManager {

class Hot : public Base {
  public:
    /// Passes of the wait for the rewritten PID file, and each pass's wait.
    inline static int GRACEFUL_PASSES = 600;
    inline static double PASS_SECONDS = 0.025;

    explicit Hot(const Options& args);
    explicit Hot(const Object& args);

    std::string class_name() const override { return "Velmor::ServiceManager::Hot"; }
    bool can(std::string_view method) const override;

    // 39: 0 turns the graceful path off for this object.
    bool is_graceful_restart_enabled() const { return is_graceful_restart_enabled_; }
    void is_graceful_restart_enabled(bool v) { is_graceful_restart_enabled_ = v; }

    /// 1 when the PID file was rewritten after the signal; 0 when the path
    /// is off, the PID file is missing, empty, a link or names no process of
    /// the service, the signal reached nothing, or nothing changed in time.
    std::optional<bool> restart_gracefully() override;
    /// The first line of the PID file without its line end; none when the
    /// file cannot be opened.
    std::optional<std::string> _read_pid_from_pidfile();
    /// Sends SIGUSR1 to the PID when it is the service's process; the number
    /// of processes signalled (1 or 0).
    int _send_usr1(pid_t pid);

  protected:
    /// Whether the process is the service's own main process: started no
    /// later than `pidfile_mtime` (whole seconds, one second of slack) and
    /// running the expected executable (pid_exe as a pattern, else
    /// service_binary) when one is known.
    virtual bool _is_service_process(pid_t pid, long pidfile_mtime);

  private:
    bool is_graceful_restart_enabled_ = true;
    long pidfile_mtime_ = 0;
};

}  // namespace Velmor::ServiceManager
