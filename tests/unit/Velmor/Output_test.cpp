/*
 * Checks the plain output class, which writes one JSON document per message, along with its
 * indentation counter and the patterns that sort log lines into errors, warnings and the rest. The
 * encoder is looked up as a module entry, so the record test provides a small one when none is
 * registered.
 */
#include "Velmor/Output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "Velmor/LoadModule.hpp"
#include "tests/unit/support/FrameFixture.hpp"

namespace Velmor {
namespace {

// Stands in for the JSON layer's encoder when that is not in the program:
// enough of JSON for the record (numbers and plain texts).
std::string tiny_dump(const Value& v) {
    // Quotes without escaping, which is enough for texts that hold no quotes, backslashes or
    // control characters.
    if (v.is_string()) return "\"" + v.as_string() + "\"";
    return v.to_string();
}

TEST(Output, OneJsonDocumentPerMessageFieldsInOrder) {
    if (!LoadModule::find_entry<Output::JsonDump>("Velmor::JSON", "Dump"))
        LoadModule::provide<Output::JsonDump>("Velmor::JSON", "Dump", tiny_dump);
    // The expected text is built with whichever encoder is registered, so the test holds for both.
    const auto& dump = *LoadModule::find_entry<Output::JsonDump>("Velmor::JSON", "Dump");
    test::MemoryFd fd;
    Output out({.filehandle = fd.fd()});
    out.increase_indent_level();
    // The partial flag appears as 1, and the remote source adds a last field that the next message
    // lacks.
    out.warn("careful", Output::SOURCE_REMOTE, Output::PARTIAL_MESSAGE);
    out.out("local");  // no source of its own or of the object: none shown
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(fd.text(), "{\"indent\":1,\"pid\":" + pid + ",\"type\":" + dump(Value("warn")) +
                             ",\"contents\":" + dump(Value("careful")) + ",\"partial\":1,\"source\":1}\n" +
                             "{\"indent\":1,\"pid\":" + pid + ",\"type\":" + dump(Value("out")) +
                             ",\"contents\":" + dump(Value("local")) + ",\"partial\":0}\n");
}

TEST(Output, IndentLevelNeverGoesBelowZero) {
    test::WarningCatcher catcher;
    Output out;
    EXPECT_EQ(out.get_indent_level(), 0);
    // Stays at 0 and warns once; the balanced guard below must add no second warning.
    EXPECT_EQ(out.decrease_indent_level(), 0);
    EXPECT_EQ(catcher.warnings.size(), 1u);
    {
        auto guard = out.create_indent_guard();
        EXPECT_EQ(out.get_indent_level(), 1);
    }
    EXPECT_EQ(out.get_indent_level(), 0);
    EXPECT_EQ(catcher.warnings.size(), 1u);
}

TEST(Output, HighlightPatterns) {
    // The word has to stand by itself: "stderr:", "terror" and "log-error:" do not count. That is
    // why "log-error: warning: both" is a warning. A lone E or W counts after a bracketed prefix.
    const struct {
        const char* line;
        const char* type;
    } cases[] = {
        {"Error: cannot bind", "error"},
        {"[Mon] E something broke", "error"},
        {"fatal: x * FATAL y", "error"},
        {"zone example.com: bad owner name", "error"},
        {"ERR: short form", "error"},
        {"log-error: /var/log/x", "out"},
        {"stderr: nothing", "out"},
        {"terror", "out"},
        {"warning: deprecated", "warn"},
        {"WARN something", "warn"},
        {"[warn] x", "warn"},
        {"[x] W note", "warn"},
        {"log-error: warning: both", "warn"},
        {"all fine", "out"},
    };
    for (const auto& c : cases) EXPECT_EQ(Output::highlight_type(c.line), c.type) << c.line;
}

}  // namespace
}  // namespace Velmor
