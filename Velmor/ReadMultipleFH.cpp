#include "Velmor/ReadMultipleFH.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor {

namespace {

[[noreturn]] void throw_io(const char* type, int fd, int error, std::size_t length = 0) {
    Object params{{"error", error}, {"path", "descriptor " + std::to_string(fd)}};
    if (length) params["length"] = static_cast<unsigned long>(length);
    throw Exception::create(type, std::move(params));
}

// Writes all of data to a descriptor target.  A full non-blocking target is
// waited for, at most limit seconds (none: no limit).
void write_all(int fd, std::string_view data, std::optional<double> limit) {
    for (;;) {
        detail::check_term();
        const auto written = detail::write_all(fd, data);
        data.remove_prefix(written.bytes);
        if (written.ok()) return;
        if (written.error == EINTR) continue;  // SIGTERM: check_term ends the command
        if (written.error == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, detail::poll_timeout_ms(limit));
            if (r == 0) throw Exception::create("Timeout", "The output did not become writable in time.", {});
            if (r < 0 && errno != EINTR) throw_io("Files::WriteFailed", fd, errno, data.size());
            continue;
        }
        throw_io("Files::WriteFailed", fd, written.error, data.size());
    }
}

static_assert(ReadMultipleFH::CHUNK <= detail::READ_APPEND_MAX, "one read takes a whole chunk");

struct Watched {
    ReadMultipleFH::Target target;
    std::string* buffer;
};

}  // namespace

std::optional<double> ReadMultipleFH::_get_shortest_timeout(std::optional<double> time_left, double read_timeout) {
    const bool no_left = !time_left || *time_left == 0;
    if (no_left && read_timeout == 0) return std::nullopt;
    if (!time_left) return read_timeout;
    if (read_timeout == 0 || *time_left <= read_timeout) return time_left;
    return read_timeout;
}

namespace {

// One watch per descriptor; a descriptor given twice takes the later entry.
std::map<int, Watched> watch_all(const std::vector<ReadMultipleFH::Entry>& entries,
                                 std::map<int, std::string>& own_buffers, std::map<int, std::string*>& fh_buffer) {
    std::map<int, Watched> watched;
    for (const auto& entry : entries) {
        if (entry.fd < 0) throw PlainError("A multi-handle read needs open descriptors.");
        if (!detail::set_non_blocking(entry.fd)) throw_io("Files::FcntlFailed", entry.fd, errno);
        std::string* buffer = nullptr;
        if (auto* text = std::get_if<std::string*>(&entry.target)) {
            if (*text == nullptr) throw PlainError("A multi-handle read target must be a text or a handle.");
            buffer = *text;
        } else {
            own_buffers[entry.fd].clear();
            buffer = &own_buffers[entry.fd];
        }
        if (auto* h = std::get_if<Quill::IO::Callback::Write*>(&entry.target); h && *h == nullptr)
            throw PlainError("A multi-handle read target must be a text or a handle.");
        watched[entry.fd] = Watched{entry.target, buffer};
        fh_buffer[entry.fd] = buffer;
    }
    return watched;
}

// The input feed: chunks written to the child's input as it becomes
// writable; closing the descriptor at the end of the data tells the child.
class InputFeed {
  public:
    explicit InputFeed(std::optional<ReadMultipleFH::Input> input) : input_(std::move(input)) {
        if (!input_) return;
        // A reader that has gone away shows as EPIPE, not as a fatal signal.
        no_sigpipe_.emplace(SIGPIPE, SIG_IGN);
        if (!input_->fd || !detail::set_non_blocking(input_->fd.get()))
            throw_io("Files::FcntlFailed", input_->fd.get(), errno);
        refill();
    }

    bool active() const { return input_.has_value(); }
    int fd() const { return input_->fd.get(); }

    // The descriptor is writable: one write of the current chunk.
    void write_ready() {
        const ssize_t n = ::write(fd(), chunk_.data() + done_, chunk_.size() - done_);
        if (n > 0) {
            done_ += static_cast<std::size_t>(n);
            refill();
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Not writable after all; the next pass tries again.
        } else {
            const int err = n < 0 ? errno : EIO;
            const int target = fd();
            const std::size_t unwritten = chunk_.size() - done_;
            auto handler = std::move(input_->on_write_error);
            end();
            if (!handler) throw_io("Files::WriteFailed", target, err, unwritten);
            handler(err, unwritten);
        }
    }

  private:
    void end() {
        if (input_) input_->fd.reset();
        input_.reset();
    }
    void refill() {
        while (input_ && done_ == chunk_.size()) {
            chunk_.clear();
            done_ = 0;
            if (!input_->next(chunk_)) end();
        }
    }

    std::optional<ReadMultipleFH::Input> input_;
    std::optional<detail::ScopedSignal> no_sigpipe_;
    std::string chunk_;
    std::size_t done_ = 0;
};

// The descriptor is readable: one chunk into its buffer, passed on to its
// target when it has one.  A descriptor at its end is no longer watched.
void read_ready(int fd, std::map<int, Watched>& watched, double read_timeout) {
    const auto it = watched.find(fd);
    if (it == watched.end()) return;
    std::string& buffer = *it->second.buffer;
    const ssize_t n = detail::read_append(fd, buffer, ReadMultipleFH::CHUNK);
    if (n < 0) {
        const int err = errno;
        if (err == EAGAIN || err == EINTR) return;
        throw_io("Files::ReadFailed", fd, err);
    }
    if (n == 0) {
        watched.erase(it);
        return;
    }
    if (auto* to_fd = std::get_if<ReadMultipleFH::ToFd>(&it->second.target)) {
        const std::string data = std::move(buffer);
        buffer.clear();
        write_all(to_fd->fd, data, read_timeout > 0 ? std::optional<double>(read_timeout) : std::nullopt);
    } else if (auto* handle = std::get_if<Quill::IO::Callback::Write*>(&it->second.target)) {
        const std::string data = std::move(buffer);
        buffer.clear();
        (*handle)->write(data);
    }
}

}  // namespace

ReadMultipleFH::ReadMultipleFH(Options options) {
    const double timeout = options.timeout.value_or(DEFAULT_TIMEOUT);
    const double read_timeout = options.read_timeout.value_or(DEFAULT_READ_TIMEOUT);
    if (!(timeout >= 0) || !(read_timeout >= 0) || std::isinf(read_timeout))
        throw PlainError("The time-outs of a multi-handle read must be numbers of seconds, 0 or more.");

    std::map<int, Watched> watched = watch_all(options.filehandles, own_buffers_, _fh_buffer);
    InputFeed input(std::move(options.input));

    const auto deadline = detail::Deadline::after_unless_zero(timeout);
    bool finished = watched.empty() && !input.active();
    std::vector<pollfd> fds;
    while (!finished && !deadline.passed()) {
        detail::check_term();
        const auto left = deadline.left();
        const auto wait = _get_shortest_timeout(left ? std::optional<double>(std::max(*left, 1e-3)) : std::nullopt,
                                                read_timeout);
        fds.clear();
        for (const auto& [fd, w] : watched) fds.push_back({fd, POLLIN, 0});
        if (input.active()) fds.push_back({input.fd(), POLLOUT, 0});
        const int ready = ::poll(fds.data(), fds.size(), detail::poll_timeout_ms(wait));
        if (ready == 0) {
            // The wait ran out: which limit was it?
            _timed_out = (wait && read_timeout > 0 && *wait == read_timeout) ? read_timeout : timeout;
            break;
        }
        if (ready < 0) {
            // An interrupted wait reads nothing; its time still counts.
            if (errno == EINTR) continue;
            throw PlainError(std::string("The wait for output failed: ") + errno_text(errno));
        }
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.revents & POLLNVAL) throw PlainError("A multi-handle read was given a closed descriptor.");
            if (input.active() && p.fd == input.fd())
                input.write_ready();
            else
                read_ready(p.fd, watched, read_timeout);
        }
        if (watched.empty() && !input.active()) finished = true;
    }

    // A descriptor given twice counts with its later entry.
    std::map<int, const Target*> final_target;
    for (const auto& entry : options.filehandles) final_target[entry.fd] = &entry.target;
    for (const auto& [fd, target] : final_target) {
        if (std::holds_alternative<ToFd>(*target) || std::holds_alternative<Quill::IO::Callback::Write*>(*target)) {
            _fh_buffer.erase(fd);
            own_buffers_.erase(fd);
        }
    }
    _finished = finished;
    if (!finished && _timed_out == 0 && deadline.passed()) _timed_out = timeout;
}

const std::string* ReadMultipleFH::get_buffer(int fd) const {
    const auto it = _fh_buffer.find(fd);
    return it == _fh_buffer.end() ? nullptr : it->second;
}

}  // namespace Velmor
