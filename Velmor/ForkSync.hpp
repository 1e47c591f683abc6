// Velmor::ForkSync: runs code in a child, waits for it, and hands the code's
// return values, or the exception it threw, back to the parent.
//
// The child writes exactly one Sereal document (a map: "_return", or
// "_exception", "_full_exception_text", "_structured_exception") to a
// close-on-exec pipe and ends; the parent reads the pipe to its end, decodes
// it with the limits of the Sereal decoder, then reaps the child.  A child
// that ends without writing, or writes something undecodable, leaves
// retrieve_error() set.  The constructor leaves no child and no descriptor
// behind; it does not change the last child status (do_in_child does).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "Velmor/ChildErrorStringifier.hpp"
#include "Velmor/UntrustedException.hpp"
#include "Velmor/Value.hpp"

namespace Velmor {

class ForkSync : public ChildErrorStringifier {
  public:
    /// The code run in the child: its return values.
    using Code = std::function<Array()>;

    /// True: the child is started with ForkAsync::do_in_child_quiet.
    inline static std::optional<bool> quiet;

    /// Runs code in a child and waits.  Throws PlainError when the pipe
    /// cannot be made, System::ForkFailed, ExitRequest{143} on SIGTERM (the
    /// child is stopped and reaped first).
    explicit ForkSync(Code code);
    static ForkSync new_quiet(Code code);
    /// parent runs in the parent while the child works; its errors only warn.
    static ForkSync new_with_parent_callback(std::function<void()> parent, Code code);

    /// The values the code returned; none when it threw or nothing arrived.
    const std::optional<Array>& return_() const { return _return; }
    /// The error text without back-trace; null when the code returned.
    const Value& exception() const { return _exception; }
    const std::optional<std::string>& full_exception_text() const { return _full_exception_text; }
    /// For an exception of the panel's family: rebuilt from the record.
    const std::optional<UntrustedException>& structured_exception() const { return _structured_exception; }
    const std::string& retrieve_error() const { return _retrieve_err; }
    pid_t pid() const { return _pid; }
    /// 1 when the status is non-zero, there is an exception, or the record
    /// could not be retrieved.
    int had_error() const;

    /// The code's values computed in a child; none on a retrieval error, a
    /// missing list or a non-zero status.  Sets the last child status.
    static std::optional<Array> do_in_child(Code code);
    /// The single value of code, computed in a child; null as above.
    static Value do_in_child_scalar(std::function<Value()> code);

  private:
    ForkSync(std::function<void()> parent, Code code, bool quiet_child);

    pid_t _pid = 0;
    std::string _retrieve_err;
    std::optional<Array> _return;
    Value _exception;
    std::optional<std::string> _full_exception_text;
    std::optional<UntrustedException> _structured_exception;
};

}  // namespace Velmor
