// Velmor::ReadMultipleFH: reads several descriptors at once until each has
// reached its end, or until a time-out, without letting one full pipe block
// another.  One poll() over all descriptors (no descriptor-number limit);
// deadlines on CLOCK_MONOTONIC.
//
// The descriptors stay the caller's: they are left open, in non-blocking
// mode.  The optional input feed is the exception: its descriptor is owned
// by the reader, written as it becomes writable, and closed at the end of
// the data (so that the child reading it sees end of file) or when reading
// ends.  Feeding and reading in one loop means a child that writes before it
// has read all its input never blocks the run.
//
// SIGTERM: a wait interrupted by it throws ExitRequest{143}; the caller owns
// whatever process writes the pipes and stops it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Velmor/Quill/IO/Callback/Write.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {

class ReadMultipleFH final {
  public:
    /// Where the data of one descriptor goes.
    struct ToFd {
        int fd;
    };
    using Target = std::variant<std::monostate,                 // collected in a buffer of the reader
                                std::string*,                   // appended to the caller's text
                                ToFd,                           // written to a descriptor as it arrives
                                Quill::IO::Callback::Write*>;  // written to an object handle as it arrives

    struct Entry {
        int fd;
        Target target = {};
    };

    /// Data written to a child's input while its output is read.
    struct Input {
        detail::UniqueFd fd = {};
        /// Fills the next chunk; false at the end of the data.
        std::function<bool(std::string& chunk)> next = {};
        /// Called when a write fails (error number, bytes of the current
        /// chunk still unwritten); expected to throw.
        std::function<void(int error, std::size_t unwritten)> on_write_error = {};
    };

    struct Options {
        std::vector<Entry> filehandles = {};
        /// Overall limit in seconds; 0 means none; 600 when not given.
        std::optional<double> timeout = {};
        /// Limit for a wait in which no descriptor has data; 0 means none.
        std::optional<double> read_timeout = {};
        std::optional<Input> input = {};
    };

    static constexpr double DEFAULT_TIMEOUT = 600;
    static constexpr double DEFAULT_READ_TIMEOUT = 0;
    static constexpr std::size_t CHUNK = 131072;

    /// Reads until every descriptor ended or a limit expired.  Throws
    /// PlainError for a negative limit or a descriptor below 0, a
    /// Files::ReadFailed / Files::WriteFailed exception for a read or write
    /// error (errors of the output targets included), what the input's
    /// on_write_error throws, and ExitRequest{143} on SIGTERM.
    explicit ReadMultipleFH(Options options);

    /// The collected data of fd; nullptr for a descriptor with an output
    /// target or one that was not read.
    const std::string* get_buffer(int fd) const;
    /// 1 when every descriptor reached its end.
    int did_finish() const { return _finished ? 1 : 0; }
    /// The seconds of the limit that expired; 0 when none did.
    double timed_out() const { return _timed_out; }

    /// The limit of one wait: none when neither limit applies.
    static std::optional<double> _get_shortest_timeout(std::optional<double> time_left, double read_timeout);

  private:
    std::map<int, std::string> own_buffers_;
    std::map<int, std::string*> _fh_buffer;
    double _timed_out = 0;
    bool _finished = false;
};

}  // namespace Velmor
