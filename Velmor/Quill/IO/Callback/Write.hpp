// Velmor::Quill::IO::Callback::Write: a write-only handle made of a function.
//
// Whatever is written or printed to it is passed to the callback.  It has
// no operating-system descriptor (fileno() is -1), so a process runner that
// is given one as a child's output reads the child through a pipe and
// writes what arrives here.  Callback errors propagate to the writer.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace Velmor::Quill::IO::Callback {

class Write {
  public:
    using Callback = std::function<void(std::string_view)>;

    explicit Write(Callback callback);
    virtual ~Write();
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

    /// The semantics of an unbuffered system write on a text: the part of
    /// text selected by length and offset goes to the callback in one call
    /// (none when it is empty); returns its length.  A given length of none
    /// counts as 0 and is cut to the text; an offset of none counts as 0, a
    /// negative one counts from the end.  Throws PlainError for a negative
    /// length and for an offset outside the text.
    long write(std::string_view text);
    long write(std::string_view text, std::optional<long> length);
    long write(std::string_view text, std::optional<long> length, std::optional<long> offset);

    /// Writes the items joined (no separator between them); returns 1.
    int print(std::initializer_list<std::string_view> items);
    int print(std::string_view item) { return print({item}); }
    /// Formats with the printf rules and writes the result; returns 1.
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Closing changes nothing here.
    virtual void close() {}
    int fileno() const { return -1; }

  protected:
    Callback _callback;
};

}  // namespace Velmor::Quill::IO::Callback
