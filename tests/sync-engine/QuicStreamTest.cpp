// Streams of the QUIC layer: bulk transfer, many streams at once, the end of a stream, flow control.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/sync-engine/QuicFixture.h"

namespace harmolade::engine::test {
namespace {

using namespace std::chrono_literals;

// A 64-bit constant, so products such as 1024 * MiB are computed in 64 bits.
constexpr std::uint64_t MiB = 1024 * 1024;

// The frame holds the stream pair while readPattern works on its raw pointer; both halves are
// released when this coroutine ends.
asio::awaitable<Expected<std::uint64_t>> acceptAndRead(std::shared_ptr<quic::Connection> connection, std::uint8_t seed) {
    auto accepting = connection->acceptBidirectionalStream();
    auto stream = co_await std::move(accepting);
    if (!stream) co_return unexpected(std::move(stream).error());
    auto reading = readPattern(stream->receive.get(), seed);
    co_return co_await std::move(reading);
}

// Because writePattern is told to finish, this returns only after the peer has received
// everything, and the stream pair is dropped no earlier than that.
asio::awaitable<Expected<void>> openAndWrite(std::shared_ptr<quic::Connection> connection, std::uint64_t size,
                                             std::uint8_t seed, std::size_t piece) {
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(std::move(stream).error());
    auto writing = writePattern(stream->send.get(), size, seed, piece, true);
    co_return co_await std::move(writing);
}

class QuicStreams : public QuicLoopbackTest {};

TEST_P(QuicStreams, FiftyMegabytesArriveByteForByte) {
    auto [connection, accepted] = connect();
    // The reader must be running first. 50,000,000 bytes are more than the stream window and the
    // send buffer hold together (20 MiB, or 20,971,520), so a writer without a reader would stall
    // and `run` would not return.
    auto reader = spawn(acceptAndRead(accepted, 7));
    // Finishing and then waiting until received is part of the writing.
    const auto sent = run(openAndWrite(connection, 50'000'000, 7, 1 * MiB));
    ASSERT_TRUE(sent) << sent.error();
    const auto received = waitFor(reader);
    ASSERT_TRUE(received);
    ASSERT_TRUE(*received) << received->error();
    EXPECT_EQ(received->value(), 50'000'000u);
    // Both counters must be back at zero once all is received and read; a remainder would mean
    // bytes are still being accounted for.
    EXPECT_EQ(connection->stats().bytesNotYetAcknowledged, 0u);
    EXPECT_EQ(accepted->stats().bytesWaitingToBeRead, 0u);
}

// The piece of 64 is larger than either count the test uses, so the data goes out in one write
// before the finish.
asio::awaitable<Expected<void>> writeThenFinish(std::shared_ptr<quic::Connection> connection, std::size_t count) {
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(std::move(stream).error());
    auto writing = writePattern(stream->send.get(), count, 0, 64, true);
    co_return co_await std::move(writing);
}

asio::awaitable<std::pair<Expected<void>, Expected<std::size_t>>> readExactThenSome(
    std::shared_ptr<quic::Connection> connection, std::size_t wanted) {
    auto accepting = connection->acceptBidirectionalStream();
    auto stream = co_await std::move(accepting);
    // No stream means no second read, so the zero only fills the pair; the error in the first half
    // is what counts.
    if (!stream) co_return std::pair{Expected<void>(unexpected(stream.error())), Expected<std::size_t>(0)};
    std::vector<std::uint8_t> buffer(wanted);
    auto exact = stream->receive->readExact(buffer);
    auto first = co_await std::move(exact);
    // The buffer is reused, since only the result of this read matters: zero bytes if the stream
    // is at its end.
    auto some = stream->receive->readSome(buffer);
    auto then = co_await std::move(some);
    co_return std::pair{std::move(first), std::move(then)};
}

// A stream that ends before the bytes asked for fails the exact read with the count that came; after
// that the stream reads as finished.
TEST_P(QuicStreams, AnExactReadOfAStreamFinishedEarlyGivesItsCount) {
    auto [connection, accepted] = connect();
    // Both rounds share one connection but open a new stream each, so an early end on the first
    // must not disturb the second. 2 and 10 both fall short of the 16 asked for.
    for (const std::size_t written : {std::size_t{2}, std::size_t{10}}) {
        SCOPED_TRACE(written);
        auto reader = spawn(readExactThenSome(accepted, 16));
        ASSERT_TRUE(run(writeThenFinish(connection, written)));
        auto outcome = waitFor(reader);
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(outcome->first);
        EXPECT_EQ(outcome->first.error(), finishedEarlyText(written));
        ASSERT_TRUE(outcome->second);
        EXPECT_EQ(*outcome->second, 0u);
    }
}

// Each stream starts with its seed, then 100 KB of its own pattern.
asio::awaitable<Expected<std::uint8_t>> serveOne(quic::StreamPair stream) {
    std::uint8_t seed = 0;
    auto reading = stream.receive->readExact(std::span(&seed, 1));
    auto read = co_await std::move(reading);
    if (!read) co_return unexpected(std::move(read).error());
    // The pattern starts at offset 0 after the seed byte, on this side as in sendOne, so the seed
    // isn't part of the count.
    auto rest = readPattern(stream.receive.get(), seed);
    auto count = co_await std::move(rest);
    if (!count) co_return unexpected(std::move(count).error());
    // readPattern accepts a stream of any length as long as its bytes match, so a cut one is
    // caught only here.
    if (*count != 100'000) co_return unexpected("stream " + std::to_string(seed) + " had " + std::to_string(*count));
    co_return seed;
}

asio::awaitable<Expected<void>> sendOne(quic::StreamPair stream, std::uint8_t seed) {
    // The span points at the parameter, which the coroutine frame keeps until the write is done.
    auto writing = stream.send->writeAll(std::span(&seed, 1));
    auto written = co_await std::move(writing);
    if (!written) co_return written;
    auto rest = writePattern(stream.send.get(), 100'000, seed, 16'384, true);
    co_return co_await std::move(rest);
}

TEST_P(QuicStreams, SixtyFourStreamsAtOnceOnOneConnection) {
    auto [connection, accepted] = connect();
    std::vector<quic::StreamPair> streams;
    // All 64 are opened before one carries data, so they are open together rather than one after
    // another.
    for (int i = 0; i < 64; ++i) {
        auto stream = run(openStream(connection));
        ASSERT_TRUE(stream) << stream.error();
        streams.push_back(std::move(*stream));
    }
    std::vector<JoinHandle<Expected<void>>> senders;
    // The index doubles as the seed, 0 to 63, which makes each stream's content its own: bytes
    // delivered to the wrong stream would break the pattern.
    for (std::size_t i = 0; i < streams.size(); ++i)
        senders.push_back(spawn(sendOne(std::move(streams[i]), static_cast<std::uint8_t>(i))));
    std::vector<JoinHandle<Expected<std::uint8_t>>> servers;
    // Accepting comes after the senders are started, because in QUIC a peer learns of a stream
    // only from frames sent for it.
    for (int i = 0; i < 64; ++i) {
        auto stream = run(acceptStream(accepted));
        ASSERT_TRUE(stream) << stream.error();
        servers.push_back(spawn(serveOne(std::move(*stream))));
    }
    std::vector<bool> seen(64);
    for (auto& serving : servers) {
        auto outcome = waitFor(serving);
        // Two layers can fail: the outer one is the task, the inner one the result it returned.
        // The message takes its text from whichever did.
        ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->error() : outcome.error());
        seen[outcome->value()] = true;
    }
    for (auto& sender : senders) {
        auto outcome = waitFor(sender);
        ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->error() : outcome.error());
    }
    // Counts distinct seeds, so a stream served twice would leave a gap and fail here.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64);
}

// Streams come and go: far more than the peer's limit of open streams, one after another.
TEST_P(QuicStreams, ClosedStreamsMakeRoomForNewOnes) {
    auto [connection, accepted] = connect();
    for (int i = 0; i < 250; ++i) {
        // One reader per stream, started before the write because openAndWrite waits until its
        // bytes are received. Each round ends with both sides done, so the streams follow one
        // another and a slot that wasn't freed would block a later open.
        auto reader = spawn(acceptAndRead(accepted, 3));
        const auto written = run(openAndWrite(connection, 100, 3, 100));
        ASSERT_TRUE(written) << "stream " << i << ": " << written.error();
        auto outcome = waitFor(reader);
        ASSERT_TRUE(outcome && *outcome);
    }
}

// Writes whole buffers only, so `size` should be a multiple of 256 KiB; 48 MiB makes 192 of them.
// It ends after finish without waiting for receipt.
asio::awaitable<Expected<void>> writeCounting(quic::QuicSendStream* stream, std::uint64_t size,
                                              std::shared_ptr<std::atomic<std::uint64_t>> handed) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (std::uint64_t offset = 0; offset < size; offset += buffer.size()) {
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = patternByte(offset + i, 1);
        auto writing = stream->writeAll(buffer);
        auto written = co_await std::move(writing);
        if (!written) co_return written;
        // Added only after writeAll returns, so a piece that is still blocked isn't counted.
        handed->fetch_add(buffer.size());
    }
    auto finishing = stream->finish();
    co_return co_await std::move(finishing);
}

// The reader takes nothing: the peer's bytes stop at the stream window (16 MiB), and the writer stops
// once its send buffer (4 MiB) is full too. Reading then takes everything.
TEST_P(QuicStreams, AReaderThatStopsReadingHoldsTheSenderToTheWindow) {
    auto [connection, accepted] = connect();
    auto stream = run(openStream(connection));
    ASSERT_TRUE(stream);
    auto handed = std::make_shared<std::atomic<std::uint64_t>>(0);
    // The writer borrows a raw pointer, so `stream` has to stay in scope until the writer has been
    // waited for at the end.
    auto writer = spawn(writeCounting(stream->send.get(), 48 * MiB, handed));
    auto incoming = run(acceptStream(accepted));
    ASSERT_TRUE(incoming) << incoming.error();

    // Default settings, the same ones this fixture's server gets, since serverOptions isn't
    // overridden here.
    const quic::TransportSettings settings;
    ASSERT_TRUE(eventually([&] { return accepted->stats().bytesWaitingToBeRead == settings.streamWindow; }))
        << accepted->stats().bytesWaitingToBeRead;
    // The window is already full; the pause gives a sender that ignores it time to overrun before
    // the checks below.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(accepted->stats().bytesWaitingToBeRead, settings.streamWindow);
    // The bound is 16 MiB + 4 MiB + 256 KiB, or 21,233,664 bytes, with one piece of slack. It is
    // far below the 48 MiB to be written, so a writer that isn't held back would exceed it.
    EXPECT_LE(handed->load(), settings.streamWindow + settings.sendBuffer + 256 * 1024);
    EXPECT_FALSE(writer.finished());

    // Reading gives credit back to the sender, which lets the blocked writer go on; the call
    // returns only once the writer has finished the stream.
    const auto received = run(readPattern(incoming->receive.get(), 1));
    ASSERT_TRUE(received) << received.error();
    EXPECT_EQ(*received, 48 * MiB);
    auto written = waitFor(writer);
    ASSERT_TRUE(written && *written);
}

asio::awaitable<Expected<void>> writeAndDrop(std::shared_ptr<quic::Connection> connection) {
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(std::move(stream).error());
    auto writing = writePattern(stream->send.get(), 10, 0, 10, false);
    co_return co_await std::move(writing);
    // Both halves go here, unfinished.
}

TEST_P(QuicStreams, DroppingAnUnfinishedSendingHalfResetsTheStream) {
    auto [connection, accepted] = connect();
    // Asks for 100 bytes where 10 are sent, so the read can't be satisfied by data and has to end
    // with the reset.
    auto reader = spawn(readExactThenSome(accepted, 100));
    ASSERT_TRUE(run(writeAndDrop(connection)));
    auto outcome = waitFor(reader);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->first);
    EXPECT_EQ(outcome->first.error(), "that device reset the stream (code 0)");
}

asio::awaitable<Expected<void>> writeUntilStopped(std::shared_ptr<quic::Connection> connection) {
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(std::move(stream).error());
    // 1 GiB is far more than the window and send buffer can take in, so the writer is still busy
    // when the stop arrives and can't succeed by being quick.
    auto writing = writePattern(stream->send.get(), 1024 * MiB, 0, 64 * 1024, true);
    co_return co_await std::move(writing);
}

TEST_P(QuicStreams, DroppingAnUnreadReceivingHalfStopsTheSender) {
    auto [connection, accepted] = connect();
    auto writer = spawn(writeUntilStopped(connection));
    {
        // The inner scope ends the life of the accepted pair without a single read, and that is
        // what stops the sender.
        auto incoming = run(acceptStream(accepted));
        ASSERT_TRUE(incoming);
    }
    auto written = waitFor(writer);
    ASSERT_TRUE(written);
    ASSERT_FALSE(*written);
    EXPECT_EQ(written->error(), "that device stopped the stream");
}

INSTANTIATE_TEST_SUITE_P(Loopback, QuicStreams, ::testing::Values(Family::V4, Family::V6), familyName);

// Small windows, so that leaked credit would show at once.
class QuicSmallWindows : public QuicLoopbackTest {
protected:
    // Set on the server alone, because it is the receiver in this test and a receiver's windows
    // limit what its peer may send.
    quic::EndpointOptions serverOptions() const override {
        quic::EndpointOptions options;
        options.transport.streamWindow = 256 * 1024;
        // Twice the stream window, so two full streams that never gave their credit back would be
        // enough to block the third.
        options.transport.connectionWindow = 512 * 1024;
        return options;
    }
};

// Bytes dropped unread give their connection credit back: eight full streams dropped in a row would
// otherwise use up the connection's window four times over.
TEST_P(QuicSmallWindows, StreamsDroppedUnreadGiveTheirCreditBack) {
    auto [connection, accepted] = connect();
    for (int i = 0; i < 8; ++i) {
        auto stream = run(openStream(connection));
        ASSERT_TRUE(stream);
        // Left unfinished, so the stream is still open on both sides when it is dropped.
        ASSERT_TRUE(run(writePattern(stream->send.get(), 256 * 1024, 0, 64 * 1024, false)));
        auto incoming = run(acceptStream(accepted));
        ASSERT_TRUE(incoming);
        // Waits until at least half the stream lies unread; dropping it earlier could leave too
        // little credit at stake to show a leak. Both pairs go at the end of each round.
        ASSERT_TRUE(eventually([&] { return accepted->stats().bytesWaitingToBeRead >= 128 * 1024; }));
    }
    // The final stream is read to its end and needs 256 KiB of connection credit, so it completes
    // only if the eight before it returned theirs.
    auto reader = spawn(acceptAndRead(accepted, 9));
    ASSERT_TRUE(run(openAndWrite(connection, 256 * 1024, 9, 64 * 1024)));
    auto outcome = waitFor(reader);
    ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->error() : outcome.error());
    EXPECT_EQ(outcome->value(), 256u * 1024);
}

INSTANTIATE_TEST_SUITE_P(Loopback, QuicSmallWindows, ::testing::Values(Family::V4, Family::V6), familyName);

}  // namespace
}  // namespace harmolade::engine::test
