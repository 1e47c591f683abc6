// Velmor::Inotify: one Linux inotify instance, with flags named by words.
//
// The object owns the instance's descriptor (always close-on-exec, whatever
// the flags say) and closes it when destroyed.  Callers wait on fileno()
// with their own poll and then read the decoded events with poll().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {

class Inotify {
  public:
    /// Bytes taken by one read.
    static constexpr std::size_t POLL_SIZE = 65536;

    struct Event {
        int wd = 0;
        std::uint32_t cookie = 0;
        std::string name;                ///< file within a watched directory; "" for a watched file
        std::vector<std::string> flags;  ///< names of the event's bits, sorted
    };

    /// Instance flags: "CLOEXEC", "NONBLOCK".  An unknown name throws
    /// Inotify::UnknownFlag before any system call.
    explicit Inotify(const std::vector<std::string>& flags = {});

    /// Adds a watch for the named events and add flags (ACCESS, MODIFY,
    /// ATTRIB, CLOSE_WRITE, CLOSE_NOWRITE, CLOSE, OPEN, MOVED_FROM, MOVED_TO,
    /// MOVE, CREATE, DELETE, DELETE_SELF, MOVE_SELF, ALL_EVENTS, ONLYDIR,
    /// DONT_FOLLOW, EXCL_UNLINK, MASK_ADD, ONESHOT).  Inotify::UnknownFlag,
    /// System::CallFailed, Inotify::WatchFailed.
    int add(const std::string& path, const std::vector<std::string>& flags);
    /// Drops a watch (System::CallFailed when the kernel refuses).
    void remove(int wd);
    /// The events of one read, in kernel order.  Blocks on a blocking
    /// instance; a non-blocking one with nothing queued gives none.
    /// Files::ReadFailed on a failed read.
    std::vector<Event> poll();
    int fileno() const { return fd_.get(); }
    const std::map<int, std::string>& watches() const { return watches_; }

    /// The sorted names of the event bits in a mask.
    static std::vector<std::string> _mask_to_flags_ar(std::uint32_t mask);

  private:
    detail::UniqueFd fd_;
    std::map<int, std::string> watches_;
};

}  // namespace Velmor
