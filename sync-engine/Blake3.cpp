#include "sync-engine/Blake3.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

// The vector helpers below are inline and internal, so no call passes vectors across an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace harmolade::engine {

namespace {

using Words = std::array<std::uint32_t, 8>;
using BlockWords = std::array<std::uint32_t, 16>;

constexpr Words iv = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t chunkStart = 1;
constexpr std::uint32_t chunkEnd = 2;
constexpr std::uint32_t parent = 4;
constexpr std::uint32_t root = 8;

// Which message word each round reads where: the identity, then the permutation applied round after
// round.
constexpr std::array<std::array<std::uint8_t, 16>, 7> schedule = [] {
    constexpr std::array<std::uint8_t, 16> permutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
    std::array<std::array<std::uint8_t, 16>, 7> rounds{};
    for (std::uint8_t i = 0; i < 16; ++i) rounds[0][i] = i;
    for (std::size_t r = 1; r < 7; ++r)
        for (std::size_t i = 0; i < 16; ++i) rounds[r][i] = rounds[r - 1][permutation[i]];
    return rounds;
}();

// The first block of a chunk says so.
inline std::uint32_t startFlag(std::size_t blocksCompressed) { return blocksCompressed == 0 ? chunkStart : 0; }

// Always inlined: the wide hashing below is built once per instruction set, and only code inlined into
// it is built for that set (a call would run the baseline build of these).
#define HARMOLADE_INLINE inline __attribute__((always_inline))

// For one word, or for one word of several chunks side by side.
template <class W>
HARMOLADE_INLINE W rotateRight(const W& x, int n) {
    return (x >> n) | (x << (32 - n));
}

template <class W>
HARMOLADE_INLINE void mix(W* v, int a, int b, int c, int d, const W& x, const W& y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotateRight(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotateRight(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + y;
    v[d] = rotateRight(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = rotateRight(v[b] ^ v[c], 7);
}

// The seven rounds over a state of 16 words and a block of 16 message words.
template <class W>
HARMOLADE_INLINE void rounds(W* v, const W* m) {
    for (const auto& s : schedule) {
        mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
        mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
        mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
        mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
        mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
        mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
        mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
        mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
}

inline std::uint32_t loadLittleEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline BlockWords loadBlock(const std::uint8_t* block) {
    BlockWords m;
    for (std::size_t i = 0; i < 16; ++i) m[i] = loadLittleEndian(block + 4 * i);
    return m;
}

// The compression function; all 16 words of its state.
inline std::array<std::uint32_t, 16> compress(const Words& cv, const BlockWords& m, std::uint64_t counter,
                                              std::uint32_t blockLength, std::uint32_t flags) {
    std::uint32_t v[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                           iv[0], iv[1], iv[2], iv[3],
                           static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32),
                           blockLength, flags};
    rounds(v, m.data());
    std::array<std::uint32_t, 16> out;
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = v[i] ^ v[i + 8];
        out[i + 8] = v[i + 8] ^ cv[i];
    }
    return out;
}

inline Words chainingValue(const Words& cv, const BlockWords& m, std::uint64_t counter, std::uint32_t blockLength,
                           std::uint32_t flags) {
    const auto out = compress(cv, m, counter, blockLength, flags);
    Words value;
    std::copy_n(out.begin(), 8, value.begin());
    return value;
}

inline BlockWords joined(const Words& left, const Words& right) {
    BlockWords m;
    std::copy(left.begin(), left.end(), m.begin());
    std::copy(right.begin(), right.end(), m.begin() + 8);
    return m;
}

// Sixteen whole chunks hashed side by side, each lane of a vector one chunk: GCC and Clang turn the
// vector arithmetic into SIMD instructions where the machine has them, and into plain code otherwise.
constexpr std::size_t lanes = 16;
using Lanes = std::uint32_t __attribute__((vector_size(4 * lanes)));

// Not under the thread sanitizer: the loader runs the clones' resolver before the sanitizer has started,
// and the resolver's instrumented code then crashes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
// Built for AVX-512 (x86-64-v4), for AVX2 and for the x86-64 baseline; the loader picks the one this
// processor runs.
#define HARMOLADE_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define HARMOLADE_WIDE_CLONES
#endif

// Swaps the off-diagonal DxD squares of every 2Dx2D square of the 16x16 words in m. In each pair of rows
// D apart, the upper row keeps its words where bit D of the column is clear and takes the lower row's (D to
// the left) where it is set; the lower row takes the upper row's (D to the right) and keeps its own. The
// shuffle's indices count the upper row's words 0-15 and the lower row's 16-31.
template <std::size_t d, std::size_t... column>
HARMOLADE_INLINE void swapOffDiagonal(Lanes* m, std::index_sequence<column...>) {
    for (std::size_t a = 0; a < lanes; ++a) {
        if ((a & d) != 0) continue;
        const Lanes upper = m[a];
        const Lanes lower = m[a + d];
        m[a] = __builtin_shufflevector(upper, lower, ((column & d) != 0 ? lanes + column - d : column)...);
        m[a + d] = __builtin_shufflevector(upper, lower, ((column & d) != 0 ? lanes + column : column + d)...);
    }
}

// The 16 message words of one block of each lane's chunk, word i of every lane in m[i]: each lane's block
// is loaded whole (16 words, one vector) and the 16x16 words are transposed in four rounds of swapping
// the off-diagonal quarters, halves and so on, far cheaper than filling the vectors a word at a time.
HARMOLADE_INLINE void loadTransposed(const std::uint8_t* first, std::size_t stride, Lanes* m) {
    static_assert(lanes == 16, "a block of 16 words per lane");
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        std::memcpy(&m[lane], first + lane * stride, sizeof(Lanes));
        if constexpr (std::endian::native == std::endian::big)
            for (std::size_t i = 0; i < 16; ++i) m[lane][i] = __builtin_bswap32(m[lane][i]);
    }
    constexpr auto columns = std::make_index_sequence<lanes>{};
    swapOffDiagonal<1>(m, columns);
    swapOffDiagonal<2>(m, columns);
    swapOffDiagonal<4>(m, columns);
    swapOffDiagonal<8>(m, columns);
}

HARMOLADE_WIDE_CLONES
void hashChunksSideBySide(const std::uint8_t* input, std::uint64_t firstCounter, std::array<Words, lanes>& values) {
    constexpr std::size_t chunk = 1024;
    Lanes h[8];
    for (std::size_t i = 0; i < 8; ++i) h[i] = Lanes{} + iv[i];
    Lanes counterLow;
    Lanes counterHigh;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        counterLow[lane] = static_cast<std::uint32_t>(firstCounter + lane);
        counterHigh[lane] = static_cast<std::uint32_t>((firstCounter + lane) >> 32);
    }
    for (std::size_t block = 0; block < chunk / 64; ++block) {
        Lanes m[16];
        loadTransposed(input + block * 64, chunk, m);
        const std::uint32_t flags = (block == 0 ? chunkStart : 0) | (block == chunk / 64 - 1 ? chunkEnd : 0);
        Lanes v[16] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
                       Lanes{} + iv[0], Lanes{} + iv[1], Lanes{} + iv[2], Lanes{} + iv[3],
                       counterLow, counterHigh, Lanes{} + 64u, Lanes{} + flags};
        rounds(v, m);
        for (std::size_t i = 0; i < 8; ++i) h[i] = v[i] ^ v[i + 8];
    }
    for (std::size_t lane = 0; lane < lanes; ++lane)
        for (std::size_t i = 0; i < 8; ++i) values[lane][i] = h[i][lane];
}

}  // namespace

Blake3::Blake3() : chunkValue_(iv) {}

void Blake3::addChunkValue(Words value, std::uint64_t totalChunks) {
    // Every trailing zero bit of the chunk count closes one subtree: merge it with its left sibling.
    while ((totalChunks & 1) == 0) {
        value = chainingValue(iv, joined(stack_[--stackLength_], value), 0, blockSize, parent);
        totalChunks >>= 1;
    }
    stack_[stackLength_++] = value;
}

void Blake3::update(std::span<const std::uint8_t> input) {
    const std::uint8_t* data = input.data();
    std::size_t remaining = input.size();
    while (remaining > 0) {
        if (chunkDone_) {
            // The last chunk of a group, complete, and more input follows: it was not the last one.
            addChunkValue(doneValue_, ++chunkCounter_);
            chunkDone_ = false;
        } else if (chunkLength() == chunkSize) {
            // The chunk is full and more input follows, so it was not the last one.
            const Words value = chainingValue(chunkValue_, loadBlock(block_.data()), chunkCounter_, blockSize,
                                              chunkEnd | startFlag(blocksCompressed_));
            addChunkValue(value, ++chunkCounter_);
            chunkValue_ = iv;
            blockLength_ = 0;
            blocksCompressed_ = 0;
        }
        // Whole chunks straight from the input, a group at a time. The group's last chunk may be the
        // input's last, which is hashed differently when it is the only one: it waits for more input.
        while (chunkLength() == 0 && !chunkDone_ && remaining >= lanes * chunkSize) {
            std::array<Words, lanes> values;
            hashChunksSideBySide(data, chunkCounter_, values);
            for (std::size_t lane = 0; lane + 1 < lanes; ++lane) addChunkValue(values[lane], ++chunkCounter_);
            data += lanes * chunkSize;
            remaining -= lanes * chunkSize;
            doneValue_ = values[lanes - 1];
            chunkDone_ = true;
            if (remaining > 0) {
                addChunkValue(doneValue_, ++chunkCounter_);
                chunkDone_ = false;
            }
        }
        if (remaining == 0) break;
        if (blockLength_ == blockSize) {
            // The block is full and more input follows, so it was not the chunk's last block.
            chunkValue_ = chainingValue(chunkValue_, loadBlock(block_.data()), chunkCounter_, blockSize,
                                        startFlag(blocksCompressed_));
            ++blocksCompressed_;
            blockLength_ = 0;
        }
        // Whole blocks straight from the input while more input follows them within this chunk.
        while (blockLength_ == 0 && remaining > blockSize && blocksCompressed_ + 1 < chunkSize / blockSize) {
            chunkValue_ = chainingValue(chunkValue_, loadBlock(data), chunkCounter_, blockSize,
                                        startFlag(blocksCompressed_));
            ++blocksCompressed_;
            data += blockSize;
            remaining -= blockSize;
        }
        const std::size_t take = std::min(remaining, blockSize - blockLength_);
        std::memcpy(block_.data() + blockLength_, data, take);
        blockLength_ += take;
        data += take;
        remaining -= take;
    }
}

Blake3::Digest Blake3::digest() const {
    // The current chunk is the rightmost leaf; fold the stack into it from the right.
    std::size_t stacked = stackLength_;
    BlockWords m{};
    Words cv = iv;
    std::uint64_t counter = 0;
    std::uint32_t blockLength = blockSize;
    std::uint32_t flags = parent;
    if (chunkDone_) {
        // Hashed in a group, so never the only chunk: its parent is the first node to finish.
        m = joined(stack_[--stacked], doneValue_);
    } else {
        std::uint8_t padded[blockSize] = {};
        std::memcpy(padded, block_.data(), blockLength_);
        m = loadBlock(padded);
        cv = chunkValue_;
        counter = chunkCounter_;
        blockLength = static_cast<std::uint32_t>(blockLength_);
        flags = chunkEnd | startFlag(blocksCompressed_);
    }
    for (std::size_t i = stacked; i > 0; --i) {
        const Words child = chainingValue(cv, m, counter, blockLength, flags);
        m = joined(stack_[i - 1], child);
        cv = iv;
        counter = 0;
        blockLength = blockSize;
        flags = parent;
    }
    const auto out = compress(cv, m, counter, blockLength, flags | root);
    Digest digest;
    for (std::size_t i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(out[i]);
        digest[4 * i + 1] = static_cast<std::uint8_t>(out[i] >> 8);
        digest[4 * i + 2] = static_cast<std::uint8_t>(out[i] >> 16);
        digest[4 * i + 3] = static_cast<std::uint8_t>(out[i] >> 24);
    }
    return digest;
}

Blake3::Digest Blake3::of(std::span<const std::uint8_t> input) {
    Blake3 hasher;
    hasher.update(input);
    return hasher.digest();
}

}  // namespace harmolade::engine
