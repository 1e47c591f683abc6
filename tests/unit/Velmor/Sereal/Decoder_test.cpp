#include "Velmor/Sereal/Decoder.hpp"

#include <zstd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/support/SerealText.hpp"

namespace {

using Velmor::Value;
using Velmor::Sereal::DecodeError;
using Velmor::Sereal::Decoder;
using Velmor::test::text_of;

std::string bytes(std::string_view hex) {
    std::string out;
    std::istringstream in{std::string(hex)};
    std::string byte;
    while (in >> byte) out += static_cast<char>(std::stoi(byte, nullptr, 16));
    return out;
}

// A protocol-5 raw document with the given body (hex).
std::string v5(std::string_view body_hex) { return bytes("3d f3 72 6c 05 00") + bytes(body_hex); }

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string decoded_text(std::string_view doc) { return text_of(Decoder::create().decode(doc)); }

struct Fixture {
    std::string name, expected, document;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    std::ifstream list(SEREAL_FIXTURE_DIR "/expected.txt");
    std::string line;
    while (std::getline(list, line)) {
        auto tab = line.find('\t');
        std::string name = line.substr(0, tab);
        out.push_back({name, line.substr(tab + 1), slurp(SEREAL_FIXTURE_DIR "/" + name + ".srl")});
    }
    return out;
}

// Documents of the Perl encoder, every protocol version and body kind: what
// ours reads is what the Perl decoder reads, and what it refuses (Snappy,
// objects, depth 101, cycles) ours refuses too.
TEST(SerealDecoder, ReadsWhatThePerlEncoderWrites) {
    auto all = fixtures();
    ASSERT_GE(all.size(), 40u);
    for (const auto& f : all) {
        SCOPED_TRACE(f.name);
        if (f.expected == "!refused")
            EXPECT_THROW(Decoder::create().decode(f.document), DecodeError);
        else
            EXPECT_EQ(decoded_text(f.document), f.expected);
    }
}

TEST(SerealDecoder, RefusesEveryStrictPrefix) {
    for (const auto& f : fixtures()) {
        if (f.expected == "!refused") continue;
        for (std::size_t n = 0; n < f.document.size(); ++n)
            EXPECT_THROW(Decoder::create().decode(std::string_view(f.document).substr(0, n)), DecodeError)
                << f.name << " cut to " << n;
    }
}

TEST(SerealDecoder, ReadsTheFormsPeersWrite) {
    struct Case {
        std::string doc, text;
    } cases[] = {
        {v5("01"), "1"},
        {v5("46 25 1f 20 ac 02 21 d7 04 22 00 00 c0 3f 23 9a 99 99 99 99 99 b9 3f"),
         "[undef,-1,300,-300,n:1.5,n:0.10000000000000001]"},
        {v5("20 81 80 00"), "1"},  // padded varint
        {v5("20 ff ff ff ff ff ff ff ff ff 01"), "18446744073709551615"},
        {v5("21 ff ff ff ff ff ff ff ff ff 01"), "-9223372036854775808"},
        {v5("27 02 c3 a9"), "\"\\xc3\\xa9\""},
        {v5("61 e9"), "\"\\xe9\""},  // a byte string keeps its byte
        {bytes("3d f3 72 6c 05 02 00 ff 01"), "1"},
        {bytes("3d f3 72 6c 05 02 fe ff 07"), "7"},
        {bytes("3d f3 72 6c 05 05 01 51 61 68 01 41 01"), "[1]"},  // user metadata skipped
        {v5("42 28 2a 01 61 61 01 28 2a 01 2f 05 02"), "[{\"a\":1},{\"a\":2}]"},  // key COPY
        {v5("42 64 61 62 63 64 2f 02"), "[\"abcd\",\"abcd\"]"},                     // value COPY
        {v5("42 e4 61 62 63 64 2e 02"), "[\"abcd\",\"abcd\"]"},                     // ALIAS
        {v5("42 28 ab 01 01 29 03"), "[[1],[1]]"},
        {v5("42 28 aa 00 30 29 03"), "[{},{}]"},  // WEAKEN REFP
        {v5("28 39"), "undef"},
        {v5("42 35 34"), "[true,false]"},
        {v5("42 3b 3a"), "[true,false]"},
        {bytes("3d 73 72 6c 01 00 42 28 ab 01 01 29 08"), "[[1],[1]]"},  // v1: offsets from the document start
        {bytes("3d 73 72 6c 01 02 00 00 42 28 ab 01 01 29 0a"), "[[1],[1]]"},
        {bytes("3d 73 72 6c 02 00 42 28 ab 01 01 29 03"), "[[1],[1]]"},
        {v5("3f 01"), "1"},
        {v5("42 3f 01 3f 02"), "[1,2]"},
        {v5("28 3f 01"), "1"},
        {v5("01 3f 3f"), "1"},
        {v5(repeat("41 ", 100) + "01"), repeat("[", 100) + "1" + repeat("]", 100)},
        {v5(repeat("28 2b 01 ", 100) + "01"), repeat("[", 100) + "1" + repeat("]", 100)},
        // A shared item 99 levels deep, referenced again at its own depth.
        {v5("42 28 ab 01 " + repeat("41 ", 98) + "01 29 03"),
         "[" + repeat("[", 99) + "1" + repeat("]", 99) + "," + repeat("[", 99) + "1" + repeat("]", 99) + "]"},
        {bytes("3d f3 72 6c 35 00 1f 8d 00 78 9c f3 4a 4a 4c c2 83 00 ba 7c 0b bd"),
         "[" + repeat("\"ab\",", 9) + "\"ab\"]"},
        {bytes("3d f3 72 6c 45 00 13 28 b5 2f fd 20 1f 55 00 00 20 4a 62 61 62 01 00 86 8e 08"),
         "[" + repeat("\"ab\",", 9) + "\"ab\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.doc));
        EXPECT_EQ(decoded_text(c.doc), c.text);
    }
}

// Malformed and hostile documents, many of which the Perl decoder accepts:
// each is refused with DecodeError.
TEST(SerealDecoder, RefusesMalformedAndHostileDocuments) {
    const std::string zlib_head = "3d f3 72 6c 35 00 ";
    const std::string zlib_tail = " 8d 00 78 9c f3 4a 4a 4c c2 83 00 ba 7c 0b bd";
    std::string cases[] = {
        "",
        bytes("3d f3 72 6c"),
        bytes("3d f3 72 6c 05 00"),
        bytes("3d 73 72 6c 03 00 01"),
        bytes("3d f3 72 6c 02 00 01"),
        bytes("3d c3 b3 72 6c 05 00 01"),
        bytes("3d f3 72 6c 06 00 01"),
        bytes("3d f3 72 6c 00 00 01"),
        bytes("3d f3 72 6c 55 00 01"),
        bytes("3d f3 72 6c 05 05 01"),
        bytes("3d f3 72 6c 05 80 80 80 80 80 80 80 80 80 02 01"),
        bytes("3d 73 72 6c 01 00 42 61 61 2f 02"),  // v1 offset inside the header
        bytes("3d 73 72 6c 01 02 00 00 42 28 ab 01 01 29 08"),
        bytes("3d 73 72 6c 32 00 01 01 78 9c 01"),  // zlib in v2
        bytes(zlib_head + "1e" + zlib_tail),        // declared size -1, +1, 4 GiB
        bytes(zlib_head + "20" + zlib_tail),
        bytes(zlib_head + "ff ff ff ff 0f" + zlib_tail),
        bytes(zlib_head + "1f 8e 00 78 9c f3 4a 4a 4c c2 83 00 ba 7c 0b bd"),
        bytes(zlib_head + "1f 8d 00 78 9c f3 4a 4a 4c c2 83 00 ba 7c 0b bd 00"),
        bytes("3d f3 72 6c 45 00 14 28 b5 2f fd 20 1f 55 00 00 20 4a 62 61 62 01 00 86 8e 08 00"),
        bytes("3d f3 72 6c 25 00 09 1f 0c 4a 62 61 62 6a 03 00"),  // Snappy
        bytes("3d 73 72 6c 11 00 1f 0c 4a 62 61 62 6a 03 00"),
        v5("42 28 ab 00 29 07"),  // REFP forward, untracked, 0
        v5("42 28 2b 00 29 03"),
        v5("42 28 ab 00 29 00"),
        v5("28 ab 01 29 02"),  // cycle
        v5("42 01 2e 02"),     // ALIAS to untracked
        v5("42 bf 01 2e 02"),  // tracked PAD
        v5("42 ae 02"),
        v5("43 61 61 2f 02 2f 04"),  // COPY of a COPY, of itself, of offset 0, into a payload
        v5("41 2f 02"),
        v5("41 2f 01"),  // COPY of an unfinished item
        v5("42 61 61 2f 00"),
        v5("42 62 01 01 2f 03"),
        v5("42 61 61 af 02"),
        v5("26 05 61 62"),
        v5("65 61 62"),
        v5("28 2b 05 01 02"),
        v5("28 2b ff ff ff ff 0f 01"),
        v5("28 2a ff ff ff ff 0f 01"),
        v5("42 2b 00 01"),  // bare array in an array
        v5("51 01 01"),     // hash keys: number, PAD, duplicate
        v5("51 3f 61 61 01"),
        v5("52 61 61 01 61 61 02"),
        v5("27 02 c3 28"),  // UTF-8: bad, overlong, surrogate, too high, in a key
        v5("27 02 c0 80"),
        v5("27 03 ed a0 80"),
        v5("27 04 f4 90 80 80"),
        v5("51 27 01 ff 01"),
        v5("2c 63 46 6f 6f 40"),  // objects
        v5("32 63 42 61 7a 28 2b 00"),
        v5("42 2c 63 46 6f 6f 28 2a 00 2d 03 28 2b 00"),
        v5("28 31 62 61 62 61 69"),
        v5("36"),
        v5("37"),
        v5("3c 01 01 01"),
        v5("3d"),
        v5("3e 01"),
        v5("20 80 80 80 80 80 80 80 80 80 02"),  // varint 2^64, 11 bytes, truncated
        v5("20 80 80 80 80 80 80 80 80 80 80 00"),
        v5("20 81"),
        v5("42 28 aa 00 30 01"),  // WEAKEN of a number
        v5("30 30 28 01"),
        v5("01 01"),  // trailing data
        v5("42 24 00 00 00 00 00 00 00 00 00 80 0f 40 00 00 00 00 01"),
        v5("42 38 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"),
        v5(repeat("41 ", 101) + "01"),
        v5(repeat("28 2b 01 ", 101) + "01"),
        v5(repeat("28 ", 101) + "01"),
        v5("42 28 ab 01 " + repeat("41 ", 98) + "01 28 29 03"),  // a copy one level too deep
        v5("41 " + repeat("2b 01 ", 100000) + "01"),
    };
    for (const auto& doc : cases) {
        SCOPED_TRACE(testing::PrintToString(doc.substr(0, 40)));
        EXPECT_THROW(Decoder::create().decode(doc), DecodeError);
    }
}

std::string varint(std::uint64_t v) {
    std::string out;
    for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7f) | 0x80);
    return out + static_cast<char>(v);
}

// Each level holds two references to the level before: the tree that
// copies them doubles per level, and the decoder must give up, not explode.
TEST(SerealDecoder, RefusesSharedDataThatExplodesWhenCopied) {
    const int levels = 60;
    std::string body = bytes("28 2b") + varint(levels + 1) + bytes("28 ab 00");
    std::size_t previous = 5;  // body position of the tracked ARRAY tag
    for (int i = 0; i < levels; ++i) {
        std::size_t here = body.size() + 2;
        body += bytes("28 ab 02 29") + varint(previous) + bytes("29") + varint(previous);
        previous = here;
    }
    EXPECT_THROW(Decoder::create().decode(bytes("3d f3 72 6c 05 00") + body), DecodeError);
}

// A copied array full of padding: each COPY re-reads it; the work is bounded.
TEST(SerealDecoder, RefusesCopiesThatRereadTooMuch) {
    const int copies = 100000;
    std::string body = bytes("28 2b") + varint(copies + 1) + bytes("42") + std::string(100000, '\x3f') +
                       bytes("01 01");
    for (int i = 0; i < copies; ++i) body += bytes("2f") + varint(4);
    EXPECT_THROW(Decoder::create().decode(bytes("3d f3 72 6c 05 00") + body), DecodeError);
}

std::string zstd_document(const std::string& plain, bool content_size) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, content_size ? 1 : 0);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1);
    // Streaming without a pledged size leaves the content size out.
    if (content_size) ZSTD_CCtx_setPledgedSrcSize(cctx, plain.size());
    std::string frame(ZSTD_compressBound(plain.size()), '\0');
    ZSTD_inBuffer in{plain.data(), plain.size(), 0};
    ZSTD_outBuffer out{frame.data(), frame.size(), 0};
    while (ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_end) != 0) {
    }
    ZSTD_freeCCtx(cctx);
    frame.resize(out.pos);
    return bytes("3d f3 72 6c 45 00") + varint(frame.size()) + frame;
}

TEST(SerealDecoder, RefusesCompressedBodiesOverTheCap) {
    std::size_t over = Decoder::MAX_UNCOMPRESSED_SIZE + 1;
    std::string huge = bytes("2b") + varint(over - 6) + std::string(over - 6, '\x01');
    for (bool content_size : {true, false}) {
        std::string small = bytes("2b") + varint(998) + std::string(998, '\x01');
        EXPECT_EQ(Decoder::create().decode(zstd_document(small, content_size)).as_array().size(), 998u);
        EXPECT_THROW(Decoder::create().decode(zstd_document(huge, content_size)), DecodeError);
    }
    // A declared zlib size over the cap is refused before anything is inflated.
    EXPECT_THROW(Decoder::create().decode(bytes("3d f3 72 6c 35 00") + varint(over) + bytes("01 00")), DecodeError);
}

TEST(SerealDecoder, ErrorsNameThePosition) {
    try {
        Decoder::create().decode(v5("42 01 2c"));
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "Sereal document refused: objects are refused at body position 3");
    }
}

}  // namespace
