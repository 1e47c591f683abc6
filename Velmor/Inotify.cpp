#include "Velmor/Inotify.hpp"

#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Syscall.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {

namespace {

using FlagTable = std::vector<std::pair<std::string_view, std::uint32_t>>;

// Events, valid when adding a watch and in decoded events.
const FlagTable EVENTS = {
    {"ACCESS", 1},          {"MODIFY", 2},     {"ATTRIB", 4},        {"CLOSE_WRITE", 8},
    {"CLOSE_NOWRITE", 16},  {"OPEN", 32},      {"MOVED_FROM", 64},   {"MOVED_TO", 128},
    {"CREATE", 256},        {"DELETE", 512},   {"DELETE_SELF", 1024}, {"MOVE_SELF", 2048},
};

FlagTable with(const FlagTable& base, const FlagTable& more) {
    FlagTable out = base;
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// Only ever reported by the kernel.
const FlagTable READ_FLAGS = with(EVENTS, {{"UNMOUNT", 8192},
                                           {"Q_OVERFLOW", 16384},
                                           {"IGNORED", 32768},
                                           {"ISDIR", 1073741824}});
// Only accepted when adding.
const FlagTable ADD_FLAGS = with(EVENTS, {{"ONLYDIR", 16777216},
                                          {"DONT_FOLLOW", 33554432},
                                          {"EXCL_UNLINK", 67108864},
                                          {"MASK_ADD", 536870912},
                                          {"ONESHOT", 2147483648u},
                                          {"CLOSE", 24},
                                          {"MOVE", 192},
                                          {"ALL_EVENTS", 4095}});
const FlagTable INIT1_FLAGS = {{"CLOEXEC", IN_CLOEXEC}, {"NONBLOCK", IN_NONBLOCK}};

/// The kernel's event header: wd, mask, cookie, name length.
struct Header {
    std::int32_t wd;
    std::uint32_t mask;
    std::uint32_t cookie;
    std::uint32_t len;
};
static_assert(sizeof(Header) == 16 && sizeof(Header) == sizeof(inotify_event));

std::uint32_t mask_of(const FlagTable& table, const std::vector<std::string>& names) {
    std::uint32_t mask = 0;
    for (const auto& name : names) {
        const auto it = std::find_if(table.begin(), table.end(), [&](const auto& f) { return f.first == name; });
        if (it == table.end())
            throw Exception::create_raw("Inotify::UnknownFlag", "The inotify flag “" + name + "” is unknown.");
        mask |= it->second;
    }
    return mask;
}

}  // namespace

Inotify::Inotify(const std::vector<std::string>& flags) {
    // The descriptor never leaks into a program started later, whatever
    // the caller asked for.
    const std::uint32_t mask = mask_of(INIT1_FLAGS, flags) | IN_CLOEXEC;
    fd_.reset(static_cast<int>(Syscall::syscall("inotify_init1", {static_cast<long>(mask)})));
}

int Inotify::add(const std::string& path, const std::vector<std::string>& flags) {
    const std::uint32_t mask = mask_of(ADD_FLAGS, flags);
    const long wd = Syscall::syscall("inotify_add_watch", {static_cast<long>(fd_.get()),
                                                           reinterpret_cast<long>(path.c_str()),
                                                           static_cast<long>(mask)});
    if (wd < 1)
        throw Exception::create_raw("Inotify::WatchFailed",
                                    "The inotify watch on “" + path + "” failed: " + std::to_string(wd));
    watches_[static_cast<int>(wd)] = path;
    return static_cast<int>(wd);
}

void Inotify::remove(int wd) {
    Syscall::syscall("inotify_rm_watch", {static_cast<long>(fd_.get()), static_cast<long>(wd)});
}

std::vector<Inotify::Event> Inotify::poll() {
    std::vector<Event> events;
    std::string buf(POLL_SIZE, '\0');
    ssize_t n;
    {
        ErrnoGuard keep;
        n = detail::read_some(fd_.get(), buf.data(), buf.size());
        if (n < 0) {
            const int error = errno;
            if (error == EAGAIN) return events;  // a non-blocking instance with nothing queued
            if (error == EINTR) detail::check_term();
            throw Exception::create("Files::ReadFailed", Object{{"error", error}});
        }
    }
    std::size_t at = 0;
    const auto size = static_cast<std::size_t>(n);
    while (at + sizeof(Header) <= size) {
        Header h;
        std::memcpy(&h, buf.data() + at, sizeof h);
        at += sizeof h;
        if (h.len > size - at) break;  // the kernel never cuts an event; nothing to decode
        std::string name(buf.data() + at, h.len);
        at += h.len;
        while (!name.empty() && name.back() == '\0') name.pop_back();
        events.push_back(Event{h.wd, h.cookie, std::move(name), _mask_to_flags_ar(h.mask)});
    }
    return events;
}

std::vector<std::string> Inotify::_mask_to_flags_ar(std::uint32_t mask) {
    std::vector<std::string> names;
    for (const auto& [name, value] : READ_FLAGS)
        if (mask & value) names.emplace_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Velmor
