// Velmor::JSON: the command's one way to turn data into JSON text and back.
//
// JSON text is bytes.  A parse keeps the bytes of every string as they
// stand (invalid UTF-8 included); "\uXXXX" escapes become UTF-8 before the
// parse (Velmor::JSON::Unicode), and a dump writes the bytes of strings
// unchanged.  Numbers are int64, uint64 or double; doubles are written in
// their shortest round-trip form.  Nesting deeper than MAX_DEPTH is refused
// on parse and on dump.  A JSON null and "undefined" are both a null Value.
//
// Parse errors are Velmor::Exception JSONParseFailed with the parameters
// parser_error, path and data (the text; its rendering is shortened).  The
// codecs keep no state: nothing here survives a call but constants.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Velmor/JSON/Codec.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::JSON {

inline constexpr std::size_t MAX_LOAD_LENGTH = 65535;
inline constexpr std::size_t MAX_LOAD_LENGTH_UNLIMITED = 0;
inline constexpr std::size_t MAX_PRIV_LOAD_LENGTH = 4194304;
inline constexpr int DECODE_UTF8 = 1;
inline constexpr int NO_DECODE_UTF8 = 0;
inline constexpr int LOAD_STRICT = 0;
inline constexpr int LOAD_RELAXED = 1;

/// An open descriptor as a source or target; the caller keeps owning it.
struct Handle {
    int fd;
};
/// What the file loaders and DumpFile take: an open handle or a path.
using Source = std::variant<Handle, std::string>;

// ---- Writing.  Each throws PlainError for data it cannot represent (a
// non-finite double, nesting deeper than MAX_DEPTH).

/// Compact text; a top-level scalar gives the bare value.
std::string Dump(const Value& data);
/// Dump with every "/" written as "\/" (safe inside an HTML script block).
std::string SafeDump(const Value& data);
/// Compact text with object keys sorted by byte.
std::string canonical_dump(const Value& data);
/// Indented text: 3 spaces per level, "key" : value, a final newline.
std::string pretty_dump(const Value& data);
/// Indented, keys sorted.
std::string pretty_canonical_dump(const Value& data);
/// Writes Dump(data).  A path is replaced whole (a new file put in place by
/// rename; an existing file's permissions are kept, a new one gets 0644).
/// 1 on success; 0 when the write or the replacement fails (warned).
int DumpFile(const Source& target, const Value& data);

/// The boolean values.
Value true_();
Value false_();

// ---- Loading a text.  `text` is rewritten in place when it holds Unicode
// escapes.  `path` only names the source in error reports.  Throws
// JSONParseFailed for a malformed text and PlainError for a malformed
// Unicode escape.

Value Load(std::string& text, const std::optional<std::string>& path = {});
Value LoadRelaxed(std::string& text, const std::optional<std::string>& path = {});
Value LoadNoSetUTF8(std::string& text, const std::optional<std::string>& path = {});
Value LoadNoSetUTF8Relaxed(std::string& text, const std::optional<std::string>& path = {});
/// The same on a copy of the text.
Value Load(std::string_view text, const std::optional<std::string>& path = {});
Value LoadRelaxed(std::string_view text, const std::optional<std::string>& path = {});

// ---- Loading a file or handle.  A path that cannot be opened or is empty
// throws PlainError naming the file (with a back-trace), and so does a read
// error; malformed JSON throws JSONParseFailed.  A handle is read
// from its current position.

Value LoadFile(const Source& source, const std::optional<std::string>& path = {}, int decode = NO_DECODE_UTF8);
Value LoadFileRelaxed(const Source& source, const std::optional<std::string>& path = {},
                      int decode = NO_DECODE_UTF8);
/// At most MAX_LOAD_LENGTH bytes are read from a handle (whose data may
/// not end); a file given by its path is read whole.
Value SafeLoadFile(const Source& source, const std::optional<std::string>& path = {}, int decode = NO_DECODE_UTF8);
/// The content must be well-formed UTF-8.  Note the argument order; the
/// byte limit is for a handle, as for SafeLoadFile.
Value LoadFileNoSetUTF8(const Source& source, std::size_t max_length = MAX_LOAD_LENGTH_UNLIMITED,
                        const std::optional<std::string>& path = {});
Value _LoadFile(const Source& source, std::size_t max_length, int decode, const std::optional<std::string>& path,
                int relaxed);

// ---- Sniffing.

/// 1 when the content starts, after white space, with [ { " or a digit.  A
/// handle is left at the position it had.  Throws PlainError when reading or
/// seeking the handle fails.
int looks_like_json(Handle fh);
int looks_like_json(std::string_view text);
int _string_looks_like_json(std::string_view text);
/// (result, the bytes read).
std::pair<int, std::string> _fh_looks_like_json(Handle fh);

/// Throws JSONParseFailed with the codec's text, the path and the text.
[[noreturn]] void _throw_json_error(const std::string& error, const std::optional<std::string>& path,
                                    const std::string& text);
/// Rewrites Unicode escapes when the text holds any.
void _replace_unicode_escapes_if_needed(std::string& text);

}  // namespace Velmor::JSON

namespace Velmor::JSON::FailOK {

/// 1: the JSON layer is part of the program.
int LoadJSONModule();
/// Velmor::JSON::LoadFile, but null instead of any exception.
Value LoadFile(const Source& source, const std::optional<std::string>& path = {}, int decode = NO_DECODE_UTF8);

}  // namespace Velmor::JSON::FailOK
