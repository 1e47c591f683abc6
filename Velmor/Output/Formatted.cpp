/*
 * Turns a typed message into coloured, indented lines and hands them to the handle in one write.
 * message() picks the text and looks up a colour by type: a type with a colour goes to
 * _safe_render_message(), one without is written as a single tagged line. The renderer takes
 * indentation, line ends and colouring from virtual methods that derived classes supply, and puts
 * a column block before each line while _parent is set. _last_message_had_newline carries state
 * from one rendered message to the next, so the order of calls shapes the output.
 */
#include "Velmor/Output/Formatted.hpp"

#include <unistd.h>

#include <vector>
#include <fmt/format.h>

#include <fmt/format.h>

#include "Velmor/LoadModule.hpp"
#include "Velmor/StringFunc/Fmt.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor {

namespace {

// The key is the raw text alone, so each cache must be used with one width and one alignment; a
// second width would get the text made for the first. The returned reference stays valid while
// other entries are added, because std::map does not move its nodes.
const std::string& cached_column(std::map<std::string, std::string, std::less<>>& cache, const Value* raw,
                                 std::size_t width, bool right) {
    const std::string key = raw ? raw->to_string() : std::string();
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, StringFunc::Fmt::fixed_length(key, width, right ? StringFunc::Fmt::ALIGN_RIGHT : StringFunc::Fmt::ALIGN_LEFT)).first;
    return it->second;
}

// An empty result tells message() that the type has no line rendering.
std::string_view colour_of(std::string_view type, const Value& source) {
    if (type == "error" || type == "fatal" || type == "die") return Output::Terminal::COLOR_ERROR;
    if (type == "warn") return Output::Terminal::COLOR_WARN;
    if (type == "success") return Output::Terminal::COLOR_SUCCESS;
    if (type == "header") return Output::Formatted::COLOR_HEADER;
    if (type == "out" || type == "debug") {
        const Value* host = source.find("host");
        return host && is_true(*host) ? Output::Formatted::COLOR_REMOTE : Output::SOURCE_NONE;
    }
    return {};
}

}  // namespace

Output::Formatted::Formatted(Options options) : Output(std::move(options)) { reset(); }

// The column caches survive a reset, since their entries depend only on the key text.
bool Output::Formatted::reset() {
    _indent_level = 0;
    _last_message_had_newline = true;
    return true;
}

std::string Output::Formatted::format_message(std::string_view colour, std::string_view text) const {
    return _format_text(colour.empty() ? COLOR_DEFAULT : colour, text);
}

Value Output::Formatted::message(std::string_view type, const Value& contents, const Value& source, int partial,
                                 int prepend) {
    const Value& src = is_true(source) ? source : source_;
    const Value* text = &contents;
    if (contents.is_object()) {
        // Static because text keeps its address until the rendering below. An object without "msg"
        // therefore shows UNDEFINED_TEXT.
        static const Value none;
        text = contents.find("msg");
        if (text == nullptr) text = &none;
    }
    const std::string_view colour = colour_of(type, src);
    if (!colour.empty()) {
        _safe_render_message(*text, colour, partial, prepend);
        return Value();
    }
    // A type without line logic: written as it stands.
    std::string line = fmt::format("[{}] ", type);
    if (contents.is_object()) {
        const auto pair_text = [](const auto& entry) { return entry.first + "=" + entry.second.to_string(); };
        // Type "foo" with the single entry a = 1 gives the line "[foo] a=1".
        line += detail::join_mapped(contents.as_object(), ", ", pair_text);
    } else {
        line += contents.to_string();
    }
    line += _new_line();
    write_all(line);
    return Value();
}

// Dereferences _parent unchecked, so the caller must test it first, as _safe_render_message()
// does.
std::string Output::Formatted::parent_columns() {
    const Value& parent = *_parent;
    static const Value none;
    const Value* c = parent.find("contents");
    const Value& contents = c ? *c : none;
    const Value* queue = contents.find("queue");
    const Value* child = contents.find("child_number");
    // Queue "restore" and child 2 give "restore:2"; with neither present the key is a lone colon.
    std::string qc = (queue ? queue->to_string() : "") + ":" + (child ? child->to_string() : "");
    const Value qc_value(qc);
    std::string block = "[" + cached_column(fmt_cache_pid, parent.find("pid"), 6, true) + "][" +
                        cached_column(fmt_cache_queue_child_number, &qc_value, 10, false) + "][" +
                        cached_column(fmt_cache_item_name, contents.find("item_name"), 1, false) + "][" +
                        cached_column(fmt_cache_item, contents.find("item"), 16, false) + "] ";
    return format_message(COLOR_PARENT, block);
}

void Output::Formatted::_safe_render_message(const Value& text_value, std::string_view colour, int partial,
                                             int prepend) {
    std::string text;
    if (text_value.is_null()) {
        text = UNDEFINED_TEXT;
    } else if (text_value.is_array()) {
        // Joining with line breaks gives each element its own line; an element with breaks inside
        // is split further below.
        text = detail::join_mapped(text_value.as_array(), "\n", [](const Value& v) { return v.to_string(); });
    } else {
        text = text_value.to_string();
    }
    // Taken before the split, because the trailing empty lines that would show it are dropped
    // there.
    const bool ends_with_newline = !text.empty() && text.back() == '\n';

    std::vector<std::string_view> lines;
    for (std::string_view rest = text;;) {
        const auto nl = rest.find('\n');
        // The pieces are views into text, which must stay unchanged until rendering ends. "a\nb\n"
        // splits into "a", "b" and an empty piece that is then removed.
        lines.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // An empty message still needs one line, otherwise a complete one would print nothing at all.
    if (lines.empty()) lines.emplace_back();

    // Which lines end: a one-line message unless it is partial (a line
    // break of its own ends it anyway); of several lines, all when the
    // message is complete, all but the last when it is partial.
    const bool last_ends = lines.size() == 1 ? (!partial || ends_with_newline) : !partial;

    // The indentation of every line follows how the previous message ended.
    const std::string indent = _last_message_had_newline ? _indent() : std::string();
    const std::string_view prefix = prepend ? _prepend_message() : std::string_view();
    const std::string lead = INDENT_AFTER_PREPEND() ? std::string(prefix) + indent : indent + std::string(prefix);

    std::string rendered;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (_parent) rendered += parent_columns();
        rendered += lead;
        rendered += format_message(colour, lines[i]);
        if (i + 1 < lines.size() || last_ends) rendered += _new_line();
    }
    // One write for the whole message; a failed write is not the caller's
    // problem.
    (void)write_all(rendered);
    // A partial "Copying" leaves this false, so a following " done" gets no indentation and lands
    // on the same line.
    _last_message_had_newline = last_ends;
}

// The body provides no factory, as this class has pure virtual methods and cannot be created
// itself.
VELMOR_REGISTER_MODULE("Velmor::Output::Formatted") {}

}  // namespace Velmor
