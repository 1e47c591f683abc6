#include "Velmor/Sereal/Decoder.hpp"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "Velmor/UTF8.hpp"

namespace Velmor::Sereal {

namespace {

// Tags, without the track flag.
enum : std::uint8_t {
    POS_0 = 0x00,
    NEG_16 = 0x10,
    VARINT = 0x20,
    ZIGZAG = 0x21,
    FLOAT = 0x22,
    DOUBLE = 0x23,
    LONG_DOUBLE = 0x24,
    UNDEF = 0x25,
    BINARY = 0x26,
    STR_UTF8 = 0x27,
    REFN = 0x28,
    REFP = 0x29,
    HASH = 0x2a,
    ARRAY = 0x2b,
    OBJECT = 0x2c,
    OBJECTV = 0x2d,
    ALIAS = 0x2e,
    COPY = 0x2f,
    WEAKEN = 0x30,
    REGEXP = 0x31,
    OBJECT_FREEZE = 0x32,
    OBJECTV_FREEZE = 0x33,
    NO = 0x34,
    YES = 0x35,
    FLOAT_128 = 0x38,
    CANONICAL_UNDEF = 0x39,
    FALSE_ = 0x3a,
    TRUE_ = 0x3b,
    PAD = 0x3f,
    ARRAYREF_0 = 0x40,
    HASHREF_0 = 0x50,
    SHORT_BINARY_0 = 0x60,
    TRACK = 0x80,
};

enum : unsigned { BODY_RAW = 0, BODY_SNAPPY_LEGACY = 1, BODY_SNAPPY = 2, BODY_ZLIB = 3, BODY_ZSTD = 4 };

constexpr std::string_view MAGIC_V1 = "=srl";
constexpr std::string_view MAGIC_V3 = "=\xf3rl";
// The version-3 magic after an accidental UTF-8 encoding of the document.
constexpr std::string_view MAGIC_V3_UTF8 = "=\xc3\xb3rl";
// Window of a zstd frame: no larger than the largest body we accept.
constexpr int ZSTD_WINDOW_LOG_MAX = 24;
static_assert((std::size_t{1} << ZSTD_WINDOW_LOG_MAX) >= Decoder::MAX_UNCOMPRESSED_SIZE);

[[noreturn]] void fail(std::string_view what) { throw DecodeError(fmt::format("Sereal document refused: {}", what)); }

[[noreturn]] void fail_at(std::string_view what, std::size_t pos) {
    throw DecodeError(fmt::format("Sereal document refused: {} at body position {}", what, pos + 1));
}

// Reads a varint from `in` at `pos`, within `end`.  At most 10 bytes, and
// the value must fit 64 bits; padded forms ("81 80 00") are legal.
bool read_varint(std::string_view in, std::size_t& pos, std::size_t end, std::uint64_t& out) {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        if (pos >= end) return false;
        auto b = static_cast<std::uint8_t>(in[pos++]);
        if (i == 9 && b > 1) return false;
        value |= std::uint64_t{b & 0x7fu} << (7 * i);
        if (!(b & 0x80)) {
            out = value;
            return true;
        }
    }
    return false;
}

// How the item being read is placed: the root, the referent of a reference
// (where a bare ARRAY or HASH belongs), or any other value position.
enum class Place { Root, Referent, Value };

class Reader {
  public:
    Reader(std::string_view body, std::size_t offset_base)
        : body_(body), base_(offset_base), end_(body.size()), finished_(body.size()), tracked_(body.size()) {}

    Value read_document() {
        Value root = read_value(0, Place::Root);
        skip_pad();
        if (pos_ != end_) fail_at("data after the root item", pos_);
        return root;
    }

  private:
    std::string_view body_;
    std::size_t base_;  // the offset that names body byte 0
    std::size_t pos_ = 0;
    std::size_t end_;
    // Per body byte: an item (or hash key) starting here was read to its
    // end; a tracked item starts here.  Set in the first pass only.
    std::vector<bool> finished_;
    std::vector<bool> tracked_;
    bool replaying_ = false;  // re-reading earlier bytes (REFP, ALIAS, COPY)
    bool copying_ = false;    // ... for a COPY: no COPY inside but keys
    int replay_nesting_ = 0;
    std::size_t nodes_ = 0;
    std::size_t bytes_ = 0;

    std::uint8_t next_byte() {
        if (pos_ >= end_) fail_at("truncated document", pos_);
        return static_cast<std::uint8_t>(body_[pos_++]);
    }

    std::uint64_t varint() {
        std::size_t at = pos_;
        std::uint64_t v;
        if (!read_varint(body_, pos_, end_, v)) fail_at("truncated or overlong varint", at);
        return v;
    }

    void charge_node() {
        if (++nodes_ > Decoder::MAX_NODES) fail("too many values");
    }
    void charge_bytes(std::size_t n) {
        if (n > Decoder::MAX_STRING_BYTES - bytes_) fail("too much data");
        bytes_ += n;
    }

    static int enter(int depth, std::size_t at) {
        if (depth >= Decoder::MAX_RECURSION_DEPTH)
            fail_at(fmt::format("nesting deeper than {}", Decoder::MAX_RECURSION_DEPTH), at);
        return depth + 1;
    }

    void skip_pad() {
        while (pos_ < end_ && (static_cast<std::uint8_t>(body_[pos_]) & ~TRACK) == PAD) {
            if (static_cast<std::uint8_t>(body_[pos_]) & TRACK) fail_at("tracked PAD", pos_);
            charge_bytes(1);
            ++pos_;
        }
    }

    std::string bytes(std::size_t len, std::size_t at) {
        if (len > end_ - pos_) fail_at("string longer than the document", at);
        charge_bytes(len);
        std::string s(body_.substr(pos_, len));
        pos_ += len;
        return s;
    }

    // The string of a string tag whose tag byte was just read.
    std::string string_payload(std::uint8_t tag, std::size_t at) {
        if (tag >= SHORT_BINARY_0) return bytes(tag & 0x1f, at);
        std::uint64_t len = varint();
        if (len > end_ - pos_) fail_at("string longer than the document", at);
        std::string s = bytes(static_cast<std::size_t>(len), at);
        if (tag == STR_UTF8) {
            std::size_t bad = UTF8::first_invalid(s);
            if (bad != std::string_view::npos) fail_at("malformed UTF-8 in a string", pos_ - s.size() + bad);
        }
        return s;
    }

    static bool is_string_tag(std::uint8_t tag) { return tag == BINARY || tag == STR_UTF8 || tag >= SHORT_BINARY_0; }

    // The body position named by the offset that follows a REFP, ALIAS or
    // COPY tag at `at`; it must lie before that tag.
    std::size_t target(std::size_t at) {
        std::uint64_t offset = varint();
        if (offset < base_ || offset - base_ >= at) fail_at("offset that does not point back", at);
        return static_cast<std::size_t>(offset - base_);
    }

    // Re-reads the item at `from`, which lies wholly before `limit`.
    template <typename F>
    auto replay(std::size_t from, std::size_t limit, bool copying, F&& read) {
        if (replay_nesting_ >= Decoder::MAX_RECURSION_DEPTH) fail_at("references nested too deeply", from);
        struct Saved {
            Reader& r;
            std::size_t pos, end;
            bool replaying, copying;
            ~Saved() {
                r.pos_ = pos, r.end_ = end, r.replaying_ = replaying, r.copying_ = copying;
                --r.replay_nesting_;
            }
        } saved{*this, pos_, end_, replaying_, copying_};
        ++replay_nesting_;
        pos_ = from, end_ = limit, replaying_ = true, copying_ = copying;
        return read();
    }

    // A COPY's target: an earlier item already read to its end, not a COPY.
    std::size_t copy_target(std::uint8_t raw, std::size_t at) {
        if (raw & TRACK) fail_at("tracked COPY", at);
        std::size_t to = target(at);
        if (!finished_[to]) fail_at("COPY of something that is not a complete earlier item", at);
        if ((static_cast<std::uint8_t>(body_[to]) & ~TRACK) == COPY) fail_at("COPY of a COPY", at);
        return to;
    }

    std::string read_key() {
        std::size_t at = pos_;
        std::uint8_t raw = next_byte();
        std::uint8_t tag = raw & ~TRACK;
        std::string key;
        if (is_string_tag(tag)) {
            key = string_payload(tag, at);
        } else if (tag == COPY) {
            std::size_t to = copy_target(raw, at);
            key = replay(to, at, true, [&] {
                std::size_t kat = pos_;
                std::uint8_t ktag = next_byte() & ~TRACK;
                if (!is_string_tag(ktag)) fail_at("hash key COPY of something that is not a string", kat);
                return string_payload(ktag, kat);
            });
        } else {
            fail_at("hash key that is not a string", at);
        }
        if (!replaying_) finished_[at] = true;
        return key;
    }

    Value read_array(std::size_t count, int depth) {
        if (count > end_ - pos_) fail_at("array longer than the document", pos_);
        charge_node();
        Array a;
        a.reserve(std::min<std::size_t>(count, 1024));
        for (std::size_t i = 0; i < count; ++i) a.push_back(read_value(depth, Place::Value));
        return Value(std::move(a));
    }

    Value read_hash(std::size_t count, int depth) {
        if (count > (end_ - pos_) / 2) fail_at("hash longer than the document", pos_);
        charge_node();
        // Keys come in the writer's hash order: the members are gathered
        // and sorted once.  A repeated key is found where it stands, by a
        // look at the keys so far in a small hash, by a set in a large one.
        constexpr std::size_t SMALL_HASH = 16;
        std::vector<Object::value_type> members;
        members.reserve(std::min<std::size_t>(count, 1024));
        std::unordered_set<std::string> seen;
        auto repeated = [&](const std::string& key) {
            if (count > SMALL_HASH) return !seen.insert(key).second;
            for (const auto& m : members)
                if (m.first == key) return true;
            return false;
        };
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = pos_;
            std::string key = read_key();
            if (repeated(key)) fail_at("duplicate hash key", at);
            Value v = read_value(depth, Place::Value);
            members.emplace_back(std::move(key), std::move(v));
        }
        return Value(Object::sorted(std::move(members)));
    }

    Value read_value(int depth, Place place) {
        skip_pad();
        std::size_t at = pos_;
        std::uint8_t raw = next_byte();
        std::uint8_t tag = raw & ~TRACK;
        // Registered before the children are read, so that a reference back
        // into an unfinished item is recognised as a cycle.
        if ((raw & TRACK) && !replaying_) tracked_[at] = true;
        Value v = read_tag(tag, raw, at, depth, place);
        if (!replaying_) finished_[at] = true;
        return v;
    }

    // The tag of the item at `at`: the compact forms first, then one reader
    // per kind (numbers, references, containers); refused kinds fail.
    Value read_tag(std::uint8_t tag, std::uint8_t raw, std::size_t at, int depth, Place place) {
        if (tag < NEG_16) {
            charge_node();
            return Value(static_cast<std::int64_t>(tag));
        }
        if (tag < VARINT) {
            charge_node();
            return Value(static_cast<std::int64_t>(tag & 0x1f) - 32);
        }
        if (tag >= SHORT_BINARY_0) {
            charge_node();
            return Value(string_payload(tag, at));
        }
        if (tag >= HASHREF_0) return read_hash(tag & 0x0f, enter(depth, at));
        if (tag >= ARRAYREF_0) return read_array(tag & 0x0f, enter(depth, at));
        switch (tag) {
        case VARINT:
        case ZIGZAG:
        case FLOAT:
        case DOUBLE:
            charge_node();
            return read_number(tag, at);
        case LONG_DOUBLE:
        case FLOAT_128:
            fail_at("non-portable long double", at);
        case UNDEF:
        case CANONICAL_UNDEF:
            charge_node();
            return Value();
        case YES:
        case TRUE_:
            charge_node();
            return Value(true);
        case NO:
        case FALSE_:
            charge_node();
            return Value(false);
        case BINARY:
        case STR_UTF8:
            charge_node();
            return Value(string_payload(tag, at));
        case REFN:
        case REFP:
        case ALIAS:
        case COPY:
        case WEAKEN:
            return read_reference(tag, raw, at, depth, place);
        case HASH:
        case ARRAY:
            return read_container(tag, at, depth, place);
        case OBJECT:
        case OBJECTV:
        case OBJECT_FREEZE:
        case OBJECTV_FREEZE:
            fail_at("objects are refused", at);
        case REGEXP:
            fail_at("regular expressions are refused", at);
        default:
            fail_at(fmt::format("unknown tag 0x{:02x}", raw), at);
        }
    }

    // VARINT, ZIGZAG, FLOAT, DOUBLE (little-endian IEEE).
    Value read_number(std::uint8_t tag, std::size_t at) {
        switch (tag) {
        case VARINT: {
            std::uint64_t u = varint();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(u));
            return Value(u);
        }
        case ZIGZAG: {
            std::uint64_t z = varint();
            return Value(static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1)));
        }
        case FLOAT: {
            if (end_ - pos_ < 4) fail_at("truncated FLOAT", at);
            std::uint32_t bits = 0;
            for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(body_[pos_ + i]);
            pos_ += 4;
            return Value(static_cast<double>(std::bit_cast<float>(bits)));
        }
        default: {
            if (end_ - pos_ < 8) fail_at("truncated DOUBLE", at);
            std::uint64_t bits = 0;
            for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(body_[pos_ + i]);
            pos_ += 8;
            return Value(std::bit_cast<double>(bits));
        }
        }
    }

    // REFN, REFP, ALIAS, COPY, WEAKEN: a reference is its referent in this
    // value model; back-references replay the item they name.
    Value read_reference(std::uint8_t tag, std::uint8_t raw, std::size_t at, int depth, Place place) {
        switch (tag) {
        case REFN:
            return read_value(enter(depth, at), Place::Referent);
        case REFP:
        case ALIAS: {
            std::size_t to = target(at);
            if (!tracked_[to]) fail_at("reference to an untracked item", at);
            if (!finished_[to]) fail_at("cyclic reference", at);
            // A new reference (REFP) is one level, like REFN; an alias is
            // the value itself.
            int inner = tag == REFP ? enter(depth, at) : depth;
            Place p = tag == REFP ? Place::Referent : place;
            return replay(to, at, false, [&] { return read_value(inner, p); });
        }
        case COPY: {
            if (copying_) fail_at("COPY inside a copied item", at);
            std::size_t to = copy_target(raw, at);
            return replay(to, at, true, [&] { return read_value(depth, place); });
        }
        default: {
            // WEAKEN: weakness means nothing here; the reference itself is kept.
            std::size_t look = pos_;
            while (look < end_ && static_cast<std::uint8_t>(body_[look]) == PAD) ++look;
            std::uint8_t next = look < end_ ? static_cast<std::uint8_t>(body_[look]) & ~TRACK : 0xff;
            bool reference = next == REFN || next == REFP || (next >= ARRAYREF_0 && next < SHORT_BINARY_0);
            if (!reference) fail_at("WEAKEN of something that is not a reference", at);
            return read_value(depth, place);
        }
        }
    }

    // HASH and ARRAY with a count: only as the referent of a reference.
    Value read_container(std::uint8_t tag, std::size_t at, int depth, Place place) {
        if (place == Place::Value) fail_at("array or hash outside a reference", at);
        // The referent of a REFN is the level the REFN entered.
        int inner = place == Place::Root ? enter(depth, at) : depth;
        std::uint64_t count = varint();
        if (count > end_ - pos_) fail_at("container longer than the document", at);
        return tag == ARRAY ? read_array(static_cast<std::size_t>(count), inner)
                            : read_hash(static_cast<std::size_t>(count), inner);
    }
};

std::string inflate_zlib(std::string_view in, std::size_t declared) {
    if (in.size() > UINT_MAX) fail("compressed body too large");
    std::string out(declared, '\0');
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) fail("zlib could not be set up");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int r = inflate(&zs, Z_FINISH);
    bool whole = r == Z_STREAM_END && zs.total_out == declared && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!whole) fail("zlib body malformed or not of its declared size");
    return out;
}

std::string inflate_zstd(std::string_view in) {
    std::size_t frame = ZSTD_findFrameCompressedSize(in.data(), in.size());
    if (ZSTD_isError(frame) || frame != in.size()) fail("zstd body is not exactly one frame");
    unsigned long long content = ZSTD_getFrameContentSize(in.data(), in.size());
    if (content == ZSTD_CONTENTSIZE_ERROR) fail("zstd body malformed");
    bool known = content != ZSTD_CONTENTSIZE_UNKNOWN;
    if (known && content > Decoder::MAX_UNCOMPRESSED_SIZE) fail("compressed body inflates too far");
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!dctx || ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, ZSTD_WINDOW_LOG_MAX)))
        fail("zstd could not be set up");
    std::string out(known ? std::max<std::size_t>(content, 1) : std::size_t{65536}, '\0');
    ZSTD_inBuffer ib{in.data(), in.size(), 0};
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    for (;;) {
        std::size_t in_before = ib.pos, out_before = ob.pos;
        std::size_t r = ZSTD_decompressStream(dctx.get(), &ob, &ib);
        if (ZSTD_isError(r)) fail("zstd body malformed");
        if (r == 0) break;
        if (ob.pos == ob.size) {
            if (out.size() >= Decoder::MAX_UNCOMPRESSED_SIZE) fail("compressed body inflates too far");
            out.resize(std::min(out.size() * 2, Decoder::MAX_UNCOMPRESSED_SIZE));
            ob.dst = out.data();
            ob.size = out.size();
        } else if (ib.pos == ib.size || (ib.pos == in_before && ob.pos == out_before)) {
            fail("zstd body truncated");
        }
    }
    if (ib.pos != ib.size || (known && ob.pos != content)) fail("zstd body not of its declared size");
    out.resize(ob.pos);
    return out;
}

}  // namespace

Decoder Decoder::create() { return Decoder(); }

Value Decoder::decode(std::string_view doc) const {
    if (doc.starts_with(MAGIC_V3_UTF8)) fail("the document was accidentally UTF-8 encoded");
    bool old_magic = doc.starts_with(MAGIC_V1);
    if (!old_magic && !doc.starts_with(MAGIC_V3)) fail("not a Sereal document");
    if (doc.size() < 5) fail("truncated header");
    auto version_type = static_cast<std::uint8_t>(doc[4]);
    unsigned version = version_type & 0x0f;
    unsigned type = version_type >> 4;
    if (version < 1 || version > 5) fail(fmt::format("unsupported protocol version {}", version));
    if (old_magic != (version < 3)) fail("magic does not match the protocol version");

    std::size_t pos = 5;
    std::uint64_t suffix = 0;
    if (!read_varint(doc, pos, doc.size(), suffix)) fail("truncated header");
    if (suffix > doc.size() - pos) fail("header suffix longer than the document");
    // The suffix (user metadata in version 2 and later) is not needed:
    // skip it by its length.
    pos += static_cast<std::size_t>(suffix);
    std::size_t header_length = pos;

    std::string inflated;
    std::string_view body = doc.substr(pos);
    switch (type) {
    case BODY_RAW:
        break;
    case BODY_SNAPPY_LEGACY:
    case BODY_SNAPPY:
        fail("the document is compressed with Snappy, which this decoder refuses");
    case BODY_ZLIB:
    case BODY_ZSTD: {
        if (version < 3) fail("compressed body in a protocol version that has none");
        std::size_t p = 0;
        std::uint64_t declared = 0, length = 0;
        if (type == BODY_ZLIB && !read_varint(body, p, body.size(), declared))
            fail("truncated compressed body header");
        if (!read_varint(body, p, body.size(), length)) fail("truncated compressed body header");
        if (length > body.size() - p) fail("compressed body longer than the document");
        if (length < body.size() - p) fail("data after the compressed body");
        if (type == BODY_ZLIB) {
            if (declared > MAX_UNCOMPRESSED_SIZE) fail("compressed body inflates too far");
            inflated = inflate_zlib(body.substr(p), static_cast<std::size_t>(declared));
        } else {
            inflated = inflate_zstd(body.substr(p));
        }
        body = inflated;
        break;
    }
    default:
        fail(fmt::format("unknown body encoding {}", type));
    }
    if (body.empty()) fail("the document has no body");
    // Version 1 offsets count from the start of the document, later
    // versions from 1 at the start of the body.
    Reader reader(body, version == 1 ? header_length : 1);
    return reader.read_document();
}

}  // namespace Velmor::Sereal
