#pragma once
// Bytes in order, kept in fixed blocks that never move: the transport may point into them (it keeps no
// copy of stream data it sends) until they are acknowledged and dropped from the front. Blocks dropped from
// the front are kept for the back (up to SPARE_BLOCKS): a stream passes its bytes through a queue of steady
// size, and handing blocks back to the allocator made it map and fault in fresh pages for every piece.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace harmolade::engine::quic {

class ByteQueue {
public:
    static constexpr std::size_t BLOCK_BYTES = 16 * 1024;
    static constexpr std::size_t SPARE_BLOCKS = 64;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void append(std::span<const std::uint8_t> bytes);
    // Copies up to out.size() bytes from the front into `out` and drops them; returns how many.
    std::size_t take(std::span<std::uint8_t> out);
    // Drops up to `count` bytes from the front.
    void drop(std::size_t count);
    // Drops every byte and hands the blocks back.
    void clear();

    // The bytes from `offset` (counted from the front) on, as up to out.size() contiguous pieces;
    // returns how many pieces were filled.
    std::size_t pieces(std::size_t offset, std::span<std::span<const std::uint8_t>> out) const;

private:
    using Block = std::unique_ptr<std::uint8_t[]>;
    Block newBlock();
    void dropFrontBlock();

    std::deque<Block> blocks_;
    std::vector<Block> spare_;
    std::size_t head_ = 0;  // offset of the front byte in the first block
    std::size_t size_ = 0;
};

}  // namespace harmolade::engine::quic
