#include "Velmor/Output.hpp"

#include <unistd.h>

#include "Velmor/Runtime.hpp"

namespace Velmor {
Output::Output() : Output(Options{}) {}
Output::Output(Options options)
    : filehandle_(options.filehandle.value_or(STDOUT_FILENO)), _parent(std::move(options.parent)),
      source_(options.source.value_or(Value())) {}
Output::~Output() = default;
Value Output::message(std::string_view, const Value&, const Value&, int, int) { throw PlainError("not yet"); }
Value Output::error(const Value& c, const Value& s, int p) { return message("error", c, s, p); }
Value Output::warn(const Value& c, const Value& s, int p) { return message("warn", c, s, p); }
Value Output::warning(const Value& c, const Value& s, int p) { return message("warn", c, s, p); }
Value Output::success(const Value& c, const Value& s, int p) { return message("success", c, s, p); }
Value Output::out(const Value& c, const Value& s, int p) { return message("out", c, s, p); }
Value Output::info(const Value& c, const Value& s, int p) { return message("out", c, s, p); }
Value Output::debug(const Value& c, const Value& s, int p) { return debug_ ? message("debug", c, s, p) : Value(); }
bool Output::output_highlighted_message(std::string_view) { throw PlainError("not yet"); }
std::string_view Output::highlight_type(std::string_view) { throw PlainError("not yet"); }
Value Output::display_message_set(std::string_view, std::string_view) { throw PlainError("not yet"); }
int Output::increase_indent_level() { return ++_indent_level; }
int Output::decrease_indent_level() { throw PlainError("not yet"); }
Finally Output::create_indent_guard() { throw PlainError("not yet"); }
bool Output::set_source(Value source) { source_ = std::move(source); return true; }
std::string Output::TO_JSON() const { return "Velmor::Output"; }
long Output::write_all(std::string_view) const { throw PlainError("not yet"); }
Value Output::_RENDER(const Record&) { throw PlainError("not yet"); }
Output::Record Output::_MESSAGE_ADDITIONS(std::string_view, const Value&) { return {}; }
}  // namespace Velmor
