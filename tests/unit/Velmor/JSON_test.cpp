/*
 * Exercises the JSON front end from text to value and back: loading from strings, paths and open
 * handles, the several dump styles, and the forms that return null or 0 where others throw.
 * Strings, scratch files, unlinked temporary files and pipes fed by a forked child serve as
 * sources. Much of it rests on the difference between a path, which is read whole and must be a
 * plain file, and a handle, which is read from its current position.
 */
#include "Velmor/JSON.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace {

namespace JSON = Velmor::JSON;
using Velmor::Value;

// Gives each test a scratch directory of its own and short helpers to write and read files in it.
class JSONFiles : public ::testing::Test {
  protected:
    std::string file(const std::string& name, const std::string& content) { return scratch_.file(name, content); }
    static std::string slurp(const std::string& path) { return Velmor::test::ScratchDir::slurp(path); }

    Velmor::test::ScratchDir scratch_{"json"};
    // Initialised from scratch_, so it has to stay declared after it: members are set up in the
    // order of their declaration.
    const std::string& dir_ = scratch_.path();
};

// A pipe whose writer child sends `content` and then closes.
Velmor::detail::UniqueFd pipe_with(const std::string& content, pid_t& child) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const char* p = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            // A pipe may take only part of a large text at a time, so the loop moves on by what
            // was accepted.
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) ::_exit(1);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end had to be closed first, since a reader sees the end of the data only
    // when no write end is left open.
    return Velmor::detail::UniqueFd(fds[0]);
}

// The writer may have finished or may still be blocked on a full pipe. The signal settles both
// cases, and an unreaped child keeps its PID, so nothing else can be hit.
void reap(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(JSON, LoadRewritesEscapesIntoTheCallersText) {
    struct Case {
        std::string text;
        Value value;
    };
    const Case cases[] = {
        {R"("\u00e9")", Value("\xc3\xa9")},
        {R"("a\u0022b")", Value("a\"b")},
        {R"("\ud83d\ude00")", Value("\xf0\x9f\x98\x80")},
        {R"("\\u00e9")", Value("\\u00e9")},
        {"[\"caf\xe9\",null]", Value::array({Value("caf\xe9"), Value()})},
        {"null", Value()},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(JSON::Load(text), c.value) << c.text;
    }
    std::string text = R"(["\u00e9"])";
    JSON::Load(text);
    EXPECT_EQ(text, "[\"\xc3\xa9\"]");
    EXPECT_THROW(JSON::Load(std::string_view(R"("\udc00")")), Velmor::PlainError);
    EXPECT_EQ(JSON::LoadRelaxed(std::string_view("[1,] # note")), Value::array({Value(1)}));
}

TEST(JSON, ParseFailureNamesThePathAndKeepsOnlyAShortText) {
    const std::string secret(10000, 'x');
    try {
        // The closing brace is missing, so parsing fails only after the whole 10000-byte value.
        // The error may quote fewer than 300 characters of it.
        JSON::Load(std::string_view("{\"pass\":\"" + secret + "\"") , std::string("/etc/p.json"));
        FAIL();
    } catch (const Velmor::Exception& e) {
        EXPECT_EQ(e.type(), "JSONParseFailed");
        EXPECT_EQ(e.get("path"), Value("/etc/p.json"));
        EXPECT_FALSE(e.get("parser_error").as_string().empty());
        EXPECT_LT(e.get("data").as_string().size(), 300u);
        EXPECT_EQ(e.to_string().find(secret.substr(0, 300)), std::string::npos);
    }
    try {
        JSON::Load(std::string_view("["));
        FAIL();
    } catch (const Velmor::Exception& e) {
        EXPECT_TRUE(e.get("path").is_null());
    }
}

TEST(JSON, Dumps) {
    EXPECT_EQ(JSON::Dump(Value(5)), "5");
    EXPECT_EQ(JSON::Dump(Value("t")), "\"t\"");
    EXPECT_EQ(JSON::Dump(JSON::true_()), "true");
    // Escaping the slash keeps the text from closing a script element when it is placed inside an
    // HTML page.
    EXPECT_EQ(JSON::SafeDump(Value("</script>")), R"("<\/script>")");
    Value map = Value::object({{"b", Value(1)}, {"a", Value::array({Value(), Value(2.5)})}});
    EXPECT_EQ(JSON::canonical_dump(map), R"({"a":[null,2.5],"b":1})");
    EXPECT_EQ(JSON::pretty_dump(map), "{\n   \"a\" : [\n      null,\n      2.5\n   ],\n   \"b\" : 1\n}\n");
    EXPECT_EQ(JSON::pretty_canonical_dump(map), JSON::pretty_dump(map));
}

TEST(JSON, SniffingLeavesTheHandleWhereItWas) {
    EXPECT_EQ(JSON::looks_like_json(std::string_view(" \n{\"a\":1}")), 1);
    // Scalars are valid JSON and still give 0 here, as do empty and blank texts.
    for (const char* no : {"-1", "true", "", "   ", "null"}) EXPECT_EQ(JSON::looks_like_json(std::string_view(no)), 0) << no;
    std::string path = Velmor::test::scratch_template("json_sniff");
    // mkostemp writes the chosen name into the string, which is then unlinked; the file lives on
    // until the descriptor is closed.
    Velmor::detail::UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
    ::unlink(path.c_str());
    const std::string content = "0123456789  {\"a\":1}";
    ASSERT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // From offset 10 the text is two spaces and an object. Sniffing from the start would meet
    // digits instead, and sniffing that moved the position would spoil the load that follows.
    ASSERT_EQ(::lseek(fd.get(), 10, SEEK_SET), 10);
    EXPECT_EQ(JSON::looks_like_json(JSON::Handle{fd.get()}), 1);
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 10);
    EXPECT_EQ(JSON::LoadFile(JSON::Handle{fd.get()}), Value::object({{"a", Value(1)}}));
}

TEST_F(JSONFiles, LoadFileFromPathsAndHandles) {
    EXPECT_EQ(JSON::LoadFile(file("ok.json", R"({"k":"\u00e9"})")), Value::object({{"k", Value("\xc3\xa9")}}));
    EXPECT_EQ(JSON::LoadFileRelaxed(file("rel.json", "[1,]")), Value::array({Value(1)}));

    const std::string empty = file("empty.json", "");
    try {
        JSON::LoadFile(empty);
        FAIL();
    } catch (const Velmor::PlainError& e) {
        EXPECT_NE(std::string(e.what()).find(empty), std::string::npos);
    }
    EXPECT_THROW(JSON::LoadFile(dir_ + "/missing.json"), Velmor::PlainError);

    pid_t child;
    // The writer sends nothing, so the handle ends at once. An empty handle reports
    // JSONParseFailed with a made-up path naming the descriptor, while the empty file above gave a
    // PlainError naming its path.
    Velmor::detail::UniqueFd fd = pipe_with("", child);
    EXPECT_THROW(
        try { JSON::LoadFile(JSON::Handle{fd.get()}); } catch (const Velmor::Exception& e) {
            EXPECT_EQ(e.type(), "JSONParseFailed");
            EXPECT_EQ(e.get("path"), Value("<file descriptor " + std::to_string(fd.get()) + ">"));
            throw;
        },
        Velmor::Exception);
    reap(child);

    const std::string damaged = file("damaged.json", "{\"a\":");
    try {
        // The second argument replaces the real path in the error.
        JSON::LoadFile(damaged, std::string("shown"));
        FAIL();
    } catch (const Velmor::Exception& e) {
        EXPECT_EQ(e.get("path"), Value("shown"));
    }
    // A parse failure, a missing file and an empty file all come back as null, the same value a
    // file holding "null" would give.
    EXPECT_TRUE(JSON::FailOK::LoadFile(damaged).is_null());
    EXPECT_TRUE(JSON::FailOK::LoadFile(dir_ + "/missing.json").is_null());
    EXPECT_TRUE(JSON::FailOK::LoadFile(empty).is_null());
    EXPECT_EQ(JSON::FailOK::LoadFile(file("good.json", "[2]")), Value::array({Value(2)}));
    EXPECT_EQ(JSON::FailOK::LoadJSONModule(), 1);

    // The byte e9 followed by a quote is not valid UTF-8: LoadFile passes it through,
    // LoadFileNoSetUTF8 refuses it.
    const std::string latin1 = file("latin1.json", "[\"caf\xe9\"]");
    EXPECT_EQ(JSON::LoadFile(latin1), Value::array({Value("caf\xe9")}));
    EXPECT_THROW(JSON::LoadFileNoSetUTF8(latin1), Velmor::PlainError);
    EXPECT_EQ(JSON::LoadFileNoSetUTF8(file("utf8.json", "[\"caf\xc3\xa9\"]")), Value::array({Value("caf\xc3\xa9")}));
}

TEST_F(JSONFiles, PathsThatAreNoPlainFilesAreRefusedWithoutReading) {
    ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    // /dev/zero never ends: read whole, it would exhaust the memory.
    for (const std::string& path : {dir_ + "/sub", dir_ + "/fifo", std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        try {
            JSON::LoadFile(path);
            ADD_FAILURE() << "loaded";
        } catch (const Velmor::PlainError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
        EXPECT_TRUE(JSON::FailOK::LoadFile(path).is_null());
    }
}

TEST_F(JSONFiles, SafeLoadFileStopsAtTheLimitForHandlesOnly) {
    // A valid document of 100000 bytes: ["xxxx...x"]
    const std::string big = "[\"" + std::string(100000 - 4, 'x') + "\"]";
    pid_t child;
    Velmor::detail::UniqueFd fd = pipe_with(big, child);
    // The document is cut at the limit and so has no closing quote or bracket, which makes the
    // parse fail.
    EXPECT_THROW(JSON::SafeLoadFile(JSON::Handle{fd.get()}), Velmor::Exception);
    // Exactly the limit was taken; the rest is still in the pipe.
    std::string rest;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) rest.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(rest.size(), big.size() - JSON::MAX_LOAD_LENGTH);
    reap(child);

    // A file given by its path has an end: it is read whole.
    const std::string path = file("big.json", big);
    EXPECT_EQ(JSON::SafeLoadFile(path), JSON::Load(big));
    // An explicit limit does not shorten a file given by its path either.
    EXPECT_EQ(JSON::LoadFileNoSetUTF8(path, JSON::MAX_LOAD_LENGTH), JSON::Load(big));
    EXPECT_EQ(JSON::LoadFile(path).at(0).as_string().size(), big.size() - 4);
    // The four characters taken off are the brackets and quotes, so the document is exactly as
    // long as the limit and must still load.
    const std::string small = "[\"" + std::string(JSON::MAX_LOAD_LENGTH - 4, 'y') + "\"]";
    EXPECT_EQ(JSON::SafeLoadFile(file("small.json", small)), JSON::Load(small));
}

TEST_F(JSONFiles, DumpFileReportsFailures) {
    const Value data = Value::object({{"a", Value("b/c")}});
    const std::string path = dir_ + "/out.json";
    EXPECT_EQ(JSON::DumpFile(path, data), 1);
    EXPECT_EQ(slurp(path), R"({"a":"b/c"})");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Tightening the mode between two dumps shows that the second replaces the content and keeps
    // the permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(JSON::DumpFile(path, Value(1)), 1);
    EXPECT_EQ(slurp(path), "1");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a private file stays private";
    EXPECT_EQ(JSON::DumpFile(dir_ + "/no/such/dir.json", data), 0);

    // Writes to /dev/full fail with "no space left", so this reaches the write error rather than
    // the open error above; both return 0.
    Velmor::detail::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    EXPECT_EQ(JSON::DumpFile(JSON::Handle{full.get()}, data), 0);

    std::string tmpl = Velmor::test::scratch_template("json_dump");
    Velmor::detail::UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    ::unlink(tmpl.c_str());
    EXPECT_EQ(JSON::DumpFile(JSON::Handle{fd.get()}, data), 1);
    ::lseek(fd.get(), 0, SEEK_SET);
    EXPECT_EQ(JSON::LoadFile(JSON::Handle{fd.get()}), data);
}

}  // namespace
