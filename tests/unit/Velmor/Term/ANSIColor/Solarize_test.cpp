/*
 * Each check runs in a forked child, because whether text gets coloured depends on state of the
 * whole process: the kind of standard input, the TERM variable and what the modules have cached.
 * in_child prepares that state, runs the caller's body and sends its string back through a pipe,
 * and the parent compares it with exact escape sequences. Results therefore travel as text, and
 * the assertions stay in the parent.
 */
#include "Velmor/Term/ANSIColor/Solarize.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Velmor/Local.hpp"
#include "Velmor/Term/ANSIColor.hpp"
#include "Velmor/Terminal.hpp"

namespace {

namespace S = Velmor::Term::ANSIColor::Solarize;

enum class Stdin { Pty, Pipe };

// Runs `body` in a child whose standard input is a pseudo-terminal or a
// pipe, with TERM set (or unset when empty) and the test binary counted as
// the installed command; returns what the body answered.
std::string in_child(Stdin kind, const char* term, const std::function<std::string()>& body) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // For the pipe case the read end of the answer pipe doubles as standard input; it only has
        // to be something other than a terminal.
        if (kind == Stdin::Pty)
            ::dup2(slave, 0);
        else
            ::dup2(out[0], 0);
        // A null term removes the variable, while an empty string sets it to empty; the table
        // below covers both.
        if (term)
            ::setenv("TERM", term, 1);
        else
            ::unsetenv("TERM");
        Velmor::Terminal::PRODUCT_EXE_DIR = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
        Velmor::Terminal::_disable_init_once = true;
        Velmor::Terminal::_init_once();
        S::_init_once();
        Velmor::Terminal::_disable_init_once = false;
        std::string answer;
        // An exception becomes an answer too, so it shows up in the parent's comparison instead of
        // unwinding into the child's copy of the test runner.
        try {
            answer = body();
        } catch (const std::exception& e) {
            answer = std::string("error: ") + e.what();
        }
        (void)!::write(out[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(slave);
    std::string answer;
    char buf[4096];
    // End of file comes only when no write end is open, hence the close of out[1] above. Reading
    // also comes before waiting: a child with more output than the pipe holds would block while
    // the parent waited for it.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
}

std::string colour_list(const std::string& spec) { return S::colored(std::vector<std::string>{spec}, {"text"}); }

TEST(Solarize, ColoursOnlyOnATerminalThatHasColours) {
    struct Case {
        Stdin in;
        const char* term;
        std::string expected;
    } cases[] = {
        {Stdin::Pty, "xterm-256color", "\x1b[1;38;5;160mtext\x1b[0m"},
        {Stdin::Pty, "xterm-16color", "\x1b[1;31mtext\x1b[0m"},
        {Stdin::Pty, nullptr, "text"},
        {Stdin::Pty, "", "text"},
        {Stdin::Pty, "dumb", "text"},
        {Stdin::Pipe, "xterm-256color", "text"},
    };
    // The same words give 38;5;160 with 256 colours but plain 31 with 16.
    for (const auto& c : cases)
        EXPECT_EQ(in_child(c.in, c.term, [] { return colour_list("bold red"); }), c.expected)
            << (c.term ? c.term : "(unset)") << (c.in == Stdin::Pipe ? " pipe" : " pty");
}

TEST(Solarize, TranslatesPaletteNamesAndRendersEachSpecificationOnce) {
    const std::string answer = in_child(Stdin::Pty, "xterm-256color", [] {
        std::string a = colour_list("base03 bold") + "|" + colour_list("base03 bold") + "|" +
                        std::to_string(S::_get_cached_colors().size()) + "|" + colour_list("on_violet underline");
        a += "|" + S::colored(std::string_view("t"), {"orange", "bold"});
        a += "|" + std::to_string(S::_cached_max_colors().value_or(-1));
        return a;
    });
    // Codes keep the order of the words: "base03 bold" gives 38;5;234 and then 1.
    EXPECT_EQ(answer,
              "\x1b[38;5;234;1mtext\x1b[0m|\x1b[38;5;234;1mtext\x1b[0m|1|\x1b[48;5;61;4mtext\x1b[0m|"
              "\x1b[38;5;166;1mt\x1b[0m|256");
}

}  // namespace
