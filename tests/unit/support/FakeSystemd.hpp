// A systemd host for one test: systemd's run-time directory and an init
// process named systemd (scratch stand-ins), the Debian 12 OS class, and a
// fake control program at Velmor::Rekindle::Systemd::SYSTEMCTL.  The fake
// logs each run ("LANG=.. TZ=.. args") to <dir>/calls and answers a verb
// with <dir>/<verb>.out and the exit code in <dir>/<verb>.rc (the main-PID
// query counts as the verb "mainpid").
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Rekindle/Systemd.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::test {

class FakeSystemd : public ::testing::Test {
  protected:
    void SetUp() override {
        // systemd runs (its directory, an init named systemd), on Debian 12.
        std::filesystem::create_directories(dir_ / "run/systemd/system");
        dir_.file("init/comm", "systemd\n");
        Velmor::OS::clear_cache_after_cloudlinux_update();
        Velmor::OS::instance(Velmor::OS::Record{"linux", "debian", "12", "0", "0"});
        const std::string fake = dir_.file("systemctl", R"(#!/bin/sh
printf 'LANG=%s TZ=%s %s\n' "$LANG" "$TZ" "$*" >>")" + dir_.path() + R"(/calls"
verb=$1
case "$*" in "show --property MainPID --"*) verb=mainpid ;; esac
[ -f ")" + dir_.path() + R"(/$verb.out" ] && cat ")" + dir_.path() + R"(/$verb.out"
[ -f ")" + dir_.path() + R"(/$verb.rc" ] && exit $(cat ")" + dir_.path() + R"(/$verb.rc")
exit 0
)");
        std::filesystem::permissions(fake, std::filesystem::perms(0755));
    }
    void TearDown() override { Velmor::OS::clear_cache_after_cloudlinux_update(); }

    void answer(const std::string& verb, const std::string& out, int rc = 0) {
        dir_.file(verb + ".out", out);
        dir_.file(verb + ".rc", std::to_string(rc));
    }
    std::string calls() { return Velmor::test::ScratchDir::slurp(dir_ / "calls"); }

    Velmor::test::ScratchDir dir_{"velmor_systemd"};
    Velmor::Local<std::string> ctl_{Velmor::Rekindle::Systemd::SYSTEMCTL, dir_ / "systemctl"};
    Velmor::Local<std::string> run_{Velmor::OS::SYSTEMD_RUNTIME_DIR, dir_ / "run/systemd/system"};
    Velmor::Local<std::string> init_{Velmor::OS::INIT_PROCESS_DIR, dir_ / "init"};
};


}  // namespace Velmor::test
