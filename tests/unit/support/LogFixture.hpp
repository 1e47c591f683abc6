// A logger whose files live in a temporary directory, standard input that
// is no terminal, and captured standard output and error.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "tests/unit/support/FilesFixture.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"

namespace Velmor::test {

class LogTest : public ::testing::Test {
  protected:
    // Declared first: the paths below are built from it, and members are destroyed in reverse
    // order, so the settings are restored before the directory goes.
    ScratchDir dir;
    Local<std::string> std_log{Logger::STD_LOG_FILE, dir / "error_log"};
    Local<std::string> panic_log{Logger::PANIC_LOG_FILE, dir / "panic_log"};
    Local<std::string> touch{Logger::TRACE_TOUCH_FILE, dir / "backtrace_on"};
    Local<std::string> sandbox{Logger::SANDBOX_MARKER, dir / "sandbox"};
    Local<std::string> notify_invalid{Logger::INVALID_NOTIFY_MARKER, dir / "notify_invalid"};
    Local<std::optional<bool>> enable{Logger::ENABLE_BACKTRACE, std::nullopt};
    Local<bool> disable{Logger::DISABLE_OUTPUT, false};
    Local<bool> to_stderr{Logger::ALWAYS_OUTPUT_TO_STDERR, false};
    Local<int> level{Debug::level, 0};
    int saved_stdin = -1;

    void SetUp() override {
        saved_stdin = ::dup(0);
        int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(null, 0);
        ::close(null);
        // Runs after the members have redirected the files, so the logger made here is created
        // with the scratch paths in place.
        fresh();
    }
    // Runs before the Local members are destroyed, so the replacement logger is still created
    // under the scratch paths. The second clear empties the stash again after create().
    void TearDown() override {
        ::dup2(saved_stdin, 0);
        ::close(saved_stdin);
        Logger::clear_singleton_stash();
        Logger::_process_answers() = {};
        Debug::logger(Logger::create());
        Logger::clear_singleton_stash();
    }
    /// Forgets every logger and per-process answer.
    void fresh() {
        Logger::clear_singleton_stash();
        Logger::_process_answers() = {};
        Debug::logger(Logger::create());
    }
    // Gives an empty string for a missing file too, so it cannot tell no log from an empty one.
    std::string log_text() { return get_file(dir / "error_log").value_or(""); }
};

}  // namespace Velmor::test
