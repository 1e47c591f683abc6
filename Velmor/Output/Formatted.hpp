// Velmor::Output::Formatted: messages rendered as text lines, with
// indentation, partial lines and, for the output of one child of a
// multi-process job, a column block (PID, queue/child number, item).
//
// A partial message leaves its line open: the next message continues it
// without indentation.  Write errors on the handle are ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Velmor/Output.hpp"

namespace Velmor {

class Output::Formatted : public Output {
  public:
    class Plain;
    class Terminal;
    class HTML;

    /// The colour of the column block of a child's output.
    static constexpr std::string_view COLOR_PARENT = "bold cyan";
    /// The colour of header messages.
    static constexpr std::string_view COLOR_HEADER = "bold";
    /// The colour of plain output that came from another host.
    static constexpr std::string_view COLOR_REMOTE = "blue";
    /// The colour format_message() uses when given none.
    static constexpr std::string_view COLOR_DEFAULT = "reset";
    /// Text for an undefined message.
    static constexpr std::string_view UNDEFINED_TEXT = "(undefined)";

    explicit Formatted(Options options = {});

    /// Renders the message as text lines; returns null.
    Value message(std::string_view type, const Value& contents, const Value& source = Value(),
                  int partial = COMPLETE_MESSAGE, int prepend = NOT_PREPENDED_MESSAGE) override;

    /// _format_text() with the colour, or COLOR_DEFAULT when it is empty.
    std::string format_message(std::string_view colour, std::string_view text) const;
    /// Level 0, line start.  Returns true.
    bool reset();

  protected:
    /// True: the prefix text goes before the indentation.
    virtual bool INDENT_AFTER_PREPEND() const { return false; }
    /// The prefix text of PREPENDED_MESSAGE lines.
    virtual std::string_view _prepend_message() const { return "=> "; }
    virtual std::string _indent() const = 0;
    virtual std::string_view _new_line() const = 0;
    virtual std::string _format_text(std::string_view colour, std::string_view text) const = 0;

    /// Writes the lines of one message.  `text` may be a text, a list of
    /// texts (joined) or null.
    void _safe_render_message(const Value& text, std::string_view colour, int partial, int prepend);

    bool _last_message_had_newline = true;
    std::map<std::string, std::string, std::less<>> fmt_cache_pid;
    std::map<std::string, std::string, std::less<>> fmt_cache_queue_child_number;
    std::map<std::string, std::string, std::less<>> fmt_cache_item_name;
    std::map<std::string, std::string, std::less<>> fmt_cache_item;

  private:
    std::string parent_columns();
};

}  // namespace Velmor
