// Velmor::ServiceManager::Services::Rkdemo: the sample per-service class of
// the service "rkdemo", a loadable module
// (<module dir>/Velmor/ServiceManager/Services/Rkdemo.so).
//
// Status: the service runs when the PID in its PID file (PIDFILE, default
// <run dir>/rkdemo.pid) names a live process; the status text is then one
// non-empty line, else the service is down (ServiceDown).
//
// Custom actions (an argument "hello" or "--hello" ...; the first one wins):
//   hello         prints "rkdemo: hello" and a line break on standard output,
//                 returns normally (exit 0)
//   fail          takes the verbose level and the output object from the
//                 arguments, as an action run from them does, then throws
//                 Velmor::Exception::Services::StartFailed
//   slow          sleeps up to 120 seconds in steps of 0.1 s; SIGTERM ends
//                 it (exit 143) through the orderly exit path
//   notinstalled  throws Velmor::Exception::Services::NotInstalled
//   slowcleanup   a clean-up step (Velmor::Finally) that prints
//                 "rkdemo: cleaning up", then sleeps like slow; SIGTERM
//                 during it ends the command with 143 all the same
//
// Hook: start_check answers true (starting is allowed).
#include <cstdio>
#include <string>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Finally.hpp"
#include "Velmor/Output.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/ServiceManager.hpp"
#include "Velmor/TimeHiRes.hpp"

namespace Velmor::ServiceManager::Services {

class Rkdemo final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Rkdemo";
    /// The PID file of the demo daemon.
    inline static std::string PIDFILE = std::string(Config::Install::RUN_DIR) + "/rkdemo.pid";
    /// Upper bound of the slow action.
    inline static double SLOW_SECONDS = 120;

    explicit Rkdemo(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    bool can(std::string_view method) const override { return method == "start_check" || Base::can(method); }

    std::optional<bool> start_check() override { return true; }

    const CustomActionMap& custom_actions() const override {
        static const CustomActionMap actions = {
            {"hello", member(&Rkdemo::custom_hello)},
            {"fail", member(&Rkdemo::custom_fail)},
            {"slow", member(&Rkdemo::custom_slow)},
            {"notinstalled", member(&Rkdemo::custom_notinstalled)},
            {"slowcleanup", member(&Rkdemo::custom_slowcleanup)},
        };
        return actions;
    }

    std::string _build_pidfile() override { return PIDFILE; }

    void custom_hello() {
        std::fputs("rkdemo: hello\n", stdout);
        std::fflush(stdout);
    }
    void custom_fail() {
        std::vector<std::string> rest;
        verbose(Rekindle::parse_action_options(Rekindle::ARGV, rest).verbose);
        output_obj = Rekindle::get_formatted_output_object(Rekindle::ARGV);
        _generate_start_exception(_exception_params());
    }
    void custom_slow() {
        // TimeHiRes::sleep checks for SIGTERM before and after each step.
        for (double slept = 0; slept < SLOW_SECONDS; slept += 0.1) TimeHiRes::sleep(0.1);
    }
    void custom_slowcleanup() {
        Finally cleanup([] {
            std::fputs("rkdemo: cleaning up\n", stdout);
            std::fflush(stdout);
            for (double slept = 0; slept < SLOW_SECONDS; slept += 0.1) TimeHiRes::sleep(0.1);
        });
    }
    void custom_notinstalled() { _generate_not_installed_exception(_exception_params()); }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Rkdemo)
