/*
 * Builds the tables that turn symbols into bits and back by finite-state coding, with the value
 * codes and the frequency code around them. An encoder scales its counts with normalizeCounts and
 * passes the result to SymbolEncoder::build; buildDecoderTable needs the same frequencies. Both
 * give out states in symbol order, so changing that order in one breaks the match with the other.
 * State counts must be powers of two, since the bit counts come from their logarithm.
 */
#include "shared/lzfse/Fse.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace harmolade::lzfse::detail {

namespace {

// Lays the codes end to end, each covering 2^extraBits values: extra bits 0, 0, 2, 3 give the
// bases 0, 1, 2, 6.
template <std::size_t N>
std::array<ValueCode, N> codesFrom(const std::array<std::uint8_t, N>& extraBits, std::uint32_t firstBase = 0) {
    std::array<ValueCode, N> codes{};
    std::uint32_t base = firstBase;
    for (std::size_t i = 0; i < N; ++i) {
        codes[i] = ValueCode{extraBits[i], base};
        base += 1u << extraBits[i];
    }
    return codes;
}

// For a literal length of 30 the first base above it is 60, at index 19, so the symbol is 18,
// whose base is 28. A value beyond the last code's range still gets the last symbol, so callers
// must keep to kMaxL, kMaxM and kMaxD.
template <std::size_t N>
int symbolOf(const std::array<ValueCode, N>& codes, std::uint32_t value) {
    // The last code whose base is not above the value.
    const auto it = std::upper_bound(codes.begin(), codes.end(), value,
                                     [](std::uint32_t v, const ValueCode& c) { return v < c.base; });
    return static_cast<int>(it - codes.begin()) - 1;
}

// Gives −1 for 0, so zero frequencies are skipped before it is called.
int floorLog2(std::uint32_t v) { return std::bit_width(v) - 1; }

}  // namespace

// The last symbol has base 60 and 8 extra bits, so it ends at 60 + 255 = 315, kMaxL.
const std::array<ValueCode, kLSymbols>& lCodes() {
    static const auto codes = codesFrom<kLSymbols>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8});
    return codes;
}

// The last symbol ends at 312 + 2047 = 2359, kMaxM.
const std::array<ValueCode, kMSymbols>& mCodes() {
    static const auto codes = codesFrom<kMSymbols>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11});
    return codes;
}

const std::array<ValueCode, kDSymbols>& dCodes() {
    // Four symbols for each count of extra bits, 0 to 15.
    static const auto codes = [] {
        std::array<std::uint8_t, kDSymbols> bits{};
        for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i / 4);
        return codesFrom<kDSymbols>(bits);
    }();
    return codes;
}

int lSymbol(std::uint32_t value) { return symbolOf(lCodes(), value); }
int mSymbol(std::uint32_t value) { return symbolOf(mCodes(), value); }
int dSymbol(std::uint32_t value) { return symbolOf(dCodes(), value); }

bool buildDecoderTable(int states, std::span<const std::uint16_t> freq, std::span<DecoderEntry> table) {
    // Also gives the states beyond the frequencies' sum their default entry.
    std::fill(table.begin(), table.end(), DecoderEntry{});
    const int logStates = floorLog2(static_cast<std::uint32_t>(states));
    int offset = 0;
    for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
        const int f = freq[symbol];
        if (f == 0) continue;
        // Keeps the writes within `states` entries. On false the table is only partly filled.
        if (offset + f > states) return false;
        // States of this symbol read k or k − 1 bits so that together they cover every next state once.
        const int k = logStates - floorLog2(static_cast<std::uint32_t>(f));
        // With 64 states and f = 3, k is 5 and j0 is 1: the first state reads 5 bits and reaches
        // 32 to 63, the other two read 4 bits and reach 0 to 15 and 16 to 31. If f equals
        // `states`, k is 0 and j0 equals f, so the k − 1 branch is not taken.
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j) {
            DecoderEntry& e = table[static_cast<std::size_t>(offset + j)];
            e.symbol = static_cast<std::uint16_t>(symbol);
            if (j < j0) {
                e.bits = static_cast<std::uint8_t>(k);
                e.delta = static_cast<std::uint16_t>(((f + j) << k) - states);
            } else {
                e.bits = static_cast<std::uint8_t>(k - 1);
                e.delta = static_cast<std::uint16_t>((j - j0) << (k - 1));
            }
        }
        offset += f;
    }
    return true;
}

// Does not check the frequencies' sum. A symbol of frequency 0 keeps an empty entry and must not
// be encoded.
void SymbolEncoder::build(int states, std::span<const std::uint16_t> freq) {
    states_ = static_cast<std::uint32_t>(states);
    entries_.assign(freq.size(), Entry{});
    const int logStates = floorLog2(states_);
    std::uint32_t offset = 0;
    for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
        const std::uint32_t f = freq[symbol];
        if (f == 0) continue;
        Entry& e = entries_[symbol];
        e.freq = f;
        e.offset = offset;
        e.k = logStates - floorLog2(f);
        // States from firstWide up are written with k bits, lower ones with k − 1. For 64 states
        // and f = 3 it is 32: state 40 writes 8 in 5 bits and moves to the symbol's first state,
        // from which the decoder returns to 32 + 8.
        e.firstWide = (f << e.k) - states_;
        e.narrowFirst = ((2 * states_) >> e.k) - f;
        offset += f;
    }
}

void normalizeCounts(std::span<const std::uint32_t> counts, int states, std::span<std::uint16_t> freq) {
    const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t(0));
    std::fill(freq.begin(), freq.end(), std::uint16_t(0));
    if (total == 0) return;
    std::int64_t sum = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        const std::uint64_t scaled = std::uint64_t(counts[i]) * static_cast<std::uint64_t>(states) / total;
        freq[i] = static_cast<std::uint16_t>(std::max<std::uint64_t>(1, scaled));
        sum += freq[i];
        if (counts[i] > counts[largest]) largest = i;
    }
    std::int64_t excess = sum - states;
    if (excess < 0) {
        // Subtracting the negative excess adds the states lost to rounding down: counts 1, 1, 1
        // over 64 states give 21 each, and the first becomes 22.
        freq[largest] = static_cast<std::uint16_t>(freq[largest] - excess);
        return;
    }
    // Rounding rare symbols up to one state overshoots; take the surplus from the most frequent symbols.
    std::vector<std::size_t> order(counts.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return freq[a] > freq[b]; });
    // Ends only if no more symbols occur than there are states; otherwise all would sink to 1 with
    // a surplus left.
    while (excess > 0) {
        for (std::size_t i : order) {
            if (excess == 0) break;
            // A full pass keeps the descending order, so one sort is enough and nothing after this
            // entry can give.
            if (freq[i] <= 1) break;
            // Taking a quarter of what lies above 1 spreads the loss: 41 gives up 10 in a pass.
            const std::int64_t take = std::min<std::int64_t>(excess, std::max<std::int64_t>(1, (freq[i] - 1) / 4));
            freq[i] = static_cast<std::uint16_t>(freq[i] - take);
            excess -= take;
        }
    }
}

// The longest form holds value − 24 in 10 bits, so the value must not exceed 1047. 10 becomes (2
// << 4) | 7 = 39 in 8 bits.
std::uint32_t encodeFrequency(std::uint32_t value, int& bitCount) {
    // Low bits select the length: x0 (2 bits), x01 (3), xx011 (5), xxxx0111 (8), xxxxxxxxxx1111 (14).
    if (value < 2) {
        bitCount = 2;
        return value << 1;
    }
    if (value < 4) {
        bitCount = 3;
        return ((value - 2) << 2) | 1u;
    }
    if (value < 8) {
        bitCount = 5;
        return ((value - 4) << 3) | 3u;
    }
    if (value < 24) {
        bitCount = 8;
        return ((value - 8) << 4) | 7u;
    }
    bitCount = 14;
    return ((value - 24) << 4) | 15u;
}

// Higher bits may belong to the next code and are masked off. 39 ends in 0111, so it gives 8 + 2 =
// 10.
std::uint32_t decodeFrequency(std::uint32_t bits, int& bitCount) {
    if ((bits & 1u) == 0) {
        bitCount = 2;
        return (bits >> 1) & 1u;
    }
    if ((bits & 3u) == 1u) {
        bitCount = 3;
        return 2 + ((bits >> 2) & 1u);
    }
    if ((bits & 7u) == 3u) {
        bitCount = 5;
        return 4 + ((bits >> 3) & 3u);
    }
    if ((bits & 15u) == 7u) {
        bitCount = 8;
        return 8 + ((bits >> 4) & 15u);
    }
    bitCount = 14;
    return 24 + ((bits >> 4) & 1023u);
}

}  // namespace harmolade::lzfse::detail
