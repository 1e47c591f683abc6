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

ReadMultipleFH::ReadMultipleFH(Options options) {
    const double timeout = options.timeout.value_or(DEFAULT_TIMEOUT);
    const double read_timeout = options.read_timeout.value_or(DEFAULT_READ_TIMEOUT);
    if (!(timeout >= 0) || !(read_timeout >= 0) || std::isinf(read_timeout))
        throw PlainError("The time-outs of a multi-handle read must be numbers of seconds, 0 or more.");

    // One watch per descriptor; a descriptor given twice takes the later entry.
    std::map<int, Watched> watched;
    for (auto& entry : options.filehandles) {
        if (entry.fd < 0) throw PlainError("A multi-handle read needs open descriptors.");
        if (!detail::set_non_blocking(entry.fd)) throw_io("Files::FcntlFailed", entry.fd, errno);
        std::string* buffer = nullptr;
        if (auto* text = std::get_if<std::string*>(&entry.target)) {
            if (*text == nullptr) throw PlainError("A multi-handle read target must be a text or a handle.");
            buffer = *text;
        } else {
            own_buffers_[entry.fd].clear();
            buffer = &own_buffers_[entry.fd];
        }
        if (auto* h = std::get_if<Quill::IO::Callback::Write*>(&entry.target); h && *h == nullptr)
            throw PlainError("A multi-handle read target must be a text or a handle.");
        watched[entry.fd] = Watched{entry.target, buffer};
        _fh_buffer[entry.fd] = buffer;
    }

    std::optional<Input> input = std::move(options.input);
    std::string chunk;
    std::size_t chunk_done = 0;
    // A reader that has gone away shows as EPIPE, not as a fatal signal.
    std::unique_ptr<detail::ScopedSignal> no_sigpipe;
    if (input) {
        no_sigpipe = std::make_unique<detail::ScopedSignal>(SIGPIPE, SIG_IGN);
        if (!input->fd || !detail::set_non_blocking(input->fd.get())) throw_io("Files::FcntlFailed", input->fd.get(), errno);
    }
    // The end of the input data: closing the descriptor tells the child.
    auto end_input = [&] {
        if (input) input->fd.reset();
        input.reset();
    };
    auto refill = [&] {
        while (input && chunk_done == chunk.size()) {
            chunk.clear();
            chunk_done = 0;
            if (!input->next(chunk)) end_input();
        }
    };
    refill();

    const auto deadline = detail::Deadline::after_unless_zero(timeout);
    bool finished = watched.empty() && !input;
    std::vector<pollfd> fds;
    std::vector<int> order;

    while (!finished && !deadline.passed()) {
        detail::check_term();
        const auto left = deadline.left();
        const auto wait = _get_shortest_timeout(left ? std::optional<double>(std::max(*left, 1e-3)) : std::nullopt,
                                                read_timeout);
        fds.clear();
        for (const auto& [fd, w] : watched) fds.push_back({fd, POLLIN, 0});
        if (input) fds.push_back({input->fd.get(), POLLOUT, 0});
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
            if (input && p.fd == input->fd.get()) {
                const ssize_t n = ::write(p.fd, chunk.data() + chunk_done, chunk.size() - chunk_done);
                if (n > 0) {
                    chunk_done += static_cast<std::size_t>(n);
                    refill();
                } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    // Not writable after all; the next pass tries again.
                } else {
                    const int err = n < 0 ? errno : EIO;
                    const std::size_t unwritten = chunk.size() - chunk_done;
                    auto handler = std::move(input->on_write_error);
                    end_input();
                    if (!handler) throw_io("Files::WriteFailed", p.fd, err, unwritten);
                    handler(err, unwritten);
                }
                continue;
            }
            const auto it = watched.find(p.fd);
            if (it == watched.end()) continue;
            std::string& buffer = *it->second.buffer;
            const std::size_t old = buffer.size();
            buffer.resize(old + CHUNK);
            const ssize_t n = ::read(p.fd, buffer.data() + old, CHUNK);
            if (n < 0) {
                const int err = errno;
                buffer.resize(old);
                if (err == EAGAIN || err == EINTR) continue;
                throw_io("Files::ReadFailed", p.fd, err);
            }
            buffer.resize(old + static_cast<std::size_t>(n));
            if (n == 0) {
                watched.erase(it);
                continue;
            }
            if (auto* to_fd = std::get_if<ToFd>(&it->second.target)) {
                const std::string data = std::move(buffer);
                buffer.clear();
                write_all(to_fd->fd, data,
                          read_timeout > 0 ? std::optional<double>(read_timeout) : std::nullopt);
            } else if (auto* handle = std::get_if<Quill::IO::Callback::Write*>(&it->second.target)) {
                const std::string data = std::move(buffer);
                buffer.clear();
                (*handle)->write(data);
            }
        }
        if (watched.empty() && !input) finished = true;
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
