// The web-server packaging flag, on a real file.
#include "Velmor/Config/Httpd/WS4.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "Velmor/Local.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace Velmor::Config {
namespace {

using test::put_file;

TEST(WS4, TheWebServerPackagingAnswerStaysUntilReset) {
    test::ScratchDir dir;
    Local<std::string> flag(Httpd::WS4::_FLAG_FILE, dir / "ws4");
    // The answer is kept in static state, so one left by earlier code in this process must go
    // first.
    Httpd::WS4::reset_cache();
    EXPECT_EQ(Httpd::WS4::is_ws4(), 0);
    put_file(dir / "ws4", "");
    EXPECT_EQ(Httpd::WS4::is_ws4(), 0);
    // The underscored call looks at the disk afresh, whereas is_ws4() still repeats the 0 it found
    // before the file existed.
    EXPECT_EQ(Httpd::WS4::_is_ws4(), 1);
    Httpd::WS4::reset_cache();
    EXPECT_EQ(Httpd::WS4::is_ws4(), 1);
    std::filesystem::remove(dir / "ws4");
    EXPECT_EQ(Httpd::WS4::is_ws4(), 1);
    Httpd::WS4::reset_cache();
    EXPECT_EQ(Httpd::WS4::is_ws4(), 0);
}

}  // namespace
}  // namespace Velmor::Config
