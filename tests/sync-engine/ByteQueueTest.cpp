#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <numeric>
#include <vector>

#include "sync-engine/quic/ByteQueue.h"

namespace harmolade::engine::quic {
namespace {

constexpr std::size_t BLOCK = ByteQueue::BLOCK_BYTES;

std::vector<std::uint8_t> counting(std::size_t size, std::size_t from = 0) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((from + i) * 7);
    return bytes;
}

// Appends, drops and takes across block edges keep the bytes in order, and the pieces from any
// offset cover exactly the bytes from there.
TEST(ByteQueue, KeepsBytesInOrderAcrossBlocks) {
    struct Case {
        std::size_t first;
        std::size_t second;
        std::size_t dropped;
        std::size_t offset;
    };
    const Case cases[] = {
        {10, 20, 0, 0}, {BLOCK, 1, 0, 0}, {BLOCK - 1, 2, 1, 0}, {3 * BLOCK + 5, BLOCK, BLOCK, BLOCK - 3},
        {BLOCK, BLOCK, BLOCK, 0}, {100, 0, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.second << " -" << c.dropped << " @" << c.offset);
        ByteQueue queue;
        queue.append(counting(c.first));
        queue.append(counting(c.second, c.first));
        queue.drop(c.dropped);
        const std::size_t size = c.first + c.second - c.dropped;
        ASSERT_EQ(queue.size(), size);

        std::span<const std::uint8_t> pieces[64];
        const std::size_t count = queue.pieces(c.offset, pieces);
        std::vector<std::uint8_t> joined;
        for (std::size_t i = 0; i < count; ++i) joined.insert(joined.end(), pieces[i].begin(), pieces[i].end());
        EXPECT_EQ(joined, counting(size - std::min(size, c.offset), c.dropped + c.offset));

        std::vector<std::uint8_t> taken(size + 5);
        EXPECT_EQ(queue.take(taken), size);
        taken.resize(size);
        EXPECT_EQ(taken, counting(size, c.dropped));
        EXPECT_TRUE(queue.empty());
    }
}

TEST(ByteQueue, PiecesStopAtTheirCount) {
    ByteQueue queue;
    queue.append(counting(5 * BLOCK));
    std::span<const std::uint8_t> pieces[2];
    ASSERT_EQ(queue.pieces(BLOCK / 2, pieces), 2u);
    EXPECT_EQ(pieces[0].size(), BLOCK / 2);
    EXPECT_EQ(pieces[1].size(), BLOCK);
}

// A queue that passes many blocks through it, emptied now and then, hands back its old blocks for new
// bytes: what it holds is always exactly what was appended and not yet dropped.
TEST(ByteQueue, KeepsItsBytesWhileItsBlocksAreReused) {
    ByteQueue queue;
    std::deque<std::uint8_t> expected;
    std::size_t appended = 0;
    const std::size_t appends[] = {BLOCK / 3, 2 * BLOCK + 7, 1, BLOCK, 5 * BLOCK - 1, 300};
    for (std::size_t round = 0; round < 200; ++round) {
        const std::size_t size = appends[round % std::size(appends)];
        const auto bytes = counting(size, appended);
        queue.append(bytes);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        appended += size;
        // Every fifth round empties the queue; the others drop most of it.
        const std::size_t dropped = round % 5 == 4 ? expected.size() : expected.size() * 3 / 4;
        queue.drop(dropped);
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(dropped));

        ASSERT_EQ(queue.size(), expected.size()) << "round " << round;
        std::span<const std::uint8_t> pieces[64];
        const std::size_t count = queue.pieces(0, pieces);
        std::vector<std::uint8_t> joined;
        for (std::size_t i = 0; i < count; ++i) joined.insert(joined.end(), pieces[i].begin(), pieces[i].end());
        ASSERT_EQ(joined, std::vector<std::uint8_t>(expected.begin(), expected.end())) << "round " << round;
    }
}

}  // namespace
}  // namespace harmolade::engine::quic
