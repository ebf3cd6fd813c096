/*
 * Queues bytes in 16 KiB blocks, written at the back and dropped from the front. `head_` and
 * `size_` mark the live range across the blocks, so a position divided by BLOCK_BYTES gives the
 * block, and the remainder the place in it. Spans from `pieces` hold until their bytes are dropped
 * or the queue is cleared.
 */
#include "sync-engine/quic/ByteQueue.h"

#include <algorithm>
#include <cstring>

namespace harmolade::engine::quic {

// With `head_` 16000 and `size_` 300 in one block, 84 bytes are free: appending 100 fills those,
// then puts 16 in a new block.
void ByteQueue::append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t end = head_ + size_;  // one past the last byte, counted from the first block
        std::size_t room = blocks_.size() * BLOCK_BYTES - end;
        if (room == 0) {
            blocks_.push_back(newBlock());
            room = BLOCK_BYTES;
        }
        const std::size_t count = std::min(room, bytes.size());
        std::memcpy(blocks_[end / BLOCK_BYTES].get() + end % BLOCK_BYTES, bytes.data(), count);
        size_ += count;
        bytes = bytes.subspan(count);
    }
}

std::size_t ByteQueue::take(std::span<std::uint8_t> out) {
    // Fixed before the loop, since each `drop` lowers `size_`.
    const std::size_t total = std::min(out.size(), size_);
    std::size_t copied = 0;
    while (copied < total) {
        const std::size_t count = std::min(BLOCK_BYTES - head_, total - copied);
        std::memcpy(out.data() + copied, blocks_.front().get() + head_, count);
        copied += count;
        drop(count);
    }
    return total;
}

void ByteQueue::drop(std::size_t count) {
    count = std::min(count, size_);
    size_ -= count;
    head_ += count;
    // Keeps `head_` inside the first block: at 16000 with 1000 bytes queued, dropping 400 gives
    // 16400, so one block goes and `head_` becomes 16.
    while (head_ >= BLOCK_BYTES) {
        dropFrontBlock();
        head_ -= BLOCK_BYTES;
    }
    if (size_ == 0) {
        // Empty: start again at the front of a block, keeping the blocks for the next bytes.
        while (!blocks_.empty()) dropFrontBlock();
        head_ = 0;
    }
}

void ByteQueue::clear() {
    blocks_.clear();
    spare_.clear();
    head_ = 0;
    size_ = 0;
}

ByteQueue::Block ByteQueue::newBlock() {
    // Left uninitialised, and a spare still has its old bytes; neither shows, as reads stop at
    // `head_ + size_`.
    if (spare_.empty()) return std::make_unique_for_overwrite<std::uint8_t[]>(BLOCK_BYTES);
    Block block = std::move(spare_.back());
    spare_.pop_back();
    return block;
}

void ByteQueue::dropFrontBlock() {
    if (spare_.size() < SPARE_BLOCKS) spare_.push_back(std::move(blocks_.front()));
    blocks_.pop_front();
}

// With `head_` 16000, `size_` 1000 and `offset` 100, the pieces are 284 and 616 bytes. An offset
// at or past the end fills none.
std::size_t ByteQueue::pieces(std::size_t offset, std::span<std::span<const std::uint8_t>> out) const {
    std::size_t filled = 0;
    std::size_t position = head_ + offset;
    const std::size_t end = head_ + size_;
    while (filled < out.size() && position < end) {
        const std::size_t inBlock = position % BLOCK_BYTES;
        const std::size_t count = std::min(BLOCK_BYTES - inBlock, end - position);
        out[filled++] = std::span<const std::uint8_t>(blocks_[position / BLOCK_BYTES].get() + inBlock, count);
        position += count;
    }
    return filled;
}

}  // namespace harmolade::engine::quic
