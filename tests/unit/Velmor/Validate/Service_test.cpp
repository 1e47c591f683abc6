// Service names.
#include "Velmor/Validate/Service.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Velmor::Validate {
namespace {

using namespace std::string_literals;

TEST(ServiceName, AllowedCharactersOnly) {
    for (const char* good : {"exim", "velmor_php_fpm", "Apache-2", "x"}) EXPECT_TRUE(Service::is_valid(good)) << good;
    for (const char* bad : {"", "a.b", "a/b", "..", "ex im", "caf\xc3\xa9", "a\nb"})
        EXPECT_FALSE(Service::is_valid(bad)) << bad;
    // The s suffix keeps all three bytes; a plain literal would end at the null and leave "a",
    // which has only allowed characters.
    EXPECT_FALSE(Service::is_valid("a\0b"s));
}

}  // namespace
}  // namespace Velmor::Validate
