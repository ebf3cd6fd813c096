#pragma once
// The block-compressed byte stream of Apple Archive files compressed with LZFSE:
//   "pbze", the block size (64-bit big-endian), then for each block its raw size and its stored size
//   (both 64-bit big-endian) and the stored bytes: one complete LZFSE stream, or the raw bytes themselves
//   when the stored size equals the raw size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "shared/archive/ByteStream.h"
#include "shared/lzfse/Lzfse.h"

namespace harmolade::archive {

inline constexpr std::size_t kDefaultBlockSize = 0x100000;
// Larger declared blocks are refused, so a damaged header cannot ask for a huge buffer.
inline constexpr std::uint64_t kMaxBlockSize = 64u << 20;

class LzfseCompressionSink final : public ByteSink {
public:
    explicit LzfseCompressionSink(ByteSink& out, std::size_t blockSize = kDefaultBlockSize);
    Result<void> write(std::span<const std::uint8_t> bytes) override;
    // Compresses and writes the last block; does not close `out`.
    Result<void> close() override;

private:
    Result<void> flushBlock();

    ByteSink& out_;
    std::size_t blockSize_;
    bool started_ = false;
    std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> packed_;
    lzfse::Encoder encoder_;
};

class LzfseDecompressionSource final : public ByteSource {
public:
    // Reads and checks the stream header; fails with ErrorCode::decompress when it is not one.
    static Result<std::unique_ptr<LzfseDecompressionSource>> open(ByteSource& in);
    Result<std::size_t> read(std::uint8_t* buffer, std::size_t size) override;

private:
    LzfseDecompressionSource(ByteSource& in, std::uint64_t blockSize) : in_(in), blockSize_(blockSize) {}
    // Loads the next block; false at the end of the stream.
    Result<bool> nextBlock();

    ByteSource& in_;
    std::uint64_t blockSize_;
    std::vector<std::uint8_t> stored_;
    std::vector<std::uint8_t> block_;
    std::size_t position_ = 0;
    bool ended_ = false;
};

}  // namespace harmolade::archive
