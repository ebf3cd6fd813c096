// Decoding of LZFSE streams. Every length read from the input is checked against the bytes that are really
// there before it is used, and every match against the output produced so far.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "shared/lzfse/Fse.h"
#include "shared/lzfse/Lzfse.h"
#include "shared/lzfse/Lzvn.h"

namespace harmolade::lzfse {

namespace {

using namespace detail;

Error damaged() { return makeError(kErrorDomain, "The compressed data is damaged or incomplete."); }
Error tooLarge() { return makeError(kErrorDomain, "The compressed data expands beyond its declared size."); }

// Common form of both header kinds, so that compressedBlock works the same way for either. The
// readers only fill it in; the ranges of counts, states and bit counts are checked by
// compressedBlock before use.
struct BlockHeader {
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    int literalBits = 0;
    int lmdBits = 0;
    std::array<std::uint16_t, 4> literalStates{};
    std::uint16_t lState = 0, mState = 0, dState = 0;
    // l, m, d and literal frequencies, in this order.
    std::array<std::uint16_t, kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols> freq{};
};

// Takes `width` bits starting at bit `offset`. The width must stay below 64, since the mask is
// made by a shift, and a result above 32 bits would be cut off.
std::uint32_t field(std::uint64_t packed, int offset, int width) {
    return static_cast<std::uint32_t>((packed >> offset) & ((std::uint64_t(1) << width) - 1));
}

// Reads a packed ("bvx2") header at `p` with `size` bytes available; sets `headerSize`.
bool readV2Header(const std::uint8_t* p, std::size_t size, BlockHeader& h, std::size_t& headerSize) {
    if (size < kV2FixedHeaderSize) return false;
    h.rawBytes = load32(p + 4);
    const std::uint64_t f0 = load64(p + 8), f1 = load64(p + 16), f2 = load64(p + 24);
    h.literalCount = field(f0, 0, 20);
    h.literalPayloadBytes = field(f0, 20, 20);
    h.matchCount = field(f0, 40, 20);
    // The three-bit field holds the bit count plus 7, so a stored 7 means 0 and a stored 4 means
    // -3.
    h.literalBits = static_cast<int>(field(f0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) h.literalStates[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(field(f1, 10 * i, 10));
    h.lmdPayloadBytes = field(f1, 40, 20);
    h.lmdBits = static_cast<int>(field(f1, 60, 3)) - 7;
    headerSize = field(f2, 0, 32);
    h.lState = static_cast<std::uint16_t>(field(f2, 32, 10));
    h.mState = static_cast<std::uint16_t>(field(f2, 42, 10));
    h.dState = static_cast<std::uint16_t>(field(f2, 52, 10));
    // The header size comes from the input. Bounding it here keeps `end` inside the buffer and
    // keeps `left - headerSize` in compressedBlock from wrapping.
    if (headerSize < kV2FixedHeaderSize || headerSize > size) return false;
    // The frequency tables follow, in a fixed variable-length code; a header without them leaves all zero.
    const std::uint8_t* src = p + kV2FixedHeaderSize;
    const std::uint8_t* end = p + headerSize;
    if (src == end) return true;
    std::uint32_t accum = 0;
    int accumBits = 0;
    for (auto& value : h.freq) {
        // Refills by whole bytes while they fit in 32 bits: with 24 bits held one more byte is
        // added, with 25 none is. At least 25 bits are therefore ready until the header runs out.
        while (src < end && accumBits + 8 <= 32) {
            accum |= std::uint32_t(*src++) << accumBits;
            accumBits += 8;
        }
        int bits = 0;
        value = static_cast<std::uint16_t>(decodeFrequency(accum, bits));
        // The code is looked up before its length is known, possibly with zero bits past the end
        // of the data, so a code longer than the bits really held is refused afterwards.
        if (bits > accumBits) return false;
        accum >>= bits;
        accumBits -= bits;
    }
    // The last code must end within the header's last byte: a whole spare byte, read or unread,
    // means damage.
    return accumBits < 8 && src == end;
}

// Reads a plain ("bvx1") header: the fields as 32- and 16-bit little-endian values.
bool readV1Header(const std::uint8_t* p, std::size_t size, BlockHeader& h) {
    if (size < kV1HeaderSize) return false;
    h.rawBytes = load32(p + 4);
    const std::uint32_t payloadBytes = load32(p + 8);
    h.literalCount = load32(p + 12);
    h.matchCount = load32(p + 16);
    h.literalPayloadBytes = load32(p + 20);
    h.lmdPayloadBytes = load32(p + 24);
    h.literalBits = static_cast<std::int32_t>(load32(p + 28));
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8); };
    for (std::size_t i = 0; i < 4; ++i) h.literalStates[i] = u16(32 + 2 * i);
    h.lmdBits = static_cast<std::int32_t>(load32(p + 40));
    h.lState = u16(44);
    h.mState = u16(46);
    h.dState = u16(48);
    for (std::size_t i = 0; i < h.freq.size(); ++i) h.freq[i] = u16(50 + 2 * i);
    // Added in 64 bits, so that two huge sizes cannot wrap around to the declared total.
    return std::uint64_t(h.literalPayloadBytes) + h.lmdPayloadBytes == payloadBytes;
}

// Joins a decoder state with the value its symbol stands for, so that one table lookup and one bit
// read give both the value and the next state.
struct ValueEntry {
    std::uint8_t stateBits = 0;
    std::uint8_t extraBits = 0;
    std::uint16_t delta = 0;
    std::uint32_t base = 0;
};

// Builds the plain decoder table first, then replaces each state's symbol with that symbol's base
// and extra bit count. It fails when the frequencies do not make a valid table.
template <std::size_t States, std::size_t Symbols>
bool buildValueTable(std::span<const std::uint16_t> freq, const std::array<ValueCode, Symbols>& codes,
                     std::array<ValueEntry, States>& table) {
    std::array<DecoderEntry, States> plain{};
    if (!buildDecoderTable(static_cast<int>(States), freq, plain)) return false;
    for (std::size_t s = 0; s < States; ++s) {
        const ValueCode& code = codes[plain[s].symbol];
        table[s] = ValueEntry{plain[s].bits, code.extraBits, plain[s].delta, code.base};
    }
    return true;
}

// Reads state bits and extra bits in one go, with the state bits on top. With 2 state bits, 3
// extra bits and 10101 read, the state becomes `delta` + 2 and the value `base` + 5. `state`
// indexes the table unchecked, so the caller must have checked the starting state.
template <std::size_t States>
bool readValue(BackwardBitReader& in, std::uint16_t& state, const std::array<ValueEntry, States>& table,
               std::uint32_t& value) {
    const ValueEntry& e = table[state];
    std::uint32_t bits = 0;
    if (!in.read(e.stateBits + e.extraBits, bits)) return false;
    state = static_cast<std::uint16_t>(e.delta + (bits >> e.extraBits));
    value = e.base + (bits & ((1u << e.extraBits) - 1u));
    return true;
}

// Decodes one stream, going from block to block by magic. The output, its window start and its
// limit are shared by all blocks, while the tables and literals are rebuilt for each compressed
// block.
class StreamDecoder {
public:
    // The limit counts the bytes already in `output`: with 100 there and `maxOutput` 50 it is 150.
    // It stops at SIZE_MAX where the sum would wrap.
    StreamDecoder(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output, std::size_t maxOutput)
        : in_(input), out_(output), begin_(output.size()),
          limit_(maxOutput > SIZE_MAX - output.size() ? SIZE_MAX : output.size() + maxOutput) {}

    Result<void> run() {
        std::size_t pos = 0;
        for (;;) {
            // A block handler that succeeds never sets `used` above `left`, so this subtraction
            // cannot wrap. Running out of input before the end marker counts as damage.
            if (in_.size() - pos < 4) return damaged();
            const std::uint32_t magic = load32(in_.data() + pos);
            const std::uint8_t* p = in_.data() + pos;
            const std::size_t left = in_.size() - pos;
            std::size_t used = 0;
            bool ok = false;
            switch (magic) {
            case kEndOfStreamMagic:
                if (left != 4) return damaged();  // nothing may follow the end marker
                return {};
            case kRawBlockMagic: ok = rawBlock(p, left, used); break;
            case kLzvnBlockMagic: ok = lzvnBlock(p, left, used); break;
            case kCompressedV1Magic:
            case kCompressedV2Magic: ok = compressedBlock(magic, p, left, used); break;
            default: return damaged();
            }
            // The handlers only return false; `overflow_` tells whether the output limit was the
            // cause.
            if (!ok) return overflow_ ? tooLarge() : damaged();
            pos += used;
        }
    }

private:
    // Allocates nothing: it only checks that the bytes fit under the limit. Each block passes its
    // declared size here first and then appends no more than that, so `out_.size()` stays at or
    // below `limit_`.
    bool reserve(std::uint64_t bytes) {
        if (bytes > limit_ - out_.size()) {
            overflow_ = true;
            return false;
        }
        return true;
    }

    bool rawBlock(const std::uint8_t* p, std::size_t left, std::size_t& used) {
        if (left < 8) return false;
        const std::uint32_t n = load32(p + 4);
        // Compares with `left - 8`, which the check above keeps from wrapping.
        if (n > left - 8 || !reserve(n)) return false;
        out_.insert(out_.end(), p + 8, p + 8 + n);
        used = 8 + std::size_t(n);
        return true;
    }

    bool lzvnBlock(const std::uint8_t* p, std::size_t left, std::size_t& used) {
        if (left < 12) return false;
        const std::uint32_t rawBytes = load32(p + 4);
        const std::uint32_t payloadBytes = load32(p + 8);
        if (payloadBytes > left - 12 || !reserve(rawBytes)) return false;
        // Passing `begin_` lets matches reach into earlier blocks of this stream, but not into
        // bytes the caller already had in the output.
        if (!decodeLzvn(std::span(p + 12, payloadBytes), out_, begin_, rawBytes)) return false;
        used = 12 + std::size_t(payloadBytes);
        return true;
    }

    // Checks the whole header first, then builds the tables, decodes all literals into
    // `literals_`, and finally replays the length and distance triplets, which draw on those
    // literals in order.
    bool compressedBlock(std::uint32_t magic, const std::uint8_t* p, std::size_t left, std::size_t& used) {
        BlockHeader h;
        // A plain header has this fixed size; readV2Header replaces it with the size the packed
        // header declares.
        std::size_t headerSize = kV1HeaderSize;
        if (magic == kCompressedV2Magic ? !readV2Header(p, left, h, headerSize) : !readV1Header(p, left, h))
            return false;
        // These caps also bound the memory that the literal buffer can take.
        if (h.literalCount > kLiteralsPerBlock || h.matchCount > kMatchesPerBlock) return false;
        if (h.literalBits < -7 || h.literalBits > 0 || h.lmdBits < -7 || h.lmdBits > 0) return false;
        for (auto s : h.literalStates)
            if (s >= kLiteralStates) return false;
        // States are used as table indexes without a further check, so each must lie inside its
        // table.
        if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates) return false;
        const std::uint64_t payload = std::uint64_t(h.literalPayloadBytes) + h.lmdPayloadBytes;
        if (payload > left - headerSize) return false;
        if (!reserve(h.rawBytes)) return false;

        const std::span<const std::uint16_t> freq(h.freq);
        std::array<DecoderEntry, kLiteralStates> literalTable;
        if (!buildValueTable<kLStates>(freq.subspan(0, kLSymbols), lCodes(), lTable_) ||
            !buildValueTable<kMStates>(freq.subspan(kLSymbols, kMSymbols), mCodes(), mTable_) ||
            !buildValueTable<kDStates>(freq.subspan(kLSymbols + kMSymbols, kDSymbols), dCodes(), dTable_) ||
            !buildDecoderTable(kLiteralStates, freq.subspan(kLSymbols + kMSymbols + kDSymbols), literalTable))
            return false;

        // Literals: four interleaved streams, decoded in groups of four.
        const std::uint8_t* literalPayload = p + headerSize;
        BackwardBitReader literalBits;
        if (!literalBits.init(literalPayload, h.literalPayloadBytes, h.literalBits)) return false;
        // Rounds up to whole groups of four, so 5 literals are decoded as 8.
        const std::uint32_t literalCount = (h.literalCount + 3) & ~3u;
        literals_.resize(literalCount);
        std::array<std::uint16_t, 4> states = h.literalStates;
        for (std::uint32_t i = 0; i < literalCount; ++i) {
            // Literal i belongs to stream i mod 4. The four states take turns on one shared bit
            // stream.
            std::uint16_t& state = states[i & 3];
            const DecoderEntry& e = literalTable[state];
            std::uint32_t bits = 0;
            if (!literalBits.read(e.bits, bits)) return false;
            literals_[i] = static_cast<std::uint8_t>(e.symbol);
            state = static_cast<std::uint16_t>(e.delta + bits);
        }

        // Literal lengths, match lengths and distances.
        BackwardBitReader lmd;
        if (!lmd.init(literalPayload + h.literalPayloadBytes, h.lmdPayloadBytes, h.lmdBits)) return false;
        std::uint16_t lState = h.lState, mState = h.mState, dState = h.dState;
        std::size_t literal = 0;
        std::uint64_t distance = 0;  // none yet: a "repeat" first distance is damage
        const std::size_t blockStart = out_.size();
        for (std::uint32_t i = 0; i < h.matchCount; ++i) {
            std::uint32_t l = 0, m = 0, d = 0;
            // The order l, m, d is part of the format: all three share one bit stream, so another
            // order would read the wrong bits.
            if (!readValue(lmd, lState, lTable_, l) || !readValue(lmd, mState, mTable_, m) ||
                !readValue(lmd, dState, dTable_, d))
                return false;
            // Zero means "same distance as before", so the previous value is kept.
            if (d != 0) distance = d;
            if (l > literals_.size() - literal) return false;
            // Keeps the block within the size that reserve() approved, before anything is
            // appended. The sum is made in 64 bits.
            if (std::uint64_t(out_.size() - blockStart) + l + m > h.rawBytes) return false;
            out_.insert(out_.end(), literals_.begin() + static_cast<std::ptrdiff_t>(literal),
                        literals_.begin() + static_cast<std::ptrdiff_t>(literal + l));
            literal += l;
            // Checked after the literals are appended, as a match may start among them. It also
            // applies when `m` is 0, so even a triplet with only literals needs a valid distance.
            if (distance == 0 || distance > out_.size() - begin_) return false;
            copyMatch(static_cast<std::size_t>(distance), m);
        }
        // A block that stops short of its declared size is as damaged as one that runs over.
        if (out_.size() - blockStart != h.rawBytes) return false;
        used = headerSize + static_cast<std::size_t>(payload);
        return true;
    }

    // The caller must have checked that `distance` is not zero and stays within the output.
    void copyMatch(std::size_t distance, std::size_t length) {
        const std::size_t at = out_.size();
        // The resize may move the buffer, so the pointers are taken only after it.
        out_.resize(at + length);
        std::uint8_t* dst = out_.data() + at;
        const std::uint8_t* src = dst - distance;
        if (distance >= length) {
            std::memcpy(dst, src, length);
        } else {
            // Going forward one byte at a time lets the copy read what it has just written:
            // distance 2 and length 5 after "ab" appends "ababa".
            for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];  // overlapping: repeats the last bytes
        }
    }

    std::span<const std::uint8_t> in_;
    std::vector<std::uint8_t>& out_;
    // Size of the output before decoding began, which is the furthest back a match may reach.
    std::size_t begin_;
    std::size_t limit_;
    bool overflow_ = false;
    // Literals of the current block, kept as a member so that later blocks can reuse the memory.
    std::vector<std::uint8_t> literals_;
    std::array<ValueEntry, kLStates> lTable_{};
    std::array<ValueEntry, kMStates> mTable_{};
    std::array<ValueEntry, kDStates> dTable_{};
};

}  // namespace

Result<void> decode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output, std::size_t maxOutput) {
    const std::size_t before = output.size();
    StreamDecoder decoder(input, output, maxOutput);
    auto result = decoder.run();
    // A late failure can leave blocks already appended, so the output is cut back to what the
    // caller passed in.
    if (!result) output.resize(before);
    return result;
}

}  // namespace harmolade::lzfse
