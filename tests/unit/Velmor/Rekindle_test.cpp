#include "Velmor/Rekindle.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Velmor/Local.hpp"
#include "Velmor/Output/Formatted/HTML.hpp"
#include "Velmor/Output/Formatted/Terminal.hpp"

namespace Velmor::Rekindle {
namespace {

using Args = std::vector<std::string>;

ParseResult R(int mode = RESTART, int check = 0, int status = 0, int verbose = 0,
              std::optional<std::string> attempts = std::nullopt, std::optional<int> graceful = std::nullopt) {
    return {mode, check, status, verbose, std::move(attempts), graceful};
}

struct Case {
    const char* what;
    Args args;
    ParseResult expected;
    Args rest;
};

TEST(RekindleParseargv, OptionTable) {
    const Case cases[] = {
        {"no options: a restart", {}, R(), {}},
        {"status clears graceful and attempts",
         {"--graceful", "--restart-attempt=3", "--status"},
         R(0, 0, 1),
         {}},
        {"negated restart alone is a status query", {"--norestart"}, R(0, 0, 1), {}},
        {"check before stop: a stop", {"--check", "--stop"}, R(STOP), {}},
        {"stop before check: a check", {"--stop", "--check"}, R(0, 1), {}},
        {"negated stop: back to restart", {"--stop", "--no-stop"}, R(), {}},
        {"reload", {"--reload"}, R(RELOAD), {}},
        {"debug", {"--debug"}, R(RESTART, 0, 0, 2), {}},
        {"verbose then negated debug", {"--verbose", "--nodebug"}, R(RESTART, 0, 0, 0), {}},
        {"verbose", {"--verbose"}, R(RESTART, 0, 0, 1), {}},
        {"attempts kept raw, value in next argument",
         {"--restart-attempt", "abc"},
         R(RESTART, 0, 0, 0, "abc"),
         {}},
        {"attempts never swallow the next option",
         {"--restart-attempt", "--stop"},
         R(STOP),
         {"--restart-attempt"}},
        {"graceful and its negation", {"--graceful", "--nograceful"}, R(RESTART, 0, 0, 0, std::nullopt, 0), {}},
        {"start form keeps restart mode and ends check mode", {"--check", "--start"}, R(), {}},
        {"unknown arguments pass through in order",
         {"exim", "--systemd-service=exim.service", "--hello", "-v", "--status=1"},
         R(),
         {"exim", "--systemd-service=exim.service", "--hello", "-v", "--status=1"}},
        {"a literal -- hides no appended action form", {"--", "--stop"}, R(STOP), {"--"}},
        {"no abbreviations", {"--sto", "--verb"}, R(), {"--sto", "--verb"}},
    };
    for (const auto& c : cases) {
        Args rest;
        EXPECT_EQ(parse_action_options(c.args, rest), c.expected) << c.what;
        EXPECT_EQ(rest, c.rest) << c.what;
    }
}

TEST(RekindleParseargv, ReplacesArgvAndPrintsHeaderOnlyForTrueValues) {
    Local argv(ARGV, Args{"exim", "--check", "--verbose"});
    struct Row {
        const char* value;
        bool header;
    } rows[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"00", true}};
    for (const auto& row : rows) {
        if (row.value) {
            setenv("REKINDLE_CHECKMODE_HEADER", row.value, 1);
        } else {
            unsetenv("REKINDLE_CHECKMODE_HEADER");
        }
        _set_argv({"exim", "--check", "--verbose"});
        testing::internal::CaptureStdout();
        auto r = parseargv();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.check, 1);
        EXPECT_EQ(_get_argv(), Args{"exim"});
        EXPECT_EQ(out, row.header ? CHECKMODE_HEADER : "") << (row.value ? row.value : "unset");
    }
    unsetenv("REKINDLE_CHECKMODE_HEADER");
}

TEST(RekindleOutputObject, HtmlOnlyWhenAnArgumentAsksForIt) {
    auto html = get_formatted_output_object({"exim", "output=html"});
    EXPECT_NE(dynamic_cast<Output::Formatted::HTML*>(html.get()), nullptr);
    auto terminal = get_formatted_output_object({"exim", "--verbose", "HTML"});
    EXPECT_NE(dynamic_cast<Output::Formatted::Terminal*>(terminal.get()), nullptr);
}

}  // namespace
}  // namespace Velmor::Rekindle
