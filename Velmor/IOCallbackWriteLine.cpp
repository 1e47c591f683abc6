#include "Velmor/IOCallbackWriteLine.hpp"

#include <exception>

#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor {

IOCallbackWriteLine::Buffer::Buffer(LineCallback callback) : callback_(std::move(callback)) {}

IOCallbackWriteLine::Buffer::~Buffer() {
    if (!pending_.empty()) Velmor::detail::warn("Line buffer destroyed with text left: " + pending_);
}

int IOCallbackWriteLine::Buffer::feed(std::string_view text) {
    pending_.append(text);
    // Only the newly appended part can hold a new newline.
    std::size_t start = 0;
    try {
        for (std::size_t nl = pending_.find('\n', scanned_); nl != std::string::npos;
             nl = pending_.find('\n', nl + 1)) {
            const std::size_t from = start;
            start = nl + 1;  // a line handed to the callback is consumed, even when it throws
            callback_(std::string_view(pending_).substr(from, start - from));
        }
    } catch (...) {
        // Lines already delivered are never delivered again; the rest is
        // scanned afresh by the next write.
        pending_.erase(0, start);
        scanned_ = 0;
        throw;
    }
    pending_.erase(0, start);
    scanned_ = pending_.size();
    return 1;
}

int IOCallbackWriteLine::Buffer::clear() {
    if (!pending_.empty()) {
        const std::string last = std::move(pending_);
        pending_.clear();
        scanned_ = 0;
        callback_(last);
    }
    return 1;
}

IOCallbackWriteLine::IOCallbackWriteLine(LineCallback callback)
    : Write([this](std::string_view text) {
          if (!buffer_) buffer_ = std::make_unique<Buffer>(line_callback_);
          buffer_->feed(text);
      }),
      line_callback_(std::move(callback)) {
    buffer_ = std::make_unique<Buffer>(line_callback_);
}

IOCallbackWriteLine::~IOCallbackWriteLine() {
    if (!buffer_) return;
    try {
        close();
    } catch (const std::exception& e) {
        Velmor::detail::warn(std::string("Line callback failed while closing: ") + e.what());
        buffer_.reset();
    } catch (const ExitRequest&) {
        // Ending the process is the caller's business, not a destructor's.
        buffer_.reset();
    }
}

int IOCallbackWriteLine::clear() {
    if (buffer_) buffer_->clear();
    return 1;
}

void IOCallbackWriteLine::close() {
    clear();
    buffer_.reset();
}

}  // namespace Velmor
