// Velmor::Output: the output object that carries every progress, result and
// diagnostic message the command shows to the person who runs it.
//
// A message has a type ("error", "warn", "success", "out", "debug",
// "header"), contents (a text, a list of texts, or a map whose "msg" is the
// text), a source (SOURCE_LOCAL, SOURCE_REMOTE, or a map with "host") and a
// partial flag (more text of the same line follows).  This base class writes
// each message as one JSON document and a line break, in one write(2), on
// its handle; Velmor::Output::Formatted and its subclasses render text.
//
// The handle is a descriptor the object does not own (standard output by
// default).  Nothing is buffered, so a fork never duplicates output.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Velmor/Finally.hpp"
#include "Velmor/Value.hpp"

namespace Velmor {

class Output {
  public:
    class Formatted;

    static constexpr int SOURCE_LOCAL = 0;
    static constexpr int SOURCE_REMOTE = 1;
    /// No source; also the colour of local plain output.
    static constexpr std::string_view SOURCE_NONE = "reset";
    static constexpr int COMPLETE_MESSAGE = 0;
    static constexpr int PARTIAL_MESSAGE = 1;
    static constexpr int PREPENDED_MESSAGE = 1;
    static constexpr int NOT_PREPENDED_MESSAGE = 0;

    /// The package variable `debug`: debug messages are dropped unless set.
    /// (Named with a trailing underscore: debug() is the method.)
    inline static bool debug_ = false;

    /// The module `Velmor::Output::Terminal`: the colours of the result types.
    struct Terminal {
        static constexpr std::string_view COLOR_ERROR = "bold red";
        static constexpr std::string_view COLOR_WARN = "bold yellow";
        static constexpr std::string_view COLOR_SUCCESS = "bold green";
    };

    /// The accepted constructor options.
    struct Options {
        /// Output descriptor, not owned; standard output when not given.
        std::optional<int> filehandle{};
        /// A child of a multi-process job: {pid, contents: {queue,
        /// child_number, item_name, item}}.
        std::optional<Value> parent{};
        /// The default source of messages.
        std::optional<Value> source{};
    };

    /// The JSON layer's encoder as the base renderer finds it: the entry
    /// "Dump" of the module "Velmor::JSON" (Velmor::LoadModule::provide).
    using JsonDump = std::function<std::string(const Value&)>;

    /// The entry "new" of each loadable output class ("Velmor::Output::
    /// Formatted::Plain", "...::Terminal", "...::HTML"): builds an object
    /// of that class, for callers that choose the class by name.
    using Factory = std::function<std::unique_ptr<Output>(Options)>;

    Output();
    explicit Output(Options options);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    virtual ~Output();

    /// Renders one message.  An absent or false source becomes the object's
    /// source.  The base class returns the write's result (bytes written or
    /// -1); the formatted family returns null.  The base class throws
    /// PlainError when the JSON layer is not loaded.
    virtual Value message(std::string_view type, const Value& contents, const Value& source = Value(),
                          int partial = COMPLETE_MESSAGE, int prepend = NOT_PREPENDED_MESSAGE);

    Value error(const Value& contents, const Value& source = Value(), int partial = COMPLETE_MESSAGE);
    Value warn(const Value& contents, const Value& source = Value(), int partial = COMPLETE_MESSAGE);
    Value warning(const Value& contents, const Value& source = Value(), int partial = COMPLETE_MESSAGE);
    Value success(const Value& contents, const Value& source = Value(), int partial = COMPLETE_MESSAGE);
    Value out(const Value& contents, const Value& source = Value(), int partial = COMPLETE_MESSAGE);
    Value info(const Value& contents, const Value& source = Value(), int partial = COMPLETE_MESSAGE);
    /// Does nothing unless Output::debug_ is set.
    Value debug(const Value& contents, const Value& source = Value(), int partial = COMPLETE_MESSAGE);

    /// error() when the text looks like an error line, else warn() when it
    /// looks like a warning, else out().  Returns true.
    bool output_highlighted_message(std::string_view text);
    /// Which of "error", "warn", "out" output_highlighted_message() picks.
    static std::string_view highlight_type(std::string_view text);

    /// A header, then each line of the text one level deeper through
    /// output_highlighted_message(), then a closing out(); returns that.
    Value display_message_set(std::string_view header, std::string_view text);

    int increase_indent_level();
    /// At level 0: a warning, and the level stays 0.
    int decrease_indent_level();
    int get_indent_level() const { return _indent_level; }
    void reset_indent_level() { _indent_level = 0; }
    /// Raises the level; the guard lowers it again when it goes.  The object
    /// must outlive the guard.
    [[nodiscard]] Finally create_indent_guard();

    bool set_source(Value source);
    const Value& source() const { return source_; }
    int filehandle() const { return filehandle_; }

    /// The object's form when written as JSON.
    virtual std::string TO_JSON() const;

  protected:
    /// Writes all of `data` to the handle, retrying short writes and EINTR.
    /// Returns the bytes written, or -1 with errno set.
    long write_all(std::string_view data) const;

    /// One message record, fields in order.
    using Record = std::vector<std::pair<std::string, Value>>;
    virtual Value _RENDER(const Record& record);
    virtual Record _MESSAGE_ADDITIONS(std::string_view type, const Value& contents);

    int filehandle_;
    std::optional<Value> _parent;
    int _indent_level = 0;
    Value source_;
};

}  // namespace Velmor
