// Velmor::IOCallbackWriteLine: a write-only handle that cuts what is written
// into lines and calls its line callback once per complete line (newline
// included).  close() passes a pending partial line, without newline, as a
// last piece; the destructor does the same when close() was not called, and
// turns an error of the callback into a warning (destructors never throw).
// Call close() explicitly where the last piece must be seen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Velmor/Quill/IO/Callback/Write.hpp"

namespace Velmor {

class IOCallbackWriteLine : public Quill::IO::Callback::Write {
  public:
    using LineCallback = std::function<void(std::string_view)>;

    /// Pending text plus the line callback.
    class Buffer {
      public:
        explicit Buffer(LineCallback callback);
        /// Warns when text is left that was never cleared.
        ~Buffer();
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        /// Appends and emits every complete line; returns 1.
        int feed(std::string_view text);
        /// Emits the pending text, when not empty, as one last piece; returns 1.
        int clear();
        const std::string& pending() const { return pending_; }

      private:
        std::string pending_;
        std::size_t scanned_ = 0;  // bytes of pending_ known to hold no newline
        LineCallback callback_;
    };

    explicit IOCallbackWriteLine(LineCallback callback);
    ~IOCallbackWriteLine() override;

    /// Passes a pending partial line to the line callback; returns 1.
    int clear();
    /// clear(), then forgets the buffer; later writes start a new one.
    void close() override;

  private:
    std::unique_ptr<Buffer> buffer_;
    LineCallback line_callback_;
};

}  // namespace Velmor
