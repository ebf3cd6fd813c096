#pragma once
// Finite-state entropy tables and bit streams shared by the LZFSE encoder and decoder.
//
// The compressed payload is read backwards: the encoder pushes bits at rising significance, the decoder
// pulls from the most significant end. Symbols are therefore encoded in reverse order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace harmolade::lzfse::detail {

inline constexpr int kLSymbols = 20;
inline constexpr int kMSymbols = 20;
inline constexpr int kDSymbols = 64;
inline constexpr int kLiteralSymbols = 256;
inline constexpr int kLStates = 64;
inline constexpr int kMStates = 64;
inline constexpr int kDStates = 256;
inline constexpr int kLiteralStates = 1024;
inline constexpr std::uint32_t kMatchesPerBlock = 10000;
inline constexpr std::uint32_t kLiteralsPerBlock = 4 * kMatchesPerBlock;
inline constexpr std::uint32_t kMaxL = 315;
inline constexpr std::uint32_t kMaxM = 2359;
inline constexpr std::uint32_t kMaxD = 262139;
inline constexpr std::size_t kV2FixedHeaderSize = 32;
inline constexpr std::size_t kV1HeaderSize = 772;  // the plain-table header as laid out in memory, with its tail padding

// Literal lengths, match lengths and distances: an entropy-coded symbol plus raw extra bits.
struct ValueCode {
    std::uint8_t extraBits;
    std::uint32_t base;
};
const std::array<ValueCode, kLSymbols>& lCodes();
const std::array<ValueCode, kMSymbols>& mCodes();
const std::array<ValueCode, kDSymbols>& dCodes();
int lSymbol(std::uint32_t value);
int mSymbol(std::uint32_t value);
int dSymbol(std::uint32_t value);

inline std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t load64(const std::uint8_t* p) {
    return std::uint64_t(load32(p)) | std::uint64_t(load32(p + 4)) << 32;
}
inline void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void append64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One decoder state: the symbol it emits, how many bits to read and the base of the next state.
struct DecoderEntry {
    std::uint16_t symbol = 0;
    std::uint8_t bits = 0;
    std::uint16_t delta = 0;
};

// Builds the decoder table of `states` entries from normalised frequencies. Returns false when the
// frequencies add up to more than `states`. States no symbol owns decode symbol 0 and stay in range.
bool buildDecoderTable(int states, std::span<const std::uint16_t> freq, std::span<DecoderEntry> table);

// The inverse of the decoder table, for the encoder.
class SymbolEncoder {
public:
    void build(int states, std::span<const std::uint16_t> freq);
    // Moves `state` back over `symbol`; returns the bits to write and sets `bitCount`.
    std::uint32_t encode(std::uint32_t& state, int symbol, int& bitCount) const {
        const Entry& e = entries_[static_cast<std::size_t>(symbol)];
        if (state >= e.firstWide) {
            bitCount = e.k;
            const std::uint32_t bits = state & ((1u << e.k) - 1u);
            state = e.offset + ((state + states_) >> e.k) - e.freq;
            return bits;
        }
        bitCount = e.k - 1;
        const std::uint32_t bits = state & ((1u << (e.k - 1)) - 1u);
        state = e.offset + e.narrowFirst + (state >> (e.k - 1));
        return bits;
    }

private:
    struct Entry {
        std::uint32_t freq = 0, offset = 0, firstWide = 0, narrowFirst = 0;
        int k = 0;
    };
    std::vector<Entry> entries_;
    std::uint32_t states_ = 0;
};

// Scales occurrence counts to frequencies that add up to exactly `states`; every symbol that occurs keeps at
// least one state. All-zero counts give all-zero frequencies.
void normalizeCounts(std::span<const std::uint32_t> counts, int states, std::span<std::uint16_t> freq);

// Bits read from the end of a payload towards its start.
class BackwardBitReader {
public:
    // `padding` (−7 … 0) is the count of unused high bits of the last byte, which must be zero.
    bool init(const std::uint8_t* data, std::size_t size, int padding) {
        if (padding < -7 || padding > 0) return false;
        data_ = data;
        size_ = size;
        if (size == 0) {
            available_ = 0;
            return padding == 0;
        }
        if ((data[size - 1] >> (8 + padding)) != 0) return false;
        available_ = static_cast<std::int64_t>(size) * 8 + padding;
        return true;
    }
    // Takes the next `n` (≤ 32) bits; false when the payload has fewer left.
    bool read(int n, std::uint32_t& value) {
        if (n > available_) return false;
        available_ -= n;
        if (n == 0) {
            value = 0;
            return true;
        }
        const auto bit = static_cast<std::size_t>(available_);
        const std::size_t byte = bit >> 3;
        std::uint64_t window = 0;
        if (byte + 8 <= size_) {
            window = load64(data_ + byte);
        } else {
            for (std::size_t i = 0; byte + i < size_ && i < 8; ++i) window |= std::uint64_t(data_[byte + i]) << (8 * i);
        }
        value = static_cast<std::uint32_t>((window >> (bit & 7)) & ((std::uint64_t(1) << n) - 1));
        return true;
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::int64_t available_ = 0;
};

// Bits appended at rising significance, bytes written little-endian.
class ForwardBitWriter {
public:
    explicit ForwardBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void push(std::uint32_t bits, int n) {
        accum_ |= std::uint64_t(bits) << count_;
        count_ += n;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(accum_));
            accum_ >>= 8;
            count_ -= 8;
        }
    }
    // Writes the last partial byte; returns the count of unused high bits as a value in −7 … 0.
    int finish() {
        if (count_ == 0) return 0;
        out_.push_back(static_cast<std::uint8_t>(accum_));
        const int padding = count_ - 8;
        accum_ = 0;
        count_ = 0;
        return padding;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t accum_ = 0;
    int count_ = 0;
};

// The fixed variable-length code of frequencies in packed ("bvx2") headers.
std::uint32_t encodeFrequency(std::uint32_t value, int& bitCount);
// Decodes one frequency from the low bits of `bits`; sets `bitCount` to the bits it took.
std::uint32_t decodeFrequency(std::uint32_t bits, int& bitCount);

}  // namespace harmolade::lzfse::detail
