#include "Velmor/JSON.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "Velmor/Carp.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Write.hpp"
#include "Velmor/JSON/Unicode.hpp"
#include "Velmor/LoadFile/ReadFast.hpp"
#include "Velmor/LoadFile/detail.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/UTF8/Strict.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::JSON {

namespace {

// Bytes of the text an exception keeps: enough to recognise the document,
// not enough to carry a whole configuration (and its secrets) into a log.
constexpr std::size_t KEPT_TEXT_BYTES = 256;

// Mode of a file DumpFile creates.
constexpr mode_t DUMPFILE_PERMS = 0644;

// The codecs are immutable and made once.  no_set_utf8 only concerns the
// marking of Perl strings: here every string is bytes, so those codecs
// share the settings of the plain ones.
const Codec& base_codec() {
    static const Codec codec{};
    return codec;
}
const Codec& relaxed_codec() {
    static const Codec codec{{.relaxed = true}};
    return codec;
}
const Codec& canonical_codec() {
    static const Codec codec{{.canonical = true}};
    return codec;
}

Value load_with(const Codec& codec, std::string& text, const std::optional<std::string>& path) {
    _replace_unicode_escapes_if_needed(text);
    try {
        return codec.decode(text);
    } catch (const ParseError& e) {
        _throw_json_error(e.what(), path, text);
    }
}

std::string source_name(const Source& source) {
    if (const auto* fh = std::get_if<Handle>(&source)) return fmt::format("<file descriptor {}>", fh->fd);
    return std::get<std::string>(source);
}

// Reads from the current position until end of data or `limit` bytes.
void read_limited(int fd, std::string& buf, std::size_t limit) {
    while (buf.size() < limit) {
        if (LoadFile::ReadFast::read_fast(fd, buf, limit - buf.size(), buf.size()) == 0) break;
    }
}

void read_source(int fd, std::string& buf, std::size_t limit) {
    if (limit != 0)
        read_limited(fd, buf, limit);
    else
        LoadFile::ReadFast::read_all_fast(fd, buf);
}

bool write_all(int fd, std::string_view text) {
    const auto r = detail::write_all(fd, text);
    if (r.error == EINTR) detail::check_term();
    errno = r.error;
    return r.ok();
}

bool is_leading_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// ---- Writing.

std::string Dump(const Value& data) { return base_codec().encode(data); }

std::string SafeDump(const Value& data) {
    std::string text = Dump(data);
    if (text.find('/') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::string canonical_dump(const Value& data) { return canonical_codec().encode(data); }

std::string pretty_dump(const Value& data) { return Codec({.pretty = true}).encode(data); }

std::string pretty_canonical_dump(const Value& data) { return Codec({.canonical = true, .pretty = true}).encode(data); }

int DumpFile(const Source& target, const Value& data) {
    const std::string text = Dump(data);
    if (const auto* fh = std::get_if<Handle>(&target)) {
        ErrnoGuard keep;
        return write_all(fh->fd, text) ? 1 : 0;
    }
    // A reader of the path sees the old file or the whole new one.  The
    // replacement keeps the permissions of the file it replaces, so that a
    // private file stays private.
    const std::string& path = std::get<std::string>(target);
    mode_t perms = DUMPFILE_PERMS;
    struct stat st {};
    if (ErrnoGuard keep; ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) perms = st.st_mode & 07777;
    return FileUtils::Write::overwrite_no_exceptions(path, text, perms) ? 1 : 0;
}

Value true_() { return Value(true); }
Value false_() { return Value(false); }

// ---- Loading a text.

void _replace_unicode_escapes_if_needed(std::string& text) {
    if (text.find("\\u") != std::string::npos) Unicode::replace_unicode_escapes_with_utf8(text);
}

void _throw_json_error(const std::string& error, const std::optional<std::string>& path, const std::string& text) {
    std::string kept = text.substr(0, KEPT_TEXT_BYTES);
    if (text.size() > KEPT_TEXT_BYTES) kept += "...";
    throw Exception::create("JSONParseFailed", Object{{"parser_error", Value(error)},
                                                      {"path", path ? Value(*path) : Value()},
                                                      {"data", Value(std::move(kept))},
                                                      {"length", Value(static_cast<unsigned long long>(text.size()))}});
}

Value Load(std::string& text, const std::optional<std::string>& path) { return load_with(base_codec(), text, path); }
Value LoadRelaxed(std::string& text, const std::optional<std::string>& path) {
    return load_with(relaxed_codec(), text, path);
}
Value LoadNoSetUTF8(std::string& text, const std::optional<std::string>& path) {
    return load_with(base_codec(), text, path);
}
Value LoadNoSetUTF8Relaxed(std::string& text, const std::optional<std::string>& path) {
    return load_with(relaxed_codec(), text, path);
}
Value Load(std::string_view text, const std::optional<std::string>& path) {
    std::string copy(text);
    return Load(copy, path);
}
Value LoadRelaxed(std::string_view text, const std::optional<std::string>& path) {
    std::string copy(text);
    return LoadRelaxed(copy, path);
}

// ---- Loading a file or handle.

Value _LoadFile(const Source& source, std::size_t max_length, int decode, const std::optional<std::string>& path,
                int relaxed) {
    std::string content;
    if (const auto* fh = std::get_if<Handle>(&source)) {
        read_source(fh->fd, content, max_length);
    } else {
        const std::string& file = std::get<std::string>(source);
        // A directory, FIFO or device is refused: none of them may hang
        // the load or feed it without end.
        struct stat st {};
        detail::UniqueFd fd = LoadFile::detail::open_regular(file, st);
        if (!fd) {
            const int error = errno;
            throw PlainError(Carp::safe_longmess(fmt::format("Failed to open “{}”: {}", file, errno_text(error))));
        }
        // The byte limit is for handles, whose data may not end: a file is
        // read whole.
        read_source(fd.get(), content, MAX_LOAD_LENGTH_UNLIMITED);
        if (content.empty()) throw PlainError(Carp::safe_longmess(fmt::format("The file “{}” is empty.", file)));
        if (!fd.close_checked()) {
            const int error = errno;
            detail::warn(fmt::format("Failed to close “{}”: {}", file, errno_text(error)));
        }
    }
    const std::optional<std::string> report = path ? path : std::optional<std::string>(source_name(source));
    if (decode == DECODE_UTF8) {
        UTF8::Strict::decode(content);
        return relaxed ? LoadNoSetUTF8Relaxed(content, report) : LoadNoSetUTF8(content, report);
    }
    return relaxed ? LoadRelaxed(content, report) : Load(content, report);
}

Value LoadFile(const Source& source, const std::optional<std::string>& path, int decode) {
    return _LoadFile(source, MAX_LOAD_LENGTH_UNLIMITED, decode, path, LOAD_STRICT);
}
Value LoadFileRelaxed(const Source& source, const std::optional<std::string>& path, int decode) {
    return _LoadFile(source, MAX_LOAD_LENGTH_UNLIMITED, decode, path, LOAD_RELAXED);
}
Value SafeLoadFile(const Source& source, const std::optional<std::string>& path, int decode) {
    return _LoadFile(source, MAX_LOAD_LENGTH, decode, path, LOAD_STRICT);
}
Value LoadFileNoSetUTF8(const Source& source, std::size_t max_length, const std::optional<std::string>& path) {
    return _LoadFile(source, max_length, DECODE_UTF8, path, LOAD_STRICT);
}

// ---- Sniffing.

int _string_looks_like_json(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_leading_space(text[i])) ++i;
    if (i == text.size()) return 0;
    const char c = text[i];
    return (c == '[' || c == '{' || c == '"' || (c >= '0' && c <= '9')) ? 1 : 0;
}

std::pair<int, std::string> _fh_looks_like_json(Handle fh) {
    std::string bytes;
    for (;;) {
        char c;
        const ssize_t n = detail::read_some(fh.fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) detail::check_term();
            throw PlainError("Failed to read from the file handle: " + errno_text(errno));
        }
        if (n == 0) break;
        bytes += c;
        if (!is_leading_space(c)) break;
    }
    const int result = _string_looks_like_json(bytes);
    if (!bytes.empty() && ::lseek(fh.fd, -static_cast<off_t>(bytes.size()), SEEK_CUR) < 0)
        throw PlainError("Failed to seek back on the file handle: " + errno_text(errno));
    return {result, std::move(bytes)};
}

int looks_like_json(Handle fh) {
    ErrnoGuard keep;
    return _fh_looks_like_json(fh).first;
}
int looks_like_json(std::string_view text) { return _string_looks_like_json(text); }

}  // namespace Velmor::JSON

namespace Velmor::JSON::FailOK {

int LoadJSONModule() { return 1; }

Value LoadFile(const Source& source, const std::optional<std::string>& path, int decode) {
    ErrnoGuard keep;
    try {
        return Velmor::JSON::LoadFile(source, path, decode);
    } catch (const std::exception&) {
        // Missing or damaged: the caller rebuilds what the file caches.
        return Value();
    }
}

}  // namespace Velmor::JSON::FailOK
