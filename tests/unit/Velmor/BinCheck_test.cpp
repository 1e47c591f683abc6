// The start-up self-check: its words end the program with 0, others do nothing.
#include "Velmor/BinCheck.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace Velmor::BinCheck {
namespace {

// The exit status and standard output of process(word).
std::pair<std::optional<int>, std::string> answer(const char* word) {
    test::CaptureFd out(1);
    std::optional<int> status;
    try {
        process(word);
    } catch (const ExitRequest& r) {
        status = r.status;
    }
    return {status, out.text()};
}

TEST(BinCheck, OnlyTheTriggerWordsAnswer) {
    for (const char* word : {static_cast<const char*>(nullptr), "", "--status", "--bincheckx", "bincheck",
                             "--BASEMEM"}) {
        EXPECT_EQ(answer(word), std::make_pair(std::optional<int>(), std::string())) << (word ? word : "(none)");
    }
    const auto [status, out] = answer(BINCHECK_WORD);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.starts_with("BinCheck ok")) << out;
}

TEST(BinCheck, TheMemoryReportReadsTheStatusFileAndEndsWithZeroEvenWithoutIt) {
    const auto [status, out] = answer(BASEMEM_WORD);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(out, ::testing::MatchesRegex("Base memory: [0-9]+ kB\n"));

    test::ScratchDir dir;
    test::put_file(dir / "status", "Name:\tx\nVmRSS:\t   1234 kB\nVmRSS: none\nVmHWM:\t99 kB\n");
    {
        Local<std::string> file(STATUS_FILE_TEMPLATE, dir / "status");
        EXPECT_EQ(answer(BASEMEM_WORD), std::make_pair(std::optional<int>(0), std::string("Base memory: 1234 kB\n")));
    }
    Local<std::string> missing(STATUS_FILE_TEMPLATE, dir / "no-such-{}");
    EXPECT_EQ(answer(BASEMEM_WORD), std::make_pair(std::optional<int>(0), std::string()));
}

TEST(BinCheck, AtStartGivesTheStatusOnlyForATriggerWord) {
    test::CaptureFd out(1);
    std::string prog = "rekindle_rkdemo", word = BINCHECK_WORD, other = "--status";
    char* with_word[] = {prog.data(), word.data(), nullptr};
    char* with_other[] = {prog.data(), other.data(), nullptr};
    char* alone[] = {prog.data(), nullptr};
    EXPECT_EQ(at_start(2, with_word), 0);
    EXPECT_EQ(at_start(2, with_other), std::nullopt);
    EXPECT_EQ(at_start(1, alone), std::nullopt);
    EXPECT_EQ(at_start(0, alone), std::nullopt);
}

}  // namespace
}  // namespace Velmor::BinCheck
