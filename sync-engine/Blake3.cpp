#include "sync-engine/Blake3.h"

#include <algorithm>
#include <cstring>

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

inline std::uint32_t rotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline void mix(std::uint32_t* v, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotateRight(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotateRight(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + y;
    v[d] = rotateRight(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = rotateRight(v[b] ^ v[c], 7);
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
        if (chunkLength() == chunkSize) {
            // The chunk is full and more input follows, so it was not the last one.
            const Words value = chainingValue(chunkValue_, loadBlock(block_.data()), chunkCounter_, blockSize,
                                              chunkEnd | startFlag(blocksCompressed_));
            addChunkValue(value, ++chunkCounter_);
            chunkValue_ = iv;
            blockLength_ = 0;
            blocksCompressed_ = 0;
        }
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
    // The chunk being filled is the rightmost leaf; fold the stack into it from the right.
    BlockWords m{};
    std::uint8_t padded[blockSize] = {};
    std::memcpy(padded, block_.data(), blockLength_);
    m = loadBlock(padded);
    Words cv = chunkValue_;
    std::uint64_t counter = chunkCounter_;
    auto blockLength = static_cast<std::uint32_t>(blockLength_);
    std::uint32_t flags = chunkEnd | startFlag(blocksCompressed_);
    for (std::size_t i = stackLength_; i > 0; --i) {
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
