// The actions of the service object against a scripted back-end: dispatch,
// attempt numbering, hooks and their order, nesting, the failed stop, the
// tolerated exceptions of reload; the PID-file and status waits on real
// files and processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Velmor/Debug.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "tests/unit/support/Monitored.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Binaries/Debian.hpp"
#include "Velmor/Pkgr.hpp"
#include "Velmor/Pkgr/Apt.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/ServiceManager/Base.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/Sleepers.hpp"
#include "tests/unit/support/ProcFixture.hpp"

namespace Velmor::ServiceManager {
namespace {

// What the scripted back-end and the hooks saw, in order.
struct Script {
    // Read by status_helper and changed by start and stop, so the status text follows this flag
    // alone. A test can flip it between two calls on the same object to make the service come up
    // or go down from outside.
    bool up = false;
    std::deque<bool> start_results;     // popped per start; empty: true
    bool start_brings_up = true;        // a successful start makes the service up
    std::optional<bool> stop_result;    // none: true and the service goes down
    // Set apart from stop_result so that answer and outcome can disagree: with stop_result true
    // and up_after_stop true, stop answers 1 while the status still says the service is running.
    std::optional<bool> up_after_stop;  // none: up exactly when the stop answers false
    std::optional<bool> restart_result; // none: no restart operation
    std::optional<Value> reload_result; // none: no reload operation
    std::string substate;               // the property map's SubState
    std::function<void()> on_start;     // run by each start
    std::optional<std::string> start_failure;  // the back-end's word after a start
    std::optional<pid_t> main_pid;      // the main process the back-end names
    bool stop_ends_main = true;         // the back-end's stop ends it
    std::vector<std::string> events;
};

// Plays the back-end from a Script held by reference. Assigning a new Script to the same variable,
// or changing one field, therefore reaches a back-end that already exists; the exception is the
// sub-state, which is copied once.
class FakeBackend final : public Manager::Backend {
  public:
    FakeBackend(Script& s, bool by_systemd) : Backend("fake", by_systemd), s_(s) {
        // Copied at construction: a later change of Script::substate is not seen, so a test has to
        // set it before the service object builds its back-end.
        props_["SubState"] = s.substate;
    }
    std::string class_name() const override { return "FakeBackend"; }
    // The optional operations exist exactly when the script holds a result for them, even a false
    // one. A name not listed here, start and stop included, answers false.
    bool can(std::string_view name) const override {
        if (name == "restart") return s_.restart_result.has_value();
        if (name == "reload") return s_.reload_result.has_value();
        return name == "status_helper" || name == "restart_attempt" || name == "service_via_systemd";
    }
    bool start(Base&) override {
        bool ok = true;
        // Results are used up from the front, and an empty queue means success. With two queued
        // failures the third start succeeds, which is how the attempt tests choose the try that
        // works.
        if (!s_.start_results.empty()) {
            ok = s_.start_results.front();
            s_.start_results.pop_front();
        }
        // Runs for failing starts too, and before the event is recorded or the service counts as
        // up, so the callback sees the state in which the start command was launched.
        if (s_.on_start) s_.on_start();
        s_.events.push_back(ok ? "start" : "start-failed");
        if (ok && s_.start_brings_up) s_.up = true;
        return ok;
    }
    Value stop(Base&) override {
        s_.events.push_back("stop");
        // Left for the test's own reaper: a zombie has ended.
        if (s_.main_pid && s_.stop_ends_main) ::kill(*s_.main_pid, SIGKILL);
        // With nothing scripted the answer is true and the service goes down; a scripted false
        // leaves it up, as !answer is then true, unless up_after_stop says otherwise.
        const bool answer = s_.stop_result.value_or(true);
        s_.up = s_.up_after_stop.value_or(!answer);
        return Value(answer ? 1 : 0);
    }
    std::optional<bool> restart(Base&) override {
        s_.events.push_back("backend-restart");
        // Leaves the up flag alone: a service that was up before the restart is still up after it,
        // and one that was down stays down.
        return s_.restart_result;
    }
    std::optional<Value> reload(Base&) override {
        s_.events.push_back("reload");
        return s_.reload_result;
    }
    void restart_attempt(Base&, int n) override { s_.events.push_back("backend-attempt " + std::to_string(n)); }
    // Down is an empty string, not an absent value. The wait test depends on the difference: no
    // value at all is what it expects of a service whose status cannot be checked.
    std::optional<std::string> status_helper(Base&) override {
        return s_.up ? std::string("fake is running\n") : std::string();
    }
    const Rekindle::Systemd::PropertyMap* service_via_systemd() const override { return &props_; }
    std::optional<std::string> start_failure(Base&) override { return s_.start_failure; }
    // Pins the process anew on each call, from the PID in the script at that moment. Without a
    // scripted PID there is no main process to outlive a stop.
    std::optional<Manager::Pinned> main_process(Base&) override {
        if (!s_.main_pid) return std::nullopt;
        return Manager::Pinned(*s_.main_pid);
    }

  private:
    // Not owned. The Script has to outlive the back-end; in the tests it is a fixture member,
    // while the service objects are locals of the test body and go first.
    Script& s_;
    Rekindle::Systemd::PropertyMap props_;
};

// A service class with every hook, recording each call.
class Recorder : public Base {
  public:
    // The base class is built before s_ and by_systemd_ are set, and a virtual call from its
    // constructor would not reach this class. The back-end can thus be built from these members
    // only after construction.
    Recorder(const Options& args, Script& s, bool by_systemd = false) : Base(args), s_(s), by_systemd_(by_systemd) {}
    // Every hook is overridden below, but a hook is reported as present only when its name is in
    // hooks. A test that leaves out stop_check therefore sees no stop_check event, as if the class
    // did not define it.
    bool can(std::string_view m) const override {
        for (const auto& h : hooks) {
            if (m == h) return true;
        }
        return Base::can(m);
    }
    std::unique_ptr<Manager::Backend> _build_service_manager() override {
        return std::make_unique<FakeBackend>(s_, by_systemd_);
    }
    std::optional<bool> stop_check() override { return record("stop_check"); }
    std::optional<bool> restart_check() override { return record("restart_check", restart_check_answer); }
    std::optional<bool> start_check() override { return record("start_check"); }
    std::optional<bool> restart_attempt(int n) override { return record("hook-attempt " + std::to_string(n)); }
    std::optional<bool> restart_gracefully() override { return record("graceful", graceful_answer); }
    // Records the call and then runs the real check, so the sanity exceptions the tests expect
    // come from the code under test. The orphan clean-up below is wrapped in the same way.
    int check_sanity() override {
        s_.events.push_back("sanity");
        return Base::check_sanity();
    }
    void _terminate_orphaned_processes() override {
        s_.events.push_back("orphans");
        Base::_terminate_orphaned_processes();
    }
    // Replaces the real port clearing without calling it: the tests give a port number, and no
    // process of the host that happens to listen there may be ended.
    bool kill_apps_on_ports(const std::vector<std::string>&) override {
        s_.events.push_back("clear-ports");
        return true;
    }

    // Filled in after construction, so it must be set before the action runs. Names other than the
    // overridden hooks would be claimed as supported with nothing recorded for them.
    std::vector<std::string> hooks;
    bool restart_check_answer = true;
    bool graceful_answer = false;

  private:
    bool record(const std::string& what, bool answer = true) {
        s_.events.push_back(what);
        return answer;
    }
    Script& s_;
    bool by_systemd_;
};

// Gives each test its own log directory, short waits and a fresh Script. Member order matters:
// scratch_ comes before the Local overrides that use its path, and since members are destroyed in
// reverse, those overrides are undone before the directory object goes.
class ActionsTest : public ::testing::Test {
  protected:
    std::unique_ptr<Recorder> make(Options args = {}) {
        // The service name goes in front and the test's own options follow it, so a test lists
        // only what differs from a plain service.
        args.insert(args.begin(), {"service", Value("velmor-test-actions")});
        return std::make_unique<Recorder>(args, s_);
    }
    // Keeps the order and the duplicates of what remains. It serves tests about start attempts,
    // where the sanity check and the orphan clean-up would only clutter the expected lists.
    std::vector<std::string> events_without(std::initializer_list<std::string_view> dropped) const {
        std::vector<std::string> out;
        for (const auto& e : s_.events) {
            if (std::find(dropped.begin(), dropped.end(), e) == dropped.end()) out.push_back(e);
        }
        return out;
    }
    // Turns an outcome into a string that can sit in a case table: the exact class name, or an
    // empty string when nothing was thrown. Exceptions not derived from Exception pass through to
    // the test.
    static std::string type_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.class_name();
        }
        return "";
    }

    Velmor::test::ScratchDir scratch_{"svc-actions"};
    Script s_;
    Local<std::string> logs_{LogCheck::log_dir, scratch_.path()};
    Local<std::string> log_file_{Logger::STD_LOG_FILE, scratch_ / "error_log"};
    Local<bool> quiet_{Logger::DISABLE_OUTPUT, true};
    Local<std::vector<std::string>> argv_{Rekindle::ARGV, std::vector<std::string>{}};
    // Shortens the status wait to one second, so a case in which the service never comes up does
    // not hold up the run. The test of failures known early raises it again for itself.
    Local<int> wait_{Base::STATUS_WAIT_SECONDS, 1};
    Local<double> settle_{Base::STOP_SETTLE_SECONDS, 0.3};
    Velmor::test::MonitoredServices monitored_{{"velmor-test-actions"}};
    // The umask belongs to the whole process, so the old value is kept and put back in the
    // destructor. Otherwise later tests in the same binary would also create files without group
    // and other permissions.
    mode_t umask_ = ::umask(077);
    ~ActionsTest() override { ::umask(umask_); }
};

// Each row gives the command words and the state of the service, and expects the label, the
// attempt number and the exact event order. With no words the state decides: a service that is
// down is labelled START, one that is up RESTART.
TEST_F(ActionsTest, DispatchSetsLabelsAttemptsAndGraceful) {
    struct Case {
        std::vector<std::string> words;
        bool up;
        std::string label;
        std::optional<int> attempt;
        std::vector<std::string> events;
    };
    // Attempt numbers shift by one on the way in: --restart-attempt=3 gives attempt 2, and both
    // the back-end and the hook receive 2 before the start. The text 1x is not taken as a number,
    // so it leaves no attempt, just as 0 does.
    const Case cases[] = {
        {{}, false, "START", std::nullopt, {"sanity", "orphans", "start_check", "start"}},
        {{}, true, "RESTART", std::nullopt, {"stop_check", "stop_check", "stop_check", "stop", "start_check", "start"}},
        // The command line counts from 1; 0 is no attempt at all (never -1).
        {{"--restart-attempt=3"}, false, "START", 2, {"sanity", "orphans", "start_check", "backend-attempt 2",
                                                       "hook-attempt 2", "start"}},
        {{"--restart-attempt=0"}, false, "START", std::nullopt, {"sanity", "orphans", "start_check", "start"}},
        {{"--restart-attempt=1x"}, false, "START", std::nullopt, {"sanity", "orphans", "start_check", "start"}},
        {{"--stop"}, true, "STOP", std::nullopt, {"stop_check", "stop", "orphans"}},
        {{"--stop"}, false, "STOP", std::nullopt, {}},
        // Reload without support: nothing at all, the label unchanged.
        {{"--reload"}, true, "NONE", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // Assigning over the member keeps its address, so references held by service objects stay
        // valid while events and queued results start empty for this row.
        s_ = Script{};
        s_.up = c.up;
        auto obj = make();
        obj->hooks = {"stop_check", "start_check", "restart_attempt"};
        obj->run_from_argv(c.words);
        EXPECT_EQ(obj->service_argv_action(), c.label) << c.words.size();
        EXPECT_EQ(obj->current_restart_attempt(), c.attempt);
        EXPECT_EQ(s_.events, c.events) << (c.words.empty() ? "" : c.words[0]);
    }
    auto obj = make();
    // Twenty digits exceed a 64-bit integer. Unlike 1x, which is ignored, a number too large to
    // hold is an error.
    EXPECT_THROW(obj->run_from_argv({"--restart-attempt=99999999999999999999"}), PlainError);
}

TEST_F(ActionsTest, GracefulPathAndTheNoGracefulWord) {
    struct Case {
        std::vector<std::string> words;
        bool graceful_takes;
        std::vector<std::string> events;
    };
    // A graceful hook that answers true ends the restart without stop or start; false falls
    // through to both. In the last two rows the hook would have answered true, so the missing
    // graceful event shows that the words kept it from being called.
    const Case cases[] = {
        {{}, true, {"restart_check", "graceful"}},
        {{}, false, {"restart_check", "graceful", "stop", "start"}},
        {{"--graceful", std::string(Base::NO_GRACEFUL_WORD)}, true, {"restart_check", "stop", "start"}},
        {{"--nograceful"}, true, {"restart_check", "stop", "start"}},
    };
    for (const auto& c : cases) {
        s_ = Script{};
        s_.up = true;
        auto obj = make();
        obj->hooks = {"restart_check", "restart_gracefully"};
        obj->graceful_answer = c.graceful_takes;
        obj->run_from_argv(c.words);
        EXPECT_EQ(s_.events, c.events);
        // Holds on both paths for different reasons: a graceful restart never touches the flag,
        // while the ordinary one clears it in stop and sets it again in start.
        EXPECT_TRUE(s_.up);
    }
    // restart_check refuses: nothing is stopped, restart fails.
    s_ = Script{};
    s_.up = true;
    auto obj = make();
    obj->hooks = {"restart_check"};
    obj->restart_check_answer = false;
    EXPECT_EQ(type_of([&] { obj->run_from_argv({}); }), "Velmor::Exception::Services::RestartFailed");
    EXPECT_EQ(s_.events, std::vector<std::string>{"restart_check"});
    EXPECT_TRUE(s_.up);
}

// The back-end's own restart is used when it exists and restart_args is given. If it answers
// false, the restart goes on with a stop and a start, and the whole still counts as a success.
TEST_F(ActionsTest, BackEndRestartNeedsRestartArgsAndFallsBackToStopAndStart) {
    for (bool takes : {true, false}) {
        s_ = Script{};
        s_.up = true;
        s_.restart_result = takes;
        auto obj = make({{"restart_args", Value("restart")}});
        EXPECT_TRUE(is_true(obj->restart(false)));
        const std::vector<std::string> want =
            takes ? std::vector<std::string>{"backend-restart"}
                  : std::vector<std::string>{"backend-restart", "stop", "start"};
        EXPECT_EQ(s_.events, want);
    }
    s_ = Script{};
    s_.up = true;
    // The script offers a restart that would succeed, but the object has no restart_args, so the
    // events must show a stop and a start and no backend-restart.
    s_.restart_result = true;
    auto obj = make();
    EXPECT_TRUE(is_true(obj->restart(false)));
    EXPECT_EQ(s_.events, (std::vector<std::string>{"stop", "start"}));
}

TEST_F(ActionsTest, AttemptNumberingPortClearingAndHookArguments) {
    struct Case {
        std::optional<int> limit;
        bool ports;
        std::optional<int> current;
        int failures;  // starts that fail before one succeeds
        std::vector<std::string> events;
        bool started;
    };
    // Rows worth tracing: with ports and no limit, a failed start clears the ports and makes one
    // more try, numbered 1. With limit 3 and two failures, the plain start is followed by attempts
    // 1 and 2, and the ports are cleared once. With a current attempt of 2, only that attempt is
    // made and no ports are cleared.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt, 5, {"start-failed"}, false},
        {std::nullopt, true, std::nullopt, 5,
         {"start-failed", "clear-ports", "backend-attempt 1", "hook-attempt 1", "start-failed"}, false},
        {3, true, std::nullopt, 2,
         {"start-failed", "clear-ports", "backend-attempt 1", "hook-attempt 1", "start-failed", "backend-attempt 2",
          "hook-attempt 2", "start"},
         true},
        {3, true, 2, 5, {"backend-attempt 2", "hook-attempt 2", "start-failed"}, false},
        {std::nullopt, true, 0, 5, {"start-failed"}, false},
        // A negative limit from a class still makes one try.
        {-4, false, std::nullopt, 0, {"start"}, true},
        {-4, false, std::nullopt, 5, {"start-failed"}, false},
    };
    for (const auto& c : cases) {
        s_ = Script{};
        // Five failures outnumber the starts any such row makes, so the queue never runs dry and
        // turns into a success. Two failures leave the third start to succeed.
        for (int i = 0; i < c.failures; ++i) s_.start_results.push_back(false);
        Options args;
        if (c.limit) args.push_back({"restart_attempts", Value(*c.limit)});
        if (c.ports) args.push_back({"ports", Value::array({18999})});
        if (c.current) args.push_back({"current_restart_attempt", Value(*c.current)});
        auto obj = make(args);
        obj->hooks = {"restart_attempt"};
        const std::string thrown = type_of([&] { obj->start(); });
        EXPECT_EQ(thrown, c.started ? "" : "Velmor::Exception::Services::StartFailed");
        // The full list is compared after filtering, so one start too many or a second port
        // clearing also fails the row.
        EXPECT_EQ(events_without({"sanity", "orphans"}), c.events);
    }
}

TEST_F(ActionsTest, AFailedStopIsNotReportedAsSuccess) {
    // Whatever the back-end answers, a service still up or a main process
    // that outlives the stop is a failed stop, and a restart starts nothing
    // on top of it.
    struct Case {
        std::optional<bool> answer;
        bool stays_up;
        bool main_survives;
        bool failed;
    };
    // The answer alone decides nothing: false with the service down is a success, and true with a
    // surviving main process is a failure. The last row leaves the answer unscripted, which the
    // fake reads as true.
    const Case cases[] = {
        {false, true, false, true},
        {true, true, false, true},    // the init scripts' "always 1"
        {true, false, true, true},    // a unit gone inactive, its process alive
        {false, false, false, false},  // a false answer, yet the service is down
        {std::nullopt, false, false, false},
    };
    test::Sleepers sleepers;
    for (const auto& c : cases) {
        const std::string what = fmt::format("answer {} up {} survivor {}", c.answer.value_or(true), c.stays_up,
                                             c.main_survives);
        for (const bool restart : {false, true}) {
            s_ = Script{};
            s_.up = true;
            s_.stop_result = c.answer;
            // Scripted in every row, so the fake does not derive the state from its answer. That
            // is what allows the row with a false answer and a service that is nevertheless down.
            s_.up_after_stop = c.stays_up;
            // A real process for each run, because the check on the main process looks at a live
            // PID. The fake kills it during stop unless the row wants it to survive.
            s_.main_pid = sleepers.start();
            s_.stop_ends_main = !c.main_survives;
            auto obj = make();
            const std::vector<std::string> words = restart ? std::vector<std::string>{} : std::vector<std::string>{"--stop"};
            const std::string thrown = type_of([&] { obj->run_from_argv(words); });
            if (c.failed) {
                EXPECT_EQ(thrown, restart ? "Velmor::Exception::Services::RestartFailed"
                                          : "Velmor::Exception::Services::StopFailed")
                    << what;
                // A direct stop runs its orphan clean-up even when the stop failed. In a restart
                // the failure ends the run before the clean-up and before any start, so the list
                // holds the stop alone.
                const std::vector<std::string> only_the_stop =
                    restart ? std::vector<std::string>{"stop"} : std::vector<std::string>{"stop", "orphans"};
                EXPECT_EQ(s_.events, only_the_stop) << what << ": nothing started";
            } else {
                EXPECT_EQ(thrown, "") << what;
            }
        }
    }
}

// The service is down throughout. The first object must return true without reaching the back-end,
// which leaves the shared event list empty for the second object, whose back-end reports a run by
// systemd.
TEST_F(ActionsTest, StopOfADownServiceAndTheSystemdRun) {
    // From a shell: nothing to stop, the back-end is not called.
    auto obj = make();
    EXPECT_TRUE(is_true(obj->stop()));
    EXPECT_TRUE(s_.events.empty());
    // Run by systemd for the unit: the stop goes ahead anyway.
    Recorder by_systemd(Options{{"service", "velmor-test-actions"}}, s_, true);
    EXPECT_TRUE(is_true(by_systemd.stop()));
    EXPECT_EQ(s_.events, (std::vector<std::string>{"stop", "orphans"}));
}

TEST_F(ActionsTest, TheOrphanCleanUpEndsTheDoomedProcessesOfAFailedUnit) {
    // The sub-state seen when the back-end was built decides; a stop inside
    // a restart leaves the clean-up to the restart.
    struct Case {
        const char* substate;
        bool direct;
        bool ended;
    };
    const Case cases[] = {{"failed", true, true}, {"running", true, false}, {"", true, false}, {"failed", false, false}};
    for (const auto& c : cases) {
        test::Helpers doomed;
        const pid_t pid = doomed.start();
        s_ = Script{};
        // The service has to be up: a stop of a service that is down returns before the back-end
        // and the clean-up, and the helper would survive for the wrong reason.
        s_.up = true;
        // Must precede make(), since the back-end copies the sub-state when it is built.
        s_.substate = c.substate;
        // The rule names the helper started for this row, so the clean-up finds a real process. It
        // may end it only in the first row: sub-state failed and a direct stop.
        auto obj = make({{"doomed_rules", Value::array({doomed.name()})}});
        if (c.direct) {
            obj->stop();
        } else {
            obj->restart(false);
        }
        EXPECT_EQ(!test::exists(pid), c.ended) << c.substate << (c.direct ? " direct" : " in a restart");
    }
}

// Restarting a service that must not run stops it first and throws afterwards, so the caller
// learns the reason while the service is already down.
TEST_F(ActionsTest, DisabledOrRefusedRunningServicesAreStoppedThenReported) {
    s_.up = true;
    auto disabled = make({{"is_enabled", Value(0)}});
    EXPECT_EQ(type_of([&] { disabled->restart(); }), "Velmor::Exception::Services::Disabled");
    EXPECT_EQ(disabled->service_argv_action(), Base::STOP_UNWANTED_LABEL);
    // The stop behaves as a direct one: its orphan clean-up runs.
    EXPECT_EQ(s_.events, (std::vector<std::string>{"stop", "orphans"}));
    EXPECT_FALSE(s_.up);

    struct Refused final : Recorder {
        using Recorder::Recorder;
        int _service_is_role_aware_and_disabled() override { return 1; }
    };
    s_ = Script{};
    s_.up = true;
    Refused refused(Options{{"service", "velmor-test-actions"}}, s_);
    EXPECT_EQ(type_of([&] { refused.restart(); }), "Velmor::Exception::Services::RoleNotAllowed");
    EXPECT_FALSE(s_.up);

    // A failing stop of a disabled service: 0, no exception.
    s_ = Script{};
    s_.up = true;
    // No up_after_stop is scripted, so the false answer also leaves the service up. The restart
    // then returns false instead of throwing Disabled as it does after a successful stop.
    s_.stop_result = false;
    auto stuck = make({{"is_enabled", Value(0)}});
    EXPECT_FALSE(is_true(stuck->restart()));
}

// A plain service that is down reports ServiceDown, but a disabled one reports Disabled, which
// tells the user why it is down.
TEST_F(ActionsTest, StatusOfADownDisabledServiceNamesTheProblemOutsideARestart) {
    auto obj = make({{"is_enabled", Value(0)}});
    EXPECT_EQ(type_of([&] { obj->status(); }), "Velmor::Exception::Services::Disabled");
    auto plain = make();
    EXPECT_EQ(type_of([&] { plain->status(); }), "Velmor::Exception::Services::ServiceDown");
    // The restart's own status query is nested: the sanity check runs once,
    // in the restart itself, and then the start does not repeat it.
    s_.events.clear();
    // The service is still down here, so this restart ends in a start. The events were cleared
    // just before because the counts must cover this call alone.
    plain->restart();
    EXPECT_EQ(std::count(s_.events.begin(), s_.events.end(), "sanity"), 1);
    EXPECT_EQ(std::count(s_.events.begin(), s_.events.end(), "orphans"), 1);
}

TEST_F(ActionsTest, ReloadToleratesADownServiceAndSaysSo) {
    struct Case {
        bool support;
        bool up;
        bool has_reload;
        bool enabled;
        std::string result;  // "throw:<type>" or the truth of the result
        std::vector<std::string> events;
        bool found_down;
    };
    // Without reload support the call returns true and touches nothing, but a disabled service
    // still throws. With support, a service that is down gives true without a reload and sets the
    // found-down mark; a back-end lacking the operation also gives true, but without the mark.
    const Case cases[] = {
        {false, false, true, true, "1", {}, false},
        {false, false, true, false, "throw:Velmor::Exception::Services::Disabled", {}, false},
        {true, false, true, true, "1", {"sanity"}, true},
        {true, true, true, true, "1", {"sanity", "reload"}, false},
        {true, true, false, true, "1", {"sanity"}, false},
    };
    for (const auto& c : cases) {
        s_ = Script{};
        s_.up = c.up;
        if (c.has_reload) s_.reload_result = Value(1);
        auto obj = make({{"support_reload", Value(c.support)}, {"is_enabled", Value(c.enabled)}});
        std::string got;
        try {
            got = is_true(obj->reload()) ? "1" : "0";
        } catch (const Exception& e) {
            got = "throw:" + e.class_name();
        }
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(s_.events, c.events);
        EXPECT_EQ(obj->reload_found_service_down(), c.found_down);
    }
    // Through the dispatch: a reload that found the service down is not
    // labelled as a reload (no "reloaded successfully").
    s_ = Script{};
    s_.reload_result = Value(1);
    auto obj = make({{"support_reload", Value(1)}});
    obj->run_from_argv({"--reload"});
    EXPECT_EQ(obj->service_argv_action(), Base::NOT_RELOADED_LABEL);
    // The same object is used again after the flag flips, so the label must come from a fresh
    // status query and not from the earlier run that found the service down.
    s_.up = true;
    obj->run_from_argv({"--reload"});
    EXPECT_EQ(obj->service_argv_action(), "RELOAD");
    // The service is up and the operation exists, so a false result is a real failure and is
    // thrown, unlike the tolerated cases above.
    s_.reload_result = Value(0);
    EXPECT_EQ(type_of([&] { obj->run_from_argv({"--reload"}); }), "Velmor::Exception::Services::ReloadFailed");
}

TEST_F(ActionsTest, ReloadTakesToleratedSanityProblemsOfARunningService) {
    s_.up = true;
    s_.reload_result = Value(1);
    // An unconfigured service fails its sanity check, yet the reload event must still follow: a
    // running service is reloaded in spite of this problem.
    auto obj = make({{"support_reload", Value(1)}, {"is_configured", Value(0)}});
    EXPECT_TRUE(is_true(obj->reload()));
    EXPECT_EQ(s_.events, (std::vector<std::string>{"sanity", "reload"}));
    // A problem outside the three tolerated ones leaves reload.
    struct Refused final : Recorder {
        using Recorder::Recorder;
        int _service_is_role_aware_and_disabled() override { return 1; }
    };
    Refused refused(Options{{"service", "velmor-test-actions"}, {"support_reload", Value(1)}}, s_);
    EXPECT_EQ(type_of([&] { refused.reload(); }), "Velmor::Exception::Services::RoleNotAllowed");
}

TEST_F(ActionsTest, CheckModePrintsOneLine) {
    s_.up = true;
    auto obj = make();
    ::testing::internal::CaptureStdout();
    obj->run_from_argv({"--check"});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(obj->service_argv_action(), "CHECK");
    // The back-end's status text is appended as it stands, and its own newline ends the line.
    EXPECT_EQ(printed, "The service “velmor-test-actions” passed its check: fake is running\n");
    s_.up = false;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(type_of([&] { obj->run_from_argv({"--check"}); }), "Velmor::Exception::Services::ServiceDown");
    // The capture is ended even though nothing is expected: it shows that a failed check prints no
    // success line, and it gives standard output back to the tests that follow.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ActionsTest, PackagesAreAskedOnlyWhenTheBinaryIsMissing) {
    // bash is installed on every Debian system.
    const std::string missing = scratch_ / "no-such-binary";
    // Both packages are installed, so they do not explain the missing file and the problem stays
    // BinaryNotFound. In the next object one absent package in the list is enough to turn it into
    // NotInstalled.
    auto ok = make({{"service_binary", Value(missing)}, {"service_package", Value::array({"bash", "coreutils"})}});
    EXPECT_EQ(type_of([&] { ok->check_sanity(); }), "Velmor::Exception::Services::BinaryNotFound");
    auto absent = make({{"service_binary", Value(missing)},
                        {"service_package", Value::array({"bash", "velmor-no-such-package"})}});
    EXPECT_EQ(type_of([&] { absent->check_sanity(); }), "Velmor::Exception::Services::NotInstalled");
    auto single = make({{"service_binary", Value(missing)}, {"service_package", Value("velmor-no-such-package")}});
    EXPECT_EQ(type_of([&] { single->check_sanity(); }), "Velmor::Exception::Services::NotInstalled");
    // An executable binary: the package tool is never run.
    Local no_tool(Velmor::Binaries::Debian::DpkgQuery::BIN, scratch_ / "no-dpkg-query");
    Pkgr::_set_instance_for_tests(std::make_unique<Pkgr::Apt>());
    // Two things would break this check if packages were asked about: the package does not exist,
    // and the tool's path names no file. A result of 1 therefore shows that the executable binary
    // settled the matter.
    auto present = make({{"service_binary", Value("/bin/sh")}, {"service_package", Value("velmor-no-such-package")}});
    EXPECT_EQ(present->check_sanity(), 1);
    EXPECT_THROW(Pkgr::get_package_version("bash"), std::exception);  // the tool would have failed
    // The instance is shared by the whole process, so the one set for this test is taken out again
    // before other tests run.
    Pkgr::_set_instance_for_tests(nullptr);
}

TEST_F(ActionsTest, PidFileWaitReadsOnlyRealPids) {
    const std::string pidfile = scratch_ / "svc.pid";
    auto write = [&](const std::string& text) {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the check reads it. Opening also truncates, so nothing of the previous row
        // remains.
        std::ofstream(pidfile) << text;
    };
    // The child exits at once and is reaped, which leaves a well-formed PID with no process behind
    // it, not even a zombie.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    struct Case {
        std::string text;
        int up;
    };
    // Only the first word counts, so trailing words do no harm. For kill, 0 and -1 address groups
    // of processes and not one, so a probe with them could succeed for no real service; 1 is
    // refused although a process has that PID. The last text does not fit in 64 bits.
    const Case cases[] = {
        {std::to_string(::getpid()) + "\n", 1},
        {std::to_string(::getpid()) + " trailing words\n", 1},
        {std::to_string(dead) + "\n", 0},
        {"-1\n", 0}, {" 0\n", 0}, {"1\n", 0}, {"junk\n", 0}, {"", 0},
        {"99999999999999999999\n", 0},
    };
    // Few reads and a zero start-up time-out keep the failing rows short, since a file without a
    // usable PID may be read again before the answer is 0.
    Local tries(Base::PIDFILE_READ_TRIES, 2);
    auto obj = make({{"pidfile", Value(pidfile)}, {"startup_timeout", Value(0)}});
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(obj->is_up_via_pidfile(), c.up) << c.text;
    }
    // No PID file at all, or a directory in its place: 0 after the time-out.
    std::filesystem::remove(pidfile);
    EXPECT_EQ(obj->is_up_via_pidfile(), 0);
    std::filesystem::create_directory(pidfile);
    EXPECT_EQ(obj->is_up_via_pidfile(), 0);
    EXPECT_EQ(make()->is_up_via_pidfile(), 0);
}

TEST_F(ActionsTest, StatusWaitEndsWhenTheServiceComesUpOrTheLimitPasses) {
    auto obj = make({{"can_check_service_status", Value(0)}});
    // When the status cannot be checked, the wait answers 1 at once, and the stored status stays
    // absent so that it cannot be mistaken for the empty string of a service that is down.
    EXPECT_EQ(obj->wait_for_service_status(0), "1");
    EXPECT_FALSE(obj->service_status().has_value());

    auto down = make();
    EXPECT_EQ(down->wait_for_service_status(0), "");
    EXPECT_EQ(down->service_status(), std::string());
    s_.up = true;
    EXPECT_EQ(down->wait_for_service_status(1), "fake is running\n");
    EXPECT_TRUE(down->is_up());
    EXPECT_TRUE(down->is_up(std::string("fake")));
    // As a regular expression this would match the word fake. The expected false shows that the
    // argument is searched for as plain text.
    EXPECT_FALSE(down->is_up(std::string("fak.")));
}

// A start whose failure is known during the status wait ends then, not at
// the wait's limit: the PID file's process has ended (a zombie counts), or
// the back-end reports the start failed; a start command that failed never
// waits.  The status kept for the report is the one after the failure.
TEST_F(ActionsTest, AStartWhoseFailureIsKnownIsReportedAtOnce) {
    // The limit is far above the ten seconds allowed further down, so a run that waited until the
    // limit could not pass by accident.
    Local long_wait(Base::STATUS_WAIT_SECONDS, 60);
    Local grace(Base::PIDFILE_GONE_GRACE, 0.3);
    const std::string pidfile = scratch_ / "svc.pid";
    struct Case {
        const char* what;
        bool zombie_in_pidfile;
        std::optional<std::string> backend_word;
        bool start_ok;
    };
    const Case cases[] = {
        {"the PID file's process ended", true, std::nullopt, true},
        {"the back-end reports the failure", false, std::string("the unit failed"), true},
        {"the start command failed", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        s_ = Script{};
        s_.up = true;
        // The stop takes the service down and a successful start does not bring it back, so the
        // status stays empty and the wait has to end through the failure signal of the row.
        s_.start_brings_up = false;
        s_.start_results = {c.start_ok};
        s_.start_failure = c.backend_word;
        pid_t zombie = 0;
        if (c.zombie_in_pidfile) {
            // The child ends at once and is deliberately not waited for, so it stays a zombie and
            // its PID cannot be reused during the check. _exit skips the exit handlers and
            // buffered output inherited from the test process.
            zombie = ::fork();
            if (zombie == 0) ::_exit(1);
            s_.on_start = [&] { std::ofstream(pidfile) << zombie << "\n"; };
        }
        auto obj = make({{"pidfile", Value(c.zombie_in_pidfile ? pidfile : "")}});
        const double t0 = detail::monotonic_seconds();
        EXPECT_EQ(type_of([&] { obj->restart(); }), "Velmor::Exception::Services::StartFailed") << c.what;
        EXPECT_LT(detail::monotonic_seconds() - t0, 10) << c.what;
        EXPECT_EQ(obj->service_status(), std::string()) << c.what;
        // Reaped after the assertions, because the zombie must still exist while the restart looks
        // at the PID file.
        if (zombie) ::waitpid(zombie, nullptr, 0);
        std::filesystem::remove(pidfile);
    }
}

// A PID file naming a live process that the status check does not take
// for the service is stale: removed before the start command runs.  One
// that the status confirms stays.
TEST_F(ActionsTest, APidFileNamingAnotherLiveProcessIsRemovedBeforeTheStart) {
    Velmor::test::Sleepers sleepers;
    const pid_t other = sleepers.start();
    const std::string pidfile = scratch_ / "svc.pid";
    for (const bool up : {false, true}) {
        s_ = Script{};
        s_.up = up;
        std::ofstream(pidfile) << other << "\n";
        // Empty until a start runs, so the comparison with the expected value also fails if the
        // start command was never called.
        std::optional<bool> seen_at_start;
        s_.on_start = [&] {
            seen_at_start = std::filesystem::exists(pidfile);
            // Written again during the start, so the PID file is there for the check that follows,
            // whether or not the earlier one was removed.
            std::ofstream(pidfile) << other << "\n";
        };
        auto obj = make({{"pidfile", Value(pidfile)}, {"startup_timeout", Value(0)}});
        EXPECT_EQ(obj->start(), 1) << up;
        EXPECT_EQ(seen_at_start, up) << up;
        // Removing a stale file must not touch the process it names, which belongs to something
        // else.
        EXPECT_TRUE(Velmor::test::Sleepers::alive(other));
    }
}

TEST_F(ActionsTest, FreshInstallBlockEndsTheRunWithZero) {
    ::setenv("VELMOR_BASE_INSTALL", "1", 1);
    // The variable set above marks the installation for the whole process, and this option makes
    // the service heed it. The restart then leaves through ExitRequest with status 0, so a blocked
    // start does not count as an error.
    auto obj = make({{"block_fresh_install", Value(1)}});
    try {
        obj->restart();
        // Reached only when the restart returns normally, which would mean the block had no
        // effect; without this line that case would pass unnoticed.
        ADD_FAILURE();
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.status, 0);
    }
    auto forced = make({{"block_fresh_install", Value(1)}, {"call_with_force", Value(1)}});
    EXPECT_NO_THROW(forced->restart());
    ::unsetenv("VELMOR_BASE_INSTALL");
    // The service was down at the beginning and the blocked restart started nothing, so this flag
    // can only come from the forced one.
    EXPECT_TRUE(s_.up);
}

}  // namespace
}  // namespace Velmor::ServiceManager
