#include "Velmor/Pkgr.hpp"

#include <gtest/gtest.h>

#include "Velmor/Pkgr/Apt.hpp"

namespace {

TEST(PkgrApt, RealDpkg) {
    Velmor::Pkgr::Apt apt;
    EXPECT_TRUE(apt.get_package_version("bash"));
}

}  // namespace
