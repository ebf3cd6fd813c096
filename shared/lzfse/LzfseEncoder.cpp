// LZFSE compression: a greedy LZ77 parse with a small bucketed hash table, then each block of matches is
// entropy coded with packed tables ("bvx2"). A block that would not get smaller is stored raw ("bvx-").

#include <algorithm>
#include <array>
#include <cstring>

#include "shared/lzfse/Fse.h"
#include "shared/lzfse/Lzfse.h"

namespace harmolade::lzfse {

namespace {

using namespace detail;

constexpr int kHashBits = 14;
constexpr int kHashWays = 4;
// Equal to the four bytes that hash4 covers, so no shorter match can be found.
constexpr std::uint32_t kMinMatch = 4;
// Bounds the time spent on long repeats. Matches longer than kMaxM are split by emitTriplet.
constexpr std::uint32_t kMaxMatchSearch = 100 * kMaxM;
// Room left below the format's per-block limits, as the literal count is rounded up to a multiple of four.
constexpr std::uint32_t kBlockMatches = kMatchesPerBlock - 8;
constexpr std::uint32_t kBlockLiterals = kLiteralsPerBlock - 16;

// A run of `l` literals followed by a match of `m` bytes at distance `d`. An `m` of 0 means
// literals only.
struct Triplet {
    std::uint32_t l, m, d;
};

// Multiplies and keeps the top 14 bits, giving a bucket number from 0 to 16383.
std::uint32_t hash4(std::uint32_t v) { return (v * 2654435761u) >> (32 - kHashBits); }

}  // namespace

// Working memory kept between calls. The triplets and literals collected so far always describe
// the `blockRaw` input bytes from `blockStart`, which lets flushBlock store the same range raw
// instead.
struct Encoder::State {
    // Four slots for each of the 16384 buckets, 65536 in all; the shift by 2 has to agree with
    // kHashWays.
    std::vector<std::int32_t> table = std::vector<std::int32_t>(std::size_t(1) << kHashBits << 2);
    std::vector<Triplet> triplets;
    std::vector<std::uint8_t> literals;
    std::vector<std::uint8_t> block;

    std::span<const std::uint8_t> in;
    std::vector<std::uint8_t>* out = nullptr;
    std::size_t blockStart = 0;  // input offset of the block being collected
    std::size_t blockRaw = 0;

    void flushBlock();
    void add(std::uint32_t l, std::uint32_t m, std::uint32_t d, std::size_t literalsAt);
    void encodeBlock();
};

// Triplets must arrive in input order and without gaps, since `blockRaw` is just the sum of their
// lengths.
void Encoder::State::add(std::uint32_t l, std::uint32_t m, std::uint32_t d, std::size_t literalsAt) {
    // Flushes before adding, so a triplet is never divided between two blocks.
    if (triplets.size() + 1 > kBlockMatches || literals.size() + l > kBlockLiterals) flushBlock();
    triplets.push_back({l, m, d});
    literals.insert(literals.end(), in.begin() + static_cast<std::ptrdiff_t>(literalsAt),
                    in.begin() + static_cast<std::ptrdiff_t>(literalsAt + l));
    blockRaw += std::size_t(l) + m;
}

// Encodes the block and then keeps the smaller form, before moving on to the next input range.
// Nothing is written when no triplet has been collected.
void Encoder::State::flushBlock() {
    if (triplets.empty()) return;
    encodeBlock();
    // A raw block costs 8 bytes for magic and size plus the data itself. On a tie the raw form is
    // used.
    const std::size_t rawSize = 8 + blockRaw;
    if (block.size() < rawSize) {
        out->insert(out->end(), block.begin(), block.end());
    } else {
        append32(*out, kRawBlockMagic);
        append32(*out, static_cast<std::uint32_t>(blockRaw));
        out->insert(out->end(), in.begin() + static_cast<std::ptrdiff_t>(blockStart),
                    in.begin() + static_cast<std::ptrdiff_t>(blockStart + blockRaw));
    }
    blockStart += blockRaw;
    blockRaw = 0;
    triplets.clear();
    literals.clear();
}

// Builds the block in `block`: room for the fixed header, the frequency tables, the literals, then
// the lengths and distances. Symbols are encoded last to first, so the encoder's final states are
// the ones the decoder starts from. The header is therefore filled in at the end.
void Encoder::State::encodeBlock() {
    // Four interleaved literal streams need a multiple of four literals (and at least one group).
    if (literals.empty()) literals.resize(4, 0);
    while (literals.size() % 4 != 0) literals.push_back(0);

    // A distance equal to the one before is written as 0 ("repeat"); the first of a block never is.
    std::vector<std::uint32_t> distances(triplets.size());
    // Starts at 0 for every block because the decoder also forgets its distance there. Distances
    // 5, 5, 9 become 5, 0, 9.
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < triplets.size(); ++i) {
        const std::uint32_t d = triplets[i].d;
        distances[i] = d == previous ? 0 : d;
        previous = d;
    }

    std::array<std::uint32_t, kLSymbols> lCount{};
    std::array<std::uint32_t, kMSymbols> mCount{};
    std::array<std::uint32_t, kDSymbols> dCount{};
    std::array<std::uint32_t, kLiteralSymbols> literalCount{};
    for (std::size_t i = 0; i < triplets.size(); ++i) {
        ++lCount[static_cast<std::size_t>(lSymbol(triplets[i].l))];
        ++mCount[static_cast<std::size_t>(mSymbol(triplets[i].m))];
        // Counts the rewritten distances, since those are what gets encoded; repeats all fall on
        // the symbol for 0.
        ++dCount[static_cast<std::size_t>(dSymbol(distances[i]))];
    }
    for (std::uint8_t c : literals) ++literalCount[c];

    std::array<std::uint16_t, kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols> freq{};
    const std::span<std::uint16_t> all(freq);
    // The four tables share one array in the order l, m, d, literals, which is the order the
    // decoder reads them in.
    const auto lFreq = all.subspan(0, kLSymbols);
    const auto mFreq = all.subspan(kLSymbols, kMSymbols);
    const auto dFreq = all.subspan(kLSymbols + kMSymbols, kDSymbols);
    const auto literalFreq = all.subspan(kLSymbols + kMSymbols + kDSymbols);
    normalizeCounts(lCount, kLStates, lFreq);
    normalizeCounts(mCount, kMStates, mFreq);
    normalizeCounts(dCount, kDStates, dFreq);
    normalizeCounts(literalCount, kLiteralStates, literalFreq);

    SymbolEncoder lEncoder, mEncoder, dEncoder, literalEncoder;
    lEncoder.build(kLStates, lFreq);
    mEncoder.build(kMStates, mFreq);
    dEncoder.build(kDStates, dFreq);
    literalEncoder.build(kLiteralStates, literalFreq);

    block.clear();
    // Holds the place of the fixed header, whose sizes and states are not known yet.
    block.resize(kV2FixedHeaderSize);
    {
        ForwardBitWriter tables(block);
        for (std::uint16_t f : freq) {
            int bits = 0;
            const std::uint32_t code = encodeFrequency(f, bits);
            tables.push(code, bits);
        }
        tables.finish();
    }
    // Covers the frequency tables too; the decoder finds the literal payload by this size.
    const std::size_t headerSize = block.size();

    // Literals, last first, so that the decoder reads them first to last.
    std::array<std::uint32_t, 4> literalStates{};
    int literalPadding = 0;
    {
        ForwardBitWriter bits(block);
        for (std::size_t i = literals.size(); i-- > 0;) {
            int n = 0;
            // The same i mod 4 rule as in the decoder picks which of the four states a literal
            // uses.
            const std::uint32_t b = literalEncoder.encode(literalStates[i & 3], literals[i], n);
            bits.push(b, n);
        }
        literalPadding = bits.finish();
    }
    const std::size_t literalPayload = block.size() - headerSize;

    // Lengths and distances, last first; each value's extra bits go below its state bits. The payload
    // starts with eight zero bytes, so a decoder refilling its bit buffer never reads before it.
    std::uint32_t lState = 0, mState = 0, dState = 0;
    int lmdPadding = 0;
    block.insert(block.end(), 8, 0);
    {
        ForwardBitWriter bits(block);
        // Mirrors readValue: bits pushed last are read first, so pushing the extra bits before the
        // state bits puts the state bits on top.
        auto put = [&](const SymbolEncoder& encoder, std::uint32_t& state, int symbol, const ValueCode& code,
                       std::uint32_t value) {
            bits.push(value - code.base, code.extraBits);
            int n = 0;
            const std::uint32_t b = encoder.encode(state, symbol, n);
            bits.push(b, n);
        };
        // Writes d, m, l from the last triplet to the first, so that the decoder, reading
        // backwards, gets l, m, d from the first to the last.
        for (std::size_t i = triplets.size(); i-- > 0;) {
            const int ds = dSymbol(distances[i]);
            put(dEncoder, dState, ds, dCodes()[static_cast<std::size_t>(ds)], distances[i]);
            const int ms = mSymbol(triplets[i].m);
            put(mEncoder, mState, ms, mCodes()[static_cast<std::size_t>(ms)], triplets[i].m);
            const int ls = lSymbol(triplets[i].l);
            put(lEncoder, lState, ls, lCodes()[static_cast<std::size_t>(ls)], triplets[i].l);
        }
        lmdPadding = bits.finish();
    }
    // Includes the eight zero bytes in front.
    const std::size_t lmdPayload = block.size() - headerSize - literalPayload;

    std::vector<std::uint8_t> header;
    header.reserve(kV2FixedHeaderSize);
    append32(header, kCompressedV2Magic);
    append32(header, static_cast<std::uint32_t>(blockRaw));
    // The bit positions must agree with readV2Header. Padding is stored plus 7 to fit three
    // unsigned bits, so -3 is written as 4.
    append64(header, std::uint64_t(literals.size()) | std::uint64_t(literalPayload) << 20 |
                         std::uint64_t(triplets.size()) << 40 | std::uint64_t(literalPadding + 7) << 60);
    append64(header, std::uint64_t(literalStates[0]) | std::uint64_t(literalStates[1]) << 10 |
                         std::uint64_t(literalStates[2]) << 20 | std::uint64_t(literalStates[3]) << 30 |
                         std::uint64_t(lmdPayload) << 40 | std::uint64_t(lmdPadding + 7) << 60);
    append64(header, std::uint64_t(headerSize) | std::uint64_t(lState) << 32 | std::uint64_t(mState) << 42 |
                         std::uint64_t(dState) << 52);
    // Overwrites the room left at the start; the tables and payloads behind it stay in place.
    std::copy(header.begin(), header.end(), block.begin());
}

Encoder::Encoder() : state_(std::make_unique<State>()) {}
Encoder::~Encoder() = default;

// Scans the input once, taking the longest match found at each position, and hands triplets to
// State, which cuts them into blocks.
void Encoder::encode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
    State& s = *state_;
    s.in = input;
    s.out = &output;
    s.blockStart = 0;
    s.blockRaw = 0;
    s.triplets.clear();
    s.literals.clear();
    // -1 marks an empty slot. Positions left from an earlier call would refer to other data.
    std::fill(s.table.begin(), s.table.end(), -1);

    const std::size_t n = input.size();
    const std::uint8_t* data = input.data();
    std::size_t i = 0;
    // First input byte not yet covered by a triplet; everything from here up to the next match is
    // literals.
    std::size_t literalStart = 0;
    // Positions in a row without a match. The first 64 advance by 1 byte, the next 64 by 2, and so
    // on until a match resets the count.
    std::size_t misses = 0;
    // Goes with literal-only triplets before the first match. It cannot be 0, which the decoder
    // refuses, and 1 is in reach once a literal has been written.
    std::uint32_t lastDistance = 1;

    // Literal runs longer than a triplet can hold are split into literal-only triplets.
    auto emitTriplet = [&](std::size_t matchAt, std::uint32_t length, std::uint32_t distance) {
        std::size_t l = matchAt - literalStart;
        while (l > kMaxL) {
            s.add(kMaxL, 0, lastDistance, literalStart);
            literalStart += kMaxL;
            l -= kMaxL;
        }
        std::uint32_t m = length;
        std::uint32_t first = static_cast<std::uint32_t>(l);
        // A match of kMaxM + 10 bytes becomes one triplet with the literals and kMaxM, then one
        // with no literals and 10. The distance stays the same, so within a block the second is
        // coded as a repeat.
        while (m > kMaxM) {
            s.add(first, kMaxM, distance, literalStart);
            literalStart += first + kMaxM;
            first = 0;
            m -= kMaxM;
        }
        if (first > 0 || m > 0) {
            s.add(first, m, m > 0 ? distance : lastDistance, literalStart);
            literalStart += first + m;
        }
        if (length > 0) lastDistance = distance;
    };
    // Puts the newest position first and drops the oldest of the four. It reads four bytes at
    // `at`, so the caller must make sure they exist.
    auto insert = [&](std::size_t at) {
        std::int32_t* bucket = s.table.data() + (std::size_t(hash4(load32(data + at))) * kHashWays);
        std::memmove(bucket + 1, bucket, (kHashWays - 1) * sizeof(std::int32_t));
        bucket[0] = static_cast<std::int32_t>(at);
    };

    while (n >= kMinMatch && i + kMinMatch <= n) {
        const std::uint32_t here = load32(data + i);
        const std::int32_t* bucket = s.table.data() + (std::size_t(hash4(here)) * kHashWays);
        std::uint32_t bestLength = 0, bestDistance = 0;
        for (int w = 0; w < kHashWays; ++w) {
            const std::int32_t ref = bucket[w];
            // Buckets fill from the front, so the first empty slot ends the search.
            if (ref < 0) break;
            const std::size_t distance = i - static_cast<std::size_t>(ref);
            // Different bytes can share a bucket, so the four bytes themselves are compared as
            // well.
            if (distance > kMaxD || load32(data + ref) != here) continue;
            const std::size_t limit = std::min<std::size_t>(n - i, kMaxMatchSearch);
            std::size_t length = kMinMatch;
            while (length < limit && data[i + length] == data[static_cast<std::size_t>(ref) + length]) ++length;
            // Slots run from newest to oldest, so on equal lengths the nearer match is kept.
            if (length > bestLength) {
                bestLength = static_cast<std::uint32_t>(length);
                bestDistance = static_cast<std::uint32_t>(distance);
            }
        }
        // Done after the search, or the position would find itself at distance 0.
        insert(i);
        if (bestLength >= kMinMatch) {
            emitTriplet(i, bestLength, bestDistance);
            const std::size_t end = i + bestLength;
            // A few positions inside the match keep the table useful after long matches.
            for (std::size_t at : {i + 1, i + 2, end - 2, end - 1})
                if (at > i && at + kMinMatch <= n && at < end) insert(at);
            i = end;
            misses = 0;
        } else {
            // Step faster through data that does not compress.
            i += 1 + (misses++ >> 6);
        }
    }
    // What follows the last match goes out as literals only.
    if (literalStart < n) emitTriplet(n, 0, 0);
    // Writes the last, partly filled block. Empty input has none, so its stream is just the end
    // marker.
    s.flushBlock();
    append32(output, kEndOfStreamMagic);
}

}  // namespace harmolade::lzfse
