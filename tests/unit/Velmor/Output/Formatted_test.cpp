/*
 * Checks byte for byte what the formatted outputs write, by giving them a descriptor in memory and
 * reading it back. An output object remembers its indentation level and whether its last line is
 * still open, so the order of calls within a test shapes the expected text. The colour palette is
 * an entry shared by the whole process, which its test replaces and then restores.
 */
#include "Velmor/Output/Formatted.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Velmor/LoadModule.hpp"
#include "Velmor/Output/Formatted/HTML.hpp"
#include "Velmor/Output/Formatted/Plain.hpp"
#include "Velmor/Output/Formatted/Terminal.hpp"
#include "tests/unit/support/FrameFixture.hpp"

namespace Velmor {
namespace {

using Plain = Output::Formatted::Plain;

// Indentation, four blanks a level, is written where a line begins and not where a message begins.
TEST(Formatted, PartialLinesAndIndentation) {
    test::MemoryFd fd;
    Plain out({.filehandle = fd.fd()});
    out.out("complete");
    out.increase_indent_level();
    out.out("Starting ", {}, Output::PARTIAL_MESSAGE);
    out.success("done");  // continues the open line: no indentation
    // A partial text of several lines loses its final break and leaves "c" open, so the next
    // message lands right behind it as "c!". The single line "x" further down keeps its break.
    out.out("a\nb\nc\n", {}, Output::PARTIAL_MESSAGE);
    out.out("!");
    out.out("one\ntwo\n\n");  // trailing empty lines dropped
    out.out("x\n", {}, Output::PARTIAL_MESSAGE);  // its own line break ends it
    out.out(Value());
    EXPECT_EQ(fd.text(),
              "complete\n"
              "    Starting done\n"
              "    a\n    b\n    c!\n"
              "    one\n    two\n"
              "    x\n"
              "    (undefined)\n");
}

TEST(Formatted, ContentsPrefixAndOtherTypes) {
    test::MemoryFd fd;
    Plain out({.filehandle = fd.fd()});
    out.increase_indent_level();
    // A map is shown by its msg entry and an array as one line per element.
    out.message("out", Object{{"msg", "from a map"}});
    out.message("out", "prefixed", {}, Output::COMPLETE_MESSAGE, Output::PREPENDED_MESSAGE);
    out.out(Array{"first", "second"});
    // A type without a format of its own is put in brackets, without indentation although the
    // level is 1.
    out.message("custom", "as it stands");
    EXPECT_EQ(fd.text(),
              "    from a map\n"
              "    => prefixed\n"
              "    first\n    second\n"
              "[custom] as it stands\n");
}

TEST(Formatted, MessageSetClassifiesLinesOneLevelDeeper) {
    test::MemoryFd fd;
    Plain out({.filehandle = fd.fd()});
    // The level is raised for the lines alone and is back at 0 for the closing rule; the empty
    // line is dropped.
    out.display_message_set("Startup Log", "starting\n\nerror: no config\nwarning: old option\n");
    EXPECT_EQ(out.get_indent_level(), 0);
    EXPECT_EQ(fd.text(),
              "--- Startup Log ---\n"
              "    starting\n"
              "    error: no config\n"
              "    warning: old option\n"
              "---\n");
}

TEST(Formatted, ChildOutputStartsWithTheParentColumns) {
    test::MemoryFd fd;
    // The columns have fixed widths: the process number is set right in 6 places, the child number
    // left in 8, the item left in 16, and item_name shrinks to its first letter. They are repeated
    // on each line of a message.
    Plain out({.filehandle = fd.fd(),
               .parent = Value(Object{
                   {"pid", 4321},
                   {"contents",
                    Object{{"queue", "q"}, {"child_number", 7}, {"item_name", "domain"}, {"item", "example.com"}}}})});
    out.out("line one\nline two");
    EXPECT_EQ(fd.text(),
              "[  4321][q:7       ][d][example.com     ] line one\n"
              "[  4321][q:7       ][d][example.com     ] line two\n");
}

TEST(Formatted, TerminalColourAndTheColourOffFile) {
    using Terminal = Output::Formatted::Terminal;
    // The palette colours only on a terminal: stand in for it, and put the
    // real one back afterwards.
    const auto* real = LoadModule::find_entry<Terminal::Colored>(Terminal::PALETTE_MODULE, "colored");
    ASSERT_NE(real, nullptr);
    // A copy, because providing the same entry again replaces what the pointer refers to.
    const Terminal::Colored saved = *real;
    LoadModule::provide<Terminal::Colored>(
        Terminal::PALETTE_MODULE, "colored",
        [](const std::vector<std::string>&, std::string_view t) { return "\x1b[1m" + std::string(t) + "\x1b[0m"; });
    test::ScratchDir dir;
    Local product(Terminal::product_dir, dir.path());
    // The round without the file must come first, as the file stays once it is made.
    for (const bool off : {false, true}) {
        if (off) std::ofstream(dir / std::string(Terminal::COLOR_OFF_FILE)) << "";
        // The colour decision is remembered between objects, so each round has to drop the one
        // before.
        Terminal::_clear_cache();
        test::MemoryFd fd;
        Terminal out({.filehandle = fd.fd()});
        out.error("broken");
        EXPECT_EQ(fd.text().find('\x1b') != std::string::npos, !off) << fd.text();
        EXPECT_NE(fd.text().find("broken"), std::string::npos);
    }
    // Keeps a decision made from the scratch directory out of later tests.
    Terminal::_clear_cache();
    LoadModule::provide<Terminal::Colored>(Terminal::PALETTE_MODULE, "colored", saved);
}

TEST(Formatted, HtmlEscapesEveryText) {
    test::MemoryFd fd;
    const auto* make = LoadModule::find_entry<Output::Factory>("Velmor::Output::Formatted::HTML", "new");
    ASSERT_NE(make, nullptr);
    const auto out = (*make)({.filehandle = fd.fd()});
    out->increase_indent_level();
    out->error("<script>&");
    // The indentation turns into non-breaking spaces, and the markup around the text stays while
    // the text's own characters become entities.
    EXPECT_EQ(fd.text(),
              "&nbsp;&nbsp;&nbsp;&nbsp;<span style=\"color:#c00;font-weight:bold;\">&lt;script&gt;&amp;</span>"
              "<br />\n");
}

}  // namespace
}  // namespace Velmor
