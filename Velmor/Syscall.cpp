/*
 * Makes raw system calls chosen by name: the name is looked up, the arguments are copied into a
 * fixed array, and the count selects the matching call. An unknown name or a seventh argument
 * throws before the kernel is entered. A failure becomes an exception holding the name, error and
 * arguments, since the guard covers the caller's errno.
 */
#include "Velmor/Syscall.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Syscall {

// A name must be entered here before syscall() accepts it.
const std::map<std::string_view, long, std::less<>> NAME_TO_NUMBER = {
    {"close", 3},        {"fcntl", 72},       {"getrlimit", 97},          {"getsid", 124},
    {"gettimeofday", 96}, {"inotify_add_watch", 254}, {"inotify_init1", 294}, {"inotify_rm_watch", 255},
    {"lchown", 94},      {"sendfile", 40},    {"setgroups", 116},         {"setresgid", 119},
    {"setresuid", 117},  {"setrlimit", 160},  {"setsid", 112},            {"splice", 275},
    {"umount2", 166},    {"write", 1},
};

void _die_unknown_syscall(std::string_view name) {
    throw PlainError("Unknown system call: “" + std::string(name) + "”");
}

long name_to_number(std::string_view name) {
    const auto it = NAME_TO_NUMBER.find(name);
    if (it == NAME_TO_NUMBER.end()) _die_unknown_syscall(name);
    return it->second;
}

long syscall(std::string_view name, std::initializer_list<long> args) {
    ErrnoGuard keep;
    const long number = name_to_number(name);
    long a[6] = {};
    std::size_t i = 0;
    for (const long v : args) {
        // Checked before the store, so a seventh value cannot run past the array.
        if (i == 6) throw PlainError("A system call takes at most six arguments.");
        a[i++] = v;
    }
    // Cleared so that the test after the call sees this call's error and no older one.
    errno = 0;
    long result;
    switch (i) {
        case 0: result = ::syscall(number); break;
        case 1: result = ::syscall(number, a[0]); break;
        case 2: result = ::syscall(number, a[0], a[1]); break;
        case 3: result = ::syscall(number, a[0], a[1], a[2]); break;
        case 4: result = ::syscall(number, a[0], a[1], a[2], a[3]); break;
        case 5: result = ::syscall(number, a[0], a[1], a[2], a[3], a[4]); break;
        // Six arguments: the loop above has already refused more.
        default: result = ::syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]); break;
    }
    if (result == -1 && errno != 0) {
        Array list;
        for (const long v : args) list.emplace_back(v);
        throw Exception::create("System::CallFailed",
                                Object{{"call", std::string(name)}, {"error", errno}, {"args", list}});
    }
    return result;
}

}  // namespace Velmor::Syscall
