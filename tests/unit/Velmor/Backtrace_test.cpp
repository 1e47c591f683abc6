#include "Velmor/Backtrace.hpp"

#include <gtest/gtest.h>

#include <execinfo.h>

#include "Velmor/Exception.hpp"

namespace Velmor::Backtrace {
namespace {

// What the C library gives a refusal's frames, down to the process's start.
TEST(Backtrace, FramesReadByNameDownToTheEntry) {
    const std::vector<std::string_view> raw = {
        "rekindle_crond(_ZN6Velmor9Exception6createESt17basic_string_viewIcSt11char_traitsIcEE+0x3e) [0x55e8f675f0aa]",
        "rekindle_crond(+0xb7149) [0x55e8f675f149]",
        "rekindle_crond(_ZN6Velmor14ServiceManager4Base6statusB5cxx11Ev+0x91) [0x55e8f6790011]",
        "/usr/lib/velmor/Exim.so(_ZNK6Velmor3FooIiEclEi+0x10) [0x7f0000001010]",
        "rekindle_crond(_ZN6Velmor3BarltERKS0_+0x4) [0x55e8f6790100]",
        "rekindle_crond(plain_c_function+0x8) [0x55e8f6790200]",
        "rekindle_crond(_ZN7scripts13rekindle_base5entryEiPPc+0x2f) [0x55e8f67a0000]",
        "/lib/x86_64-linux-gnu/libc.so.6(+0x2724a) [0x7fe1bb5fc24a]",
        "/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85) [0x7fe1bb5fc305]",
        "rekindle_crond(_ZN6Velmor5AfterEv+0x4) [0x55e8f67ac371]",
        "rekindle_crond(+0x104371) [0x55e8f67ac371]",
    };
    const std::vector<std::string> want = {
        "Velmor::Exception::create",
        "Velmor::ServiceManager::Base::status",
        "Velmor::Foo<int>::operator()",
        "Velmor::Bar::operator<",
        "plain_c_function",
        "scripts::rekindle_base::entry",
    };
    EXPECT_EQ(readable_frames(raw), want);
    EXPECT_EQ(readable_frames({"[0x1234]", "prog() [0x1]", "prog(main+0x4) [0x2]", "prog(_ZN6Velmor1fEv) [0x3]"}),
              std::vector<std::string>{}) << "nothing is shown below main";
}

// A live trace: names only, never an address or an object file.
TEST(Backtrace, LiveTraceHasNoAddresses) {
    const auto e = Exception::create_raw("Timeout", "x");
    const auto trace = e.longmess();
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(trace.find("  at Velmor::Exception::create_raw\n"), std::string::npos) << trace;
    for (const char* absent : {"0x", "+", ".so", "__libc_start"}) EXPECT_EQ(trace.find(absent), std::string::npos) << trace;
}

}  // namespace
}  // namespace Velmor::Backtrace
