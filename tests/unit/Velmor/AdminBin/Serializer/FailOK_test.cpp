#include "Velmor/AdminBin/Serializer/FailOK.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/unit/support/ScratchDir.hpp"

namespace {

namespace FailOK = Velmor::AdminBin::Serializer::FailOK;
using Velmor::AdminBin::Serializer::Handle;

class SerializerFailOK : public ::testing::Test {
  protected:
    void SetUp() override { FailOK::_loaded = false; }
    void TearDown() override { FailOK::_loaded = false; }
    Velmor::test::ScratchDir dir{"failok"};
};

TEST_F(SerializerFailOK, LoadsNothingBeforeTheModuleIsLoaded) {
    std::string good = dir.file("cache", R"({"user":["x",1]})");
    EXPECT_FALSE(FailOK::LoadFile(good, good).has_value());
    EXPECT_FALSE(FailOK::is_loaded());  // LoadFile never loads it
    EXPECT_EQ(FailOK::LoadModule(), 1);
    EXPECT_EQ(FailOK::LoadModule(), 1);
    auto data = FailOK::LoadFile(good, good);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->find("user")->at(1).as_int(), 1);
}

TEST_F(SerializerFailOK, GivesNothingForAnyLoadingError) {
    FailOK::LoadModule();
    std::string bad = dir.file("bad", "{\"user\":");
    std::string empty = dir.file("empty", "");
    for (const std::string& path : {bad, empty, dir.path() + "/missing"}) {
        SCOPED_TRACE(path);
        errno = 7;
        EXPECT_FALSE(FailOK::LoadFile(path, path).has_value());
        EXPECT_EQ(errno, 7);
    }
}

TEST_F(SerializerFailOK, ReadsAnOpenHandle) {
    FailOK::LoadModule();
    std::string path = dir.file("cache", "[1,2]");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto data = FailOK::LoadFile(Handle{fd}, path);
    close(fd);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->as_array().size(), 2u);
}

}  // namespace
