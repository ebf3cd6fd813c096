#pragma once
// BLAKE3 (unkeyed hashing, 32-byte digest): the digest by which every file the engine sends or
// receives is checked. Portable C++; its results are checked against Debian's b3sum.

#include <array>
#include <cstdint>
#include <span>

namespace harmolade::engine {

class Blake3 {
public:
    static constexpr std::size_t digestSize = 32;
    using Digest = std::array<std::uint8_t, digestSize>;

    Blake3();

    void update(std::span<const std::uint8_t> input);
    // The digest of everything fed so far; the hasher can go on taking input afterwards.
    Digest digest() const;

    static Digest of(std::span<const std::uint8_t> input);

private:
    using Words = std::array<std::uint32_t, 8>;
    static constexpr std::size_t chunkSize = 1024;
    static constexpr std::size_t blockSize = 64;
    // Enough chaining values for 2^54 chunks, more than a 64-bit byte count can reach.
    static constexpr std::size_t maxDepth = 54;

    std::size_t chunkLength() const { return blocksCompressed_ * blockSize + blockLength_; }
    void addChunkValue(Words value, std::uint64_t totalChunks);

    // The chunk being filled.
    Words chunkValue_;
    std::uint64_t chunkCounter_ = 0;
    std::array<std::uint8_t, blockSize> block_{};
    std::size_t blockLength_ = 0;
    std::size_t blocksCompressed_ = 0;
    // Or the chunk came whole, hashed with others side by side: its chaining value.
    bool chunkDone_ = false;
    Words doneValue_{};
    // Chaining values of complete subtrees, largest first.
    std::array<Words, maxDepth> stack_{};
    std::size_t stackLength_ = 0;
};

}  // namespace harmolade::engine
