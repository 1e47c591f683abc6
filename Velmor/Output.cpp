#include "Velmor/Output.hpp"

#include <unistd.h>

#include <cerrno>

#include "Velmor/Local.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor {

namespace {

constexpr std::string_view ERROR_PATTERN =
    R"((?:(?:(?<!log-)error|(?<![a-zA-Z\.])err)[\]\s:]|:\s*bad \S+ name|\* (?:DIE|FATAL)|\] E ))";
constexpr std::string_view WARNING_PATTERN = R"((?:warn(?:ing)?[\]\s:]|\] W ))";

}  // namespace

Output::Output() : Output(Options{}) {}

Output::Output(Options options)
    : filehandle_(options.filehandle.value_or(STDOUT_FILENO)),
      _parent(std::move(options.parent)),
      source_(options.source.value_or(Value())) {}

Output::~Output() = default;

Value Output::message(std::string_view type, const Value& contents, const Value& source, int partial, int) {
    const Value& src = is_true(source) ? source : source_;
    const auto* dump = LoadModule::find_entry<JsonDump>("Velmor::JSON", "Dump");
    if (dump == nullptr) throw PlainError("The JSON layer must be loaded before messages are written as JSON.");
    Record record = {
        {"indent", _indent_level}, {"pid", static_cast<long>(::getpid())}, {"type", std::string(type)},
        {"contents", contents},    {"partial", partial},
    };
    for (auto& field : _MESSAGE_ADDITIONS(type, contents)) record.push_back(std::move(field));
    if (is_true(src)) record.emplace_back("source", src);
    return _RENDER(record);
}

Value Output::_RENDER(const Record& record) {
    const auto& dump = *LoadModule::find_entry<JsonDump>("Velmor::JSON", "Dump");
    // The fields keep their order, so the object is assembled here.
    std::string doc = "{";
    for (const auto& [name, value] : record) {
        if (doc.size() > 1) doc += ',';
        doc += dump(Value(name));
        doc += ':';
        doc += dump(value);
    }
    doc += "}\n";
    return write_all(doc);
}

Output::Record Output::_MESSAGE_ADDITIONS(std::string_view, const Value&) { return {}; }

Value Output::error(const Value& c, const Value& s, int p) { return message("error", c, s, p); }
Value Output::warn(const Value& c, const Value& s, int p) { return message("warn", c, s, p); }
Value Output::warning(const Value& c, const Value& s, int p) { return message("warn", c, s, p); }
Value Output::success(const Value& c, const Value& s, int p) { return message("success", c, s, p); }
Value Output::out(const Value& c, const Value& s, int p) { return message("out", c, s, p); }
Value Output::info(const Value& c, const Value& s, int p) { return message("out", c, s, p); }
Value Output::debug(const Value& c, const Value& s, int p) {
    if (!debug_) return Value();
    return message("debug", c, s, p);
}

std::string_view Output::highlight_type(std::string_view text) {
    if (Regex::cached(ERROR_PATTERN, Regex::CASELESS).matches(text)) return "error";
    if (Regex::cached(WARNING_PATTERN, Regex::CASELESS).matches(text)) return "warn";
    return "out";
}

bool Output::output_highlighted_message(std::string_view text) {
    message(highlight_type(text), Value(text));
    return true;
}

Value Output::display_message_set(std::string_view header, std::string_view text) {
    message("header", Value("--- " + std::string(header) + " ---"));
    {
        Local deeper(_indent_level, _indent_level + 1);
        for (const auto& piece : Regex::cached("\n+").split(text)) output_highlighted_message(piece);
    }
    return out("---");
}

int Output::increase_indent_level() { return ++_indent_level; }

int Output::decrease_indent_level() {
    if (_indent_level <= 0) {
        Velmor::detail::warn("The indentation level is already 0; it cannot be decreased.");
        return _indent_level = 0;
    }
    return --_indent_level;
}

Finally Output::create_indent_guard() {
    increase_indent_level();
    return Finally([this] { decrease_indent_level(); });
}

bool Output::set_source(Value source) {
    source_ = std::move(source);
    return true;
}

std::string Output::TO_JSON() const { return "Velmor::Output object"; }

long Output::write_all(std::string_view data) const {
    const auto r = detail::write_all(filehandle_, data);
    if (!r.ok()) {
        if (filehandle_ == STDOUT_FILENO) detail::note_lost_output(r.error);
        errno = r.error;
        return -1;
    }
    return static_cast<long>(r.bytes);
}

VELMOR_REGISTER_MODULE("Velmor::Output") {}

}  // namespace Velmor
