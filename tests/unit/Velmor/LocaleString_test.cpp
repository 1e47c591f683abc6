/*
 * Tests a message that keeps its format and arguments apart and joins them only when shown as
 * text. Its JSON form is the finished text, or, while a guard object lives, a list from which thaw
 * can rebuild the message. The last test forces the stand-by path by naming a locale module that
 * does not exist, and clears the cached locale before and after so that neither side sees the
 * other's.
 */
#include "Velmor/LocaleString.hpp"

#include <gtest/gtest.h>

#include "Velmor/JSON.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace {

using Velmor::LocaleString;
using Velmor::Value;

std::vector<std::string> texts(const std::vector<Value>& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.push_back(v.to_string());
    return out;
}

TEST(LocaleString, KeepsFormatAndArgumentsUntilShown) {
    const auto m = LocaleString::make("[_1] ended with [_2].", "exim", 3);
    EXPECT_EQ(texts(m.to_list()), (std::vector<std::string>{"[_1] ended with [_2].", "exim", "3"}));
    EXPECT_EQ(m.to_string(), "exim ended with 3.");
    EXPECT_EQ(m.to_en_string(), "exim ended with 3.");
    // The clone keeps the format but replaces the whole argument list, so [_2] has no value left
    // and shows as nothing.
    const auto c = m.clone_with_args({Value("dovecot")});
    EXPECT_EQ(texts(c.to_list()), (std::vector<std::string>{"[_1] ended with [_2].", "dovecot"}));
    EXPECT_EQ(c.to_string(), "dovecot ended with .");
    EXPECT_THROW(LocaleString(""), Velmor::PlainError);
}

TEST(LocaleString, FreezeGuardSwitchesTheJsonForm) {
    const auto m = LocaleString::make("Took [_1] seconds.", 5);
    EXPECT_EQ(Velmor::JSON::Dump(m.TO_JSON()), "\"Took 5 seconds.\"");
    Value frozen;
    {
        auto guard = LocaleString::set_json_to_freeze();
        frozen = m.TO_JSON();
        // The class name comes first as a tag, then the raw format, then the arguments in their
        // own type: 5 stays a number.
        EXPECT_EQ(Velmor::JSON::Dump(frozen), "[\"Velmor::LocaleString\",\"Took [_1] seconds.\",5]");
    }
    // The guard's scope has ended, so the same message gives its text again.
    EXPECT_EQ(m.TO_JSON().to_string(), "Took 5 seconds.");

    EXPECT_EQ(LocaleString::is_frozen(frozen), 1);
    // The tag alone is not enough; a format has to follow it.
    EXPECT_EQ(LocaleString::is_frozen(Value::array({"Velmor::LocaleString"})), 0);
    EXPECT_EQ(LocaleString::is_frozen(Value::array({"Other::Class", "x"})), 0);
    EXPECT_EQ(LocaleString::is_frozen(Value("text")), 0);
    EXPECT_EQ(texts(LocaleString::thaw(frozen).to_list()), texts(m.to_list()));
    EXPECT_THROW(LocaleString::thaw(Value("not a list")), Velmor::PlainError);
}

TEST(LocaleString, WithoutTheLocaleComponentArgumentsAreStillFilledIn) {
    std::vector<std::string> warnings;
    Velmor::Local capture(Velmor::detail::warn_handler, std::function<void(const std::string&)>(
                                                    [&](const std::string& w) { warnings.push_back(w); }));
    Velmor::Local missing(LocaleString::LOCALE_MODULE, std::string("Velmor::NoSuchLocaleModule"));
    LocaleString::_clear_locale_cache();
    const auto m = LocaleString::make("[_1] is down.", "named");
    EXPECT_EQ(m.to_string(), "named is down.");
    EXPECT_EQ(m.to_string(), "named is down.");
    EXPECT_EQ(warnings.size(), 2u);  // the stand-by is not cached: each attempt retries
    LocaleString::_clear_locale_cache();
}

}  // namespace
