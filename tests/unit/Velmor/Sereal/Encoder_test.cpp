/*
 * Checks the encoder's documents in three ways: byte for byte against literals, by reading them
 * back with Decoder, and by handing them to a Perl script in a child process. The round trip and
 * the Perl check share the value built by sample(), and both compare through text_of(), whose form
 * the script's output must match. Depth is tested apart with nested(), since encoder and decoder
 * have different limits.
 */
#include "Velmor/Sereal/Encoder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/unit/support/Sanitizers.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/SerealText.hpp"
#include "Velmor/Sereal/Decoder.hpp"

// POSIX leaves this declaration to the program; run_perl() passes it on so that the child gets our
// environment.
extern char** environ;

namespace {

using Velmor::Array;
using Velmor::Object;
using Velmor::Value;
using Velmor::Sereal::Decoder;
using Velmor::Sereal::EncodeError;
using Velmor::Sereal::Encoder;
using Velmor::test::text_of;

// `depth` arrays, one inside the other (moved, not copied, at each level).
Value nested(int depth) {
    Value v = 1;
    // nested(0) is the bare 1, nested(2) is [[1]].
    for (int i = 0; i < depth; ++i) {
        Array outer;
        outer.push_back(std::move(v));
        v = Value(std::move(outer));
    }
    return v;
}

// Every kind of value, the edges of each encoding included.
Value sample() {
    // Twenty items here and seventeen keys below are more than the 15 that the one-byte array and
    // hash tags can count, so the forms with a separate length are written too.
    Array big;
    for (int i = 0; i < 20; ++i) big.push_back(i * 1000 - 3000);
    Object many;
    for (int i = 0; i < 17; ++i) many[fmt::format("k{}", i)] = i;
    // 15 and -16 are the last integers that fit in a single tag byte; 16 and -17 need a varint or
    // zigzag. Strings of 40 and more bytes pass the 31 that a short binary tag can count. The
    // string holding a zero byte is given its length, as the literal alone would end at the zero.
    return Value::object({
        {"null", nullptr},
        {"bools", Value::array({true, false})},
        {"ints", Value::array({0, 15, 16, -1, -16, -17, 300, -300, std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::min()})},
        {"uint", std::numeric_limits<std::uint64_t>::max()},
        {"reals", Value::array({1.5, 0.1, -0.0, 1e300, std::numeric_limits<double>::infinity()})},
        {"text", Value::array({"", "plain", "caf\xc3\xa9 \xe2\x82\xac", std::string(40, 'x')})},
        {"bytes", Value::array({"\xff\xfe", std::string("a\0b", 3), "caf\xe9" + std::string(40, 'y')})},
        {"caf\xc3\xa9", "utf-8 key"},
        {"bin\xff", "byte key"},
        // A byte key beside the same letter as UTF-8 text: two keys to every reader.
        {"twins", Value::object({{"\xe9", 1}, {"\xc3\xa9", 2}, {"caf\xc3\xa9", 3}})},
        {"empty", Value::array({Value(Array{}), Value(Object{})})},
        {"big", Value(big)},
        {"many", Value(many)},
        {"deep", nested(90)},
    });
}

TEST(SerealEncoder, WritesSmallestForms) {
    // 300 is the varint ac 02: 0x2c + 2 * 128. -300 is first zigzagged to 599, which gives d7 04:
    // 0x57 + 4 * 128. The hash literal is split after \x61 because the letter a would otherwise be
    // read as one more hex digit.
    struct Case {
        Value v;
        std::string body;
    } cases[] = {
        {1, "\x01"},
        {-1, "\x1f"},
        {300, "\x20\xac\x02"},
        {-300, "\x21\xd7\x04"},
        {nullptr, "\x25"},
        {true, "\x35"},
        {Value::array({1, 2, 3}), "\x43\x01\x02\x03"},
        {Value::object({{"a", 1}}), "\x51\x61" "a\x01"},
        {"\xff", "\x61\xff"},
        {"", "\x60"},
        {"\xc3\xa9", "\x27\x02\xc3\xa9"},
    };
    // The header needs its explicit length of 6, or the string would stop before the closing zero
    // byte.
    for (const auto& c : cases) EXPECT_EQ(Encoder::create().encode(c.v), std::string("=\xf3rl\x05\x00", 6) + c.body);
}

TEST(SerealEncoder, RoundTripsThroughOurDecoder) {
    Value v = sample();
    Value back = Decoder::create().decode(Encoder::create().encode(v));
    EXPECT_EQ(text_of(back), text_of(v));
    EXPECT_TRUE(back == v);
    // NaN is unequal to itself and would break the comparison above, so it is tested on its own
    // and kept out of sample().
    EXPECT_TRUE(std::isnan(Decoder::create().decode(Encoder::create().encode(std::nan(""))).as_double()));
}

// The reader's depth limit is the reader's: the document is written, and
// the decoder's refusal names the nesting.  Only data too deep to write is
// refused.
TEST(SerealEncoder, WritesNestingTheDecoderRefuses) {
    const Value at_limit = nested(Decoder::MAX_RECURSION_DEPTH);
    EXPECT_EQ(text_of(Decoder::create().decode(Encoder::create().encode(at_limit))), text_of(at_limit));
    // Encoded outside the try block: an error from the encoder must fail the test, not pass for
    // the decoder's refusal.
    const std::string deeper = Encoder::create().encode(nested(Decoder::MAX_RECURSION_DEPTH + 1));
    try {
        Decoder::create().decode(deeper);
        ADD_FAILURE() << "a document nested deeper than 100 was decoded";
    } catch (const Velmor::Sereal::DecodeError& e) {
        // Body positions count from 1: the 100 permitted levels take bytes 1 to 100, so the tag
        // refused is at 101.
        EXPECT_STREQ(e.what(), "Sereal document refused: nesting deeper than 100 at body position 101");
    }
    // ARRAYREF_1 for each level, then POS_1.  A thousand levels of values
    // are built and destroyed recursively: room for the sanitizer's frames.
    Velmor::test::run_with_stack(256u << 20, [] {
        EXPECT_EQ(Encoder::create().encode(nested(Encoder::MAX_DEPTH)),
                  std::string("=\xf3rl\x05\x00", 6) + std::string(Encoder::MAX_DEPTH, '\x41') + '\x01');
        EXPECT_THROW(Encoder::create().encode(nested(Encoder::MAX_DEPTH + 1)), EncodeError);
    });
}

// Runs perl with the argument vector, no shell; its standard output.
std::string run_perl(const std::vector<std::string>& args, int& status) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, apart from the copy that adddup2 places
    // on descriptor 1.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    // The pointers lead into args, which outlives the spawn; the cast only satisfies the signature
    // of posix_spawn.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // No PATH search is made, so args[0] has to be a full path. Failure comes back as the result,
    // not through errno.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the read loop would never see end of file.
    close(out[1]);
    std::string text;
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        // Waited for only after the output is drained: a child with more output than the pipe
        // holds would block in write and never exit.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        // WIFEXITED is false for -1, so the caller's check fails for a program that never started.
        status = -1;
    }
    close(out[0]);
    return text;
}

// The peer: Debian's Perl Sereal::Decoder reads our documents, with the
// same strict settings, into the same data.
TEST(SerealEncoder, PerlDecoderReadsOurDocuments) {
    std::string path = Velmor::test::scratch_template("sereal_encoder_test");
    // mkostemp writes the final name into path itself, which is then passed to Perl and to unlink.
    int fd = mkostemp(path.data(), O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Value v = sample();
    std::string doc = Encoder::create().encode(v);
    ASSERT_EQ(write(fd, doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
    close(fd);
    int status = 0;
    std::string text = run_perl({"/usr/bin/perl", SEREAL_FIXTURE_DIR "/sereal-fixtures.pl", "dump", path}, status);
    unlink(path.c_str());
    // Checked before the text, so a failing script is reported by its status and not as a
    // mismatch.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "perl status " << status;
    EXPECT_EQ(text, text_of(v) + "\n");
}

}  // namespace
