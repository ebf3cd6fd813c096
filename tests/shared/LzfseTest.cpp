/*
 * Runs the LZFSE encoder and decoder against each other, and the decoder against streams the
 * encoder did not make. Round trips go through compress and decompress, thin wrappers over Encoder
 * and decode. Other block kinds are built here: withPlainHeader turns a packed header into a plain
 * one, and Lzvn assembles opcodes while it keeps the bytes they should decode to. blocksOf takes a
 * stream apart so that a block can be decoded without those it refers to. Random data comes from
 * fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>

#include "shared/lzfse/Fse.h"
#include "shared/lzfse/Lzfse.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade::lzfse {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Keeps the low byte of each number. The C++ standard fixes the sequence of mt19937, so a seed
// stands for the same bytes on every platform.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(engine());
    return b;
}

Bytes compress(const Bytes& input) {
    Encoder encoder;
    Bytes out;
    encoder.encode(input, out);
    return out;
}

// The limit defaults to 64 MiB, more than any input here needs. On failure only the error is
// returned and the output is dropped.
Result<Bytes> decompress(const Bytes& stream, std::size_t maxOutput = 64 << 20) {
    Bytes out;
    auto result = decode(stream, out, maxOutput);
    if (!result) return result.error();
    return out;
}

// Reads four bytes without a check of its own, so at least four must be left from `at`.
std::uint32_t magicAt(const Bytes& b, std::size_t at) { return detail::load32(b.data() + at); }

// Joins slices of 10 to 39 characters that start within the first 20 of the phrase, which gives
// many repeats at uneven distances. The furthest slice ends at 19 + 39 = 58 of 73 characters, so
// none comes out short, and resize trims the last one.
Bytes text(std::size_t n) {
    const std::string words = "the quick brown fox jumps over the lazy dog while musicians learn songs; ";
    std::string s;
    std::mt19937 engine(7);
    while (s.size() < n) s += words.substr(engine() % 20, 10 + engine() % 30);
    s.resize(n);
    return bytesOf(s);
}

struct RoundTrip {
    const char* name;
    Bytes input;
};

TEST(Lzfse, RoundTripsEveryKindOfInput) {
    Bytes runs;
    // Forty runs of 5000 to 6443 equal bytes. Steps of 11, taken modulo 256, give every run a
    // value of its own, so no two runs merge.
    for (int i = 0; i < 40; ++i) runs.insert(runs.end(), 5000 + i * 37, static_cast<std::uint8_t>(i * 11));
    Bytes mixed = text(300000);
    const Bytes noise = randomBytes(200000, 3);
    // The noise goes in after 100000 bytes of text, so the encoder has to pass from data that
    // packs well to data that does not and back again, 500000 bytes in all.
    mixed.insert(mixed.begin() + 100000, noise.begin(), noise.end());
    const std::vector<RoundTrip> cases = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"three bytes", {1, 2, 3}},
        {"text", text(20000)},
        {"random", randomBytes(100000, 1)},
        {"long runs", runs},
        {"zeros past the longest match", Bytes(3 << 20, 0)},
        {"text and noise, many blocks", mixed},
        {"many short matches", [] {
             // With only four letters, short repeats turn up almost everywhere, which makes for a
             // great many small matches.
             Bytes b;
             std::mt19937 engine(5);
             for (int i = 0; i < 200000; ++i) b.push_back(static_cast<std::uint8_t>("abcd"[engine() % 4]));
             return b;
         }()},
    };
    for (const auto& c : cases) {
        const Bytes stream = compress(c.input);
        auto decoded = decompress(stream);
        // The message is put together only when the check fails, so error() is not called on a
        // good result.
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().message;
        EXPECT_EQ(*decoded, c.input) << c.name;
        // The end marker closes every stream, that of the empty input included.
        EXPECT_EQ(magicAt(stream, stream.size() - 4), kEndOfStreamMagic) << c.name;
    }
}

TEST(Lzfse, CompressesRepetitiveDataAndStoresNoiseRaw) {
    const Bytes repetitive = text(1 << 20);
    const Bytes packed = compress(repetitive);
    // For 1 MiB of text this means less than 256 KiB.
    EXPECT_LT(packed.size(), repetitive.size() / 4);
    EXPECT_EQ(magicAt(packed, 0), kCompressedV2Magic);

    // The bound below admits at most 63 raw blocks: 63 headers of 8 bytes and the 4 of the end
    // marker make 508, under the 516 allowed, and a 64th would reach it.
    const Bytes noise = randomBytes(1 << 20, 9);
    const Bytes stored = compress(noise);
    EXPECT_EQ(magicAt(stored, 0), kRawBlockMagic);
    // Raw blocks cost their eight-byte headers and the end marker, nothing more.
    EXPECT_LT(stored.size(), noise.size() + 8 * 64 + 4);
}

TEST(Lzfse, MatchesReachIntoEarlierBlocks) {
    // The second half repeats the first from far back, across many blocks of the same stream.
    Bytes input = randomBytes(150000, 11);
    input.insert(input.end(), input.begin(), input.begin() + 150000);
    const Bytes stream = compress(input);
    // Random bytes do not shrink, so the first half takes about 150000, which leaves under 20000
    // for the whole repeat and the framing. An encoder that forgot earlier blocks would need about
    // 300000.
    EXPECT_LT(stream.size(), 170000u);
    auto decoded = decompress(stream);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, input);
}

// The blocks of a stream, each with its header, up to the end marker.
std::vector<Bytes> blocksOf(const Bytes& stream) {
    // Sizes are taken from the headers unchecked, so this is for whole streams such as compress
    // returns. The end marker is not part of the result, and whoever joins blocks again has to
    // append one.
    std::vector<Bytes> blocks;
    std::size_t at = 0;
    while (at + 4 <= stream.size() && magicAt(stream, at) != kEndOfStreamMagic) {
        const std::uint32_t magic = magicAt(stream, at);
        std::size_t size = 0;
        if (magic == kRawBlockMagic) {
            // A raw block is its magic, a byte count and then that many bytes.
            size = 8 + detail::load32(stream.data() + at + 4);
        } else if (magic == kCompressedV2Magic) {
            // The packed header holds the magic and the raw size in its first 8 bytes, then three
            // 64-bit words of bit fields.
            const std::uint64_t f0 = detail::load64(stream.data() + at + 8), f1 = detail::load64(stream.data() + at + 16),
                                f2 = detail::load64(stream.data() + at + 24);
            // The header's own length, plus the bytes of packed literals, plus the bytes of packed
            // matches.
            size = (f2 & 0xffffffffu) + ((f0 >> 20) & 0xfffff) + ((f1 >> 40) & 0xfffff);
        } else {
            ADD_FAILURE() << "unexpected block magic " << magic;
            // Without a known magic the block's length is unknown, so there is no way on to the
            // next one.
            return blocks;
        }
        blocks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return blocks;
}

TEST(Lzfse, RejectsMatchesReachingBeforeTheStream) {
    // Noise, then the same noise again: the second half is one compressed block of matches into the first.
    Bytes input = randomBytes(50000, 13);
    input.insert(input.end(), input.begin(), input.begin() + 50000);
    const std::vector<Bytes> blocks = blocksOf(compress(input));
    // The noise must have gone into at least one block of its own; otherwise the last block would
    // hold what its matches refer to.
    ASSERT_GE(blocks.size(), 2u);
    ASSERT_EQ(magicAt(blocks.back(), 0), kCompressedV2Magic);
    // That block alone: its first match reaches 50000 bytes back, before anything it decoded. The output
    // already holds bytes of the caller's, which a match must not read either.
    Bytes alone = blocks.back();
    detail::append32(alone, kEndOfStreamMagic);
    // A distance of 50000 from the first decoded byte lands inside these 100000 bytes. A check
    // against the size of the vector alone would let it through; the limit has to be where this
    // stream's output began.
    Bytes out(100000, 0x55);
    EXPECT_FALSE(decode(alone, out, 1 << 20).ok());
    EXPECT_EQ(out, Bytes(100000, 0x55)) << "a failed decoding leaves the output as it was";
    // The counterpart: with the earlier blocks in front, the same matches are valid, so the
    // rejection above comes from the distance and not from the block itself.
    Bytes whole;
    for (const Bytes& block : blocks) whole.insert(whole.end(), block.begin(), block.end());
    detail::append32(whole, kEndOfStreamMagic);
    Bytes decoded(100000, 0x55);
    ASSERT_TRUE(decode(whole, decoded, 1 << 20).ok()) << "the blocks together are whole";
    // Decoding appends, so the result starts behind the caller's 100000 bytes.
    EXPECT_TRUE(std::equal(input.begin(), input.end(), decoded.begin() + 100000));
}

TEST(Lzfse, RejectsEveryTruncation) {
    const Bytes stream = compress(text(30000));
    // The lengths run from nothing to one byte short. The last few cuts leave every block whole
    // and only break the end marker, and that too must fail.
    for (std::size_t length = 0; length < stream.size(); ++length) {
        const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(decompress(cut).ok()) << "length " << length;
    }
}

TEST(Lzfse, RejectsDamagedHeadersAndTrailingBytes) {
    const Bytes stream = compress(text(30000));
    ASSERT_TRUE(decompress(stream).ok());
    // Offsets into the first block's header: the magic is at 0 to 3, the raw size at 4 to 7 and
    // the bit fields at 8 to 31. Offset 24 is the low byte of the header's length, and 31 holds
    // the top bits of the last decoder state.
    struct Damage {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    for (const Damage& d : {Damage{"magic", 3, 'z'}, Damage{"raw size", 4, 0xff}, Damage{"packed fields", 15, 0xff},
                            Damage{"table size", 24, 0x00}, Damage{"states", 31, 0xff}}) {
        Bytes damaged = stream;
        damaged[d.at] = d.value;
        EXPECT_FALSE(decompress(damaged).ok()) << d.name;
    }
    // The end marker has to be the last thing in the input; a single byte behind it makes the
    // stream invalid.
    Bytes trailing = stream;
    trailing.push_back(0);
    EXPECT_FALSE(decompress(trailing).ok());
    // One byte less than the 30000 the stream decodes to.
    EXPECT_FALSE(decompress(stream, 29999).ok()) << "more output than allowed";
}

TEST(Lzfse, RandomDamageNeverEscapesTheBuffers) {
    // Damage inside a payload is not always detectable; it must fail or give output of the declared size.
    const Bytes input = text(50000);
    const Bytes stream = compress(input);
    std::mt19937 engine(1);
    for (int trial = 0; trial < 2000; ++trial) {
        Bytes damaged = stream;
        // Two flips may hit the same bit and cancel out, which does no harm, since success is an
        // accepted outcome too.
        for (int flips = 0; flips < 3; ++flips) damaged[engine() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (engine() % 8));
        auto decoded = decompress(damaged);
        if (decoded.ok()) {
            // The content may be wrong but not the length: a change to a declared size has to end
            // in an error. An access out of bounds would show as a crash or under a memory
            // checker, not as a failed expectation.
            EXPECT_EQ(decoded->size(), input.size());
        }
    }
}

TEST(Lzfse, DecodesRawBlocksAndEmptyStreams) {
    Bytes stream;
    detail::append32(stream, kRawBlockMagic);
    detail::append32(stream, 3);
    stream.insert(stream.end(), {'a', 'b', 'c'});
    // A raw block of length 0 is valid and adds nothing, so it must not be taken for the end.
    detail::append32(stream, kRawBlockMagic);
    detail::append32(stream, 0);
    detail::append32(stream, kEndOfStreamMagic);
    auto decoded = decompress(stream);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, bytesOf("abc"));

    Bytes empty;
    detail::append32(empty, kEndOfStreamMagic);
    // The end marker alone is a valid stream of no bytes, while no input at all is an error.
    EXPECT_TRUE(decompress(empty).ok());
    EXPECT_FALSE(decompress(Bytes{}).ok());
}

// Streams made by another encoder, with the bytes (or the SHA-256 of the bytes) they hold.
TEST(Lzfse, DecodesStreamsOfAnotherEncoder) {
    struct Case {
        const char* file;
        std::size_t size;
        std::string expected;  // the bytes themselves, or empty to check `sha256`
        const char* sha256;
    };
    const std::vector<Case> cases = {
        {"lzvn-300.lzfse", 300, "", "d9f5aeb06abebb3be3f38adec9a2e3b94228d52193be923eb4e24c9b56ee0930"},
        {"v2-14047.lzfse", 14047, "", "73d3dd96ca2e2f0144a117019256d770ee7c6febeaee09b24956c723ae22b529"},
        {"v2-text.lzfse", 34, "Kusjes, van SRT!\nKusjes, van SRT!\n", ""},
    };
    for (const auto& c : cases) {
        const std::string file = test::readFile(test::fixturesDir() / "lzfse" / c.file);
        ASSERT_FALSE(file.empty()) << c.file;
        auto decoded = decompress(bytesOf(file));
        ASSERT_TRUE(decoded.ok()) << c.file << ": " << decoded.error().message;
        ASSERT_EQ(decoded->size(), c.size) << c.file;
        if (!c.expected.empty()) {
            EXPECT_EQ(*decoded, bytesOf(c.expected)) << c.file;
        } else {
            const QByteArray digest = QCryptographicHash::hash(
                QByteArray(reinterpret_cast<const char*>(decoded->data()), static_cast<qsizetype>(decoded->size())),
                QCryptographicHash::Sha256);
            // The digits from toHex are in lower case, so the hashes in the table have to be as
            // well.
            EXPECT_EQ(digest.toHex().toStdString(), c.sha256) << c.file;
        }
    }
}

// Rewrites the packed ("bvx2") header of a one-block stream as a plain ("bvx1") one.
Bytes withPlainHeader(const Bytes& v2) {
    using namespace detail;
    const std::uint64_t f0 = load64(v2.data() + 8), f1 = load64(v2.data() + 16), f2 = load64(v2.data() + 24);
    // Takes `width` bits from bit `at` up: field(f1, 20, 10) gives bits 20 to 29, the third of the
    // four literal states.
    auto field = [](std::uint64_t v, int at, int width) { return std::uint32_t((v >> at) & ((1ull << width) - 1)); };
    const std::size_t headerSize = field(f2, 0, 32);
    // There are 360 frequencies: 20 for literal lengths, 20 for match lengths, 64 for distances
    // and 256 for the literals themselves.
    std::vector<std::uint16_t> freq;
    {
        std::uint32_t accum = 0;
        int bits = 0;
        std::size_t at = kV2FixedHeaderSize;
        for (int i = 0; i < 360; ++i) {
            // Fills up from the low end to at least 25 bits for as long as the header has bytes,
            // so the next code is complete before it is decoded.
            while (at < headerSize && bits + 8 <= 32) {
                accum |= std::uint32_t(v2[at++]) << bits;
                bits += 8;
            }
            int n = 0;
            freq.push_back(static_cast<std::uint16_t>(decodeFrequency(accum, n)));
            // The codes vary in length and `n` receives the bits used. The shift and the count
            // have to change together, or the refill would put the next byte in the wrong place.
            accum >>= n;
            bits -= n;
        }
    }
    Bytes v1;
    auto u16 = [&](std::uint32_t v) { v1.push_back(std::uint8_t(v)); v1.push_back(std::uint8_t(v >> 8)); };
    append32(v1, kCompressedV1Magic);
    append32(v1, load32(v2.data() + 4));
    // The plain header states the whole payload as well as its two parts, while the packed one has
    // only the parts.
    append32(v1, field(f0, 20, 20) + field(f1, 40, 20));
    append32(v1, field(f0, 0, 20));
    append32(v1, field(f0, 40, 20));
    append32(v1, field(f0, 20, 20));
    append32(v1, field(f1, 40, 20));
    // The packed field stores -7 to 0 as 0 to 7, so a stored 5 becomes -2 here and is written as a
    // 32-bit two's complement number.
    append32(v1, static_cast<std::uint32_t>(static_cast<int>(field(f0, 60, 3)) - 7));
    for (int i = 0; i < 4; ++i) u16(field(f1, 10 * i, 10));
    append32(v1, static_cast<std::uint32_t>(static_cast<int>(field(f1, 60, 3)) - 7));
    u16(field(f2, 32, 10));
    u16(field(f2, 42, 10));
    u16(field(f2, 52, 10));
    for (auto f : freq) u16(f);
    // The fields so far take 770 bytes, 50 for the numbers and 720 for the frequencies; these two
    // bring the header to 772.
    u16(0);  // tail padding of the in-memory layout
    // Payloads and the end marker are the same in both forms and are copied as they stand.
    v1.insert(v1.end(), v2.begin() + static_cast<std::ptrdiff_t>(headerSize), v2.end());
    return v1;
}

TEST(Lzfse, DecodesPlainTableHeaders) {
    const Bytes input = text(20000);
    const Bytes v2 = compress(input);
    ASSERT_EQ(magicAt(v2, 0), kCompressedV2Magic);
    const Bytes v1 = withPlainHeader(v2);
    // Only the header may have changed in length: the packed one's own size goes out and the fixed
    // plain size comes in.
    ASSERT_EQ(v1.size(), v2.size() - (detail::load64(v2.data() + 24) & 0xffffffffu) + detail::kV1HeaderSize);
    auto decoded = decompress(v1);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*decoded, input);
}

// A small LZVN assembler: each helper appends one opcode and applies it to the expected output.
struct Lzvn {
    // `code` is what the decoder gets and `expected` what it should produce. A helper has to
    // extend both, because the declared sizes are taken from them.
    Bytes code, expected;
    void literalBytes(const std::string& s) {
        expected.insert(expected.end(), s.begin(), s.end());
        code.insert(code.end(), s.begin(), s.end());
    }
    void match(std::size_t m, std::size_t d) {
        // Copies one byte at a time because a match may overlap its own output: 5 bytes from 2
        // back after "ab" give "ababa". The distance must be at least 1 and no more than the bytes
        // already there.
        for (std::size_t i = 0; i < m; ++i) expected.push_back(expected[expected.size() - d]);
    }
    // For 1 to 15 bytes, so "and " is headed by 0xE4. A length of 0 would give 0xE0, which opens
    // the large form.
    void smallLiteral(const std::string& s) { code.push_back(std::uint8_t(0xE0 | s.size())); literalBytes(s); }
    // For 16 to 271 bytes: the 23 characters used below are written as 0xE0 0x07.
    void largeLiteral(const std::string& s) { code.push_back(0xE0); code.push_back(std::uint8_t(s.size() - 16)); literalBytes(s); }
    // Two bits of literal count, three of match length less 3, and eleven of distance. "ab", 5, 4
    // gives 0x90 0x04. The top three distance bits must stay below 6, since 6 and 7 there select
    // other forms, so the distance ends at 1535.
    void smallDistance(const std::string& l, std::size_t m, std::size_t d) {
        code.push_back(std::uint8_t(l.size() << 6 | (m - 3) << 3 | d >> 8));
        code.push_back(std::uint8_t(d));
        literalBytes(l);
        match(m, d);
    }
    // The match length less 3 is split: its upper three bits go into the first byte, its lower two
    // below the 14-bit distance. For no literals, 20 and 60, the 17 splits into 4 and 1, giving
    // 0xA4 0xF1 0x00.
    void mediumDistance(const std::string& l, std::size_t m, std::size_t d) {
        code.push_back(std::uint8_t(0xA0 | l.size() << 3 | (m - 3) >> 2));
        const std::uint32_t rest = std::uint32_t(((m - 3) & 3) | d << 2);
        code.push_back(std::uint8_t(rest));
        code.push_back(std::uint8_t(rest >> 8));
        literalBytes(l);
        match(m, d);
    }
    // A 7 in the low bits announces a full 16-bit distance, low byte first: "yz", 6, 80 gives 0x9F
    // 0x50 0x00.
    void largeDistance(const std::string& l, std::size_t m, std::size_t d) {
        code.push_back(std::uint8_t(l.size() << 6 | (m - 3) << 3 | 7));
        code.push_back(std::uint8_t(d));
        code.push_back(std::uint8_t(d >> 8));
        literalBytes(l);
        match(m, d);
    }
    // A 6 in the low bits repeats the last distance. `d` is not encoded and only feeds `expected`,
    // so it has to equal the distance used before. "x", 4, 4 gives the single byte 0x4E.
    void previousDistance(const std::string& l, std::size_t m, std::size_t d) {
        code.push_back(std::uint8_t(l.size() << 6 | (m - 3) << 3 | 6));
        literalBytes(l);
        match(m, d);
    }
    // This form and the next also reuse the last distance, here for 1 to 15 bytes and there for 16
    // to 271, so 40 is written as 0xF0 0x18.
    void smallMatch(std::size_t m, std::size_t d) { code.push_back(std::uint8_t(0xF0 | m)); match(m, d); }
    void largeMatch(std::size_t m, std::size_t d) { code.push_back(0xF0); code.push_back(std::uint8_t(m - 16)); match(m, d); }
    void nop() { code.push_back(0x0E); code.push_back(0x16); }
    // The end opcode is eight bytes long, 0x06 and seven zeros.
    void end() { code.insert(code.end(), {0x06, 0, 0, 0, 0, 0, 0, 0}); }

    // The raw size is a parameter so that a test can declare one that does not fit the code.
    Bytes stream(std::uint32_t rawBytes) const {
        Bytes s;
        detail::append32(s, kLzvnBlockMagic);
        detail::append32(s, rawBytes);
        detail::append32(s, static_cast<std::uint32_t>(code.size()));
        s.insert(s.end(), code.begin(), code.end());
        detail::append32(s, kEndOfStreamMagic);
        return s;
    }
    Bytes stream() const { return stream(static_cast<std::uint32_t>(expected.size())); }
};

// The order matters. The helpers that encode no distance repeat the 4 set by smallDistance, and
// later distances need enough output before them: 86 bytes stand before the distance of 60, and
// 108 before that of 80.
Lzvn everyOpcode() {
    Lzvn z;
    z.largeLiteral("Harmolade plays songs, ");
    z.smallLiteral("and ");
    z.smallDistance("ab", 5, 4);
    z.previousDistance("x", 4, 4);
    z.smallMatch(7, 4);
    z.largeMatch(40, 4);
    z.nop();
    z.mediumDistance("", 20, 60);
    z.largeDistance("yz", 6, 80);  // with two literals only short matches fit beside medium distances
    z.end();
    return z;
}

TEST(Lzfse, DecodesEveryLzvnOpcode) {
    const Lzvn z = everyOpcode();
    auto decoded = decompress(z.stream());
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*decoded, z.expected);
}

TEST(Lzfse, LzvnMatchesReachIntoEarlierBlocks) {
    Bytes stream;
    detail::append32(stream, kRawBlockMagic);
    detail::append32(stream, 4);
    stream.insert(stream.end(), {'w', 'x', 'y', 'z'});
    // The bytes are written by hand because match() looks only at this block's own output, and the
    // distance here reaches before it.
    Lzvn z;
    z.code = {0x40 | (5 - 3) << 3, 4};  // one literal, then 5 bytes from 4 back
    z.code.push_back('!');
    z.end();
    // One literal and five matched bytes make 6. After "wxyz!", 4 back is the x, and the fifth
    // byte copied is the x this match wrote itself.
    const Bytes block = z.stream(6);
    // The block brings its own end marker, so none is appended.
    stream.insert(stream.end(), block.begin(), block.end());
    auto decoded = decompress(stream);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, bytesOf("wxyz!xyz!x"));
}

TEST(Lzfse, RejectsBadLzvn) {
    // Gives true when the stream decodes, so a rejected one gives false. rawDelta moves the
    // declared size away from the bytes in `expected`: three literals with -1 declare 2.
    auto bad = [](auto build, std::int64_t rawDelta = 0) {
        Lzvn z;
        build(z);
        return decompress(z.stream(static_cast<std::uint32_t>(static_cast<std::int64_t>(z.expected.size()) + rawDelta))).ok();
    };
    // 0x08 0x09 is a match of 4 from 9 back with only 3 bytes written. The added 4 makes the
    // declared size right, so that the distance is the only thing wrong.
    EXPECT_FALSE(bad([](Lzvn& z) { z.smallLiteral("abc"); z.code.push_back(0x00 | 1 << 3); z.code.push_back(9); z.end(); }, 4))
        << "distance beyond the output";
    // 0x46 carries one literal and a match of 3 at the previous distance, but no opcode has set
    // one yet.
    EXPECT_FALSE(bad([](Lzvn& z) { z.code.push_back(0x46); z.literalBytes("a"); z.end(); }, 3)) << "no previous distance";
    EXPECT_FALSE(bad([](Lzvn& z) { z.smallLiteral("abc"); z.code.push_back(0x1E); z.end(); })) << "undefined opcode";
    EXPECT_FALSE(bad([](Lzvn& z) { z.smallLiteral("abc"); z.code.push_back(0x72); z.end(); })) << "undefined opcode";
    EXPECT_FALSE(bad([](Lzvn& z) { z.smallLiteral("abc"); })) << "no end marker";
    EXPECT_FALSE(bad([](Lzvn& z) { z.smallLiteral("abc"); z.end(); z.code.push_back(0); })) << "bytes after the end";
    EXPECT_FALSE(bad([](Lzvn& z) { z.smallLiteral("abc"); z.end(); }, 1)) << "fewer bytes than declared";
    EXPECT_FALSE(bad([](Lzvn& z) { z.smallLiteral("abc"); z.end(); }, -1)) << "more bytes than declared";
    // 0xE5 announces five literals and only one follows.
    EXPECT_FALSE(bad([](Lzvn& z) { z.code.push_back(0xE5); z.code.push_back('a'); })) << "literal past the payload";
    // The control: the same builder with nothing wrong decodes, so the rejections above do not
    // come from the harness.
    EXPECT_TRUE(bad([](Lzvn& z) { z.smallLiteral("abc"); z.end(); }));
}

TEST(Lzfse, ValueCodesSpanTheFormatsRanges) {
    // The highest value a table's last code can express, its base plus all extra bits set: a base
    // of 36 with 3 extra bits would end at 43. The tables have to reach the maximum exactly.
    auto last = [](const auto& codes) { return codes.back().base + (1u << codes.back().extraBits) - 1; };
    EXPECT_EQ(last(detail::lCodes()), detail::kMaxL);
    EXPECT_EQ(last(detail::mCodes()), detail::kMaxM);
    EXPECT_EQ(last(detail::dCodes()), detail::kMaxD);
    EXPECT_EQ(detail::dCodes()[13].base, 36u);
    EXPECT_EQ(detail::dSymbol(0), 0);
    // 63 and 19 are the last codes for distances and match lengths; 59 falls in the last but one
    // for literal lengths.
    EXPECT_EQ(detail::dSymbol(229372), 63);
    EXPECT_EQ(detail::mSymbol(312), 19);
    EXPECT_EQ(detail::lSymbol(59), 18);
}

TEST(Lzfse, FrequencyCodeRoundTrips) {
    for (std::uint32_t v = 0; v < 1048; ++v) {
        int bits = 0;
        const std::uint32_t code = detail::encodeFrequency(v, bits);
        int decodedBits = 0;
        // All bits above the code are set to ones, as if other data followed, so the decoder must
        // find the code's end by itself.
        EXPECT_EQ(detail::decodeFrequency(code | ~0u << bits, decodedBits), v);
        EXPECT_EQ(decodedBits, bits);
    }
}

}  // namespace
}  // namespace harmolade::lzfse
