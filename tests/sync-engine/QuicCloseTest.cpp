// How QUIC connections end: a refusal by the peer, an idle timeout, the endpoint shutting down; and
// datagrams that are no packets of any connection.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <span>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/sync-engine/QuicFixture.h"

namespace harmolade::engine::test {
namespace {

using namespace std::chrono_literals;

asio::awaitable<Expected<std::size_t>> askAndRead(std::shared_ptr<quic::Connection> connection) {
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(std::move(stream).error());
    const std::uint8_t request[] = {1, 2, 3};
    auto writing = stream->send->writeAll(request);
    auto written = co_await std::move(writing);
    if (!written) co_return unexpected(std::move(written).error());
    std::uint8_t answer[16];
    auto reading = stream->receive->readSome(answer);
    co_return co_await std::move(reading);
}

class QuicClose : public QuicLoopbackTest {};

TEST_P(QuicClose, ARefusalByThePeerFailsThePendingReadWithItsReason) {
    auto [connection, accepted] = connect();
    auto pending = spawn(askAndRead(connection));
    accepted->close(403, "not this account's device");
    EXPECT_EQ(accepted->closeReason(), "closed locally: not this account's device (code 403)");

    const std::string refusal = "closed by peer: not this account's device (code 403)";
    auto read = waitFor(pending);
    ASSERT_TRUE(read);
    ASSERT_FALSE(*read);
    EXPECT_EQ(read->error(), refusal);
    EXPECT_EQ(connection->closeReason(), refusal);
    auto again = run(openStream(connection));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), refusal);
}

asio::awaitable<Expected<void>> readTwo(std::shared_ptr<quic::StreamPair> stream) {
    std::uint8_t two[2];
    auto reading = stream->receive->readExact(two);
    co_return co_await std::move(reading);
}

asio::awaitable<Expected<void>> writeMuch(std::shared_ptr<quic::StreamPair> stream) {
    auto writing = writePattern(stream->send.get(), 256ull * 1024 * 1024, 0, 1024 * 1024, true);
    co_return co_await std::move(writing);
}

asio::awaitable<Expected<std::size_t>> readSome(std::shared_ptr<quic::StreamPair> stream) {
    std::uint8_t buffer[1];
    auto reading = stream->receive->readSome(buffer);
    co_return co_await std::move(reading);
}

// One byte from the client; the server waits for two, and writes more than the client (which reads
// nothing) takes in. Then the server goes off the network.
TEST_P(QuicClose, ShutdownFailsPendingReadsAndWritesAndFreesThePort) {
    auto [connection, accepted] = connect();
    auto clientStream = run(openStream(connection));
    ASSERT_TRUE(clientStream);
    auto clientSide = std::make_shared<quic::StreamPair>(std::move(*clientStream));
    ASSERT_TRUE(run(writePattern(clientSide->send.get(), 1, 0, 1, false)));
    auto serverStream = run(acceptStream(accepted));
    ASSERT_TRUE(serverStream);
    auto serverSide = std::make_shared<quic::StreamPair>(std::move(*serverStream));

    auto serverRead = spawn(readTwo(serverSide));
    auto serverWrite = spawn(writeMuch(serverSide));
    ASSERT_TRUE(eventually([&] { return connection->stats().bytesWaitingToBeRead > 0; }));
    auto clientRead = spawn(readSome(clientSide));  // gets the first byte, or the failure
    run(router->shutdown());
    EXPECT_TRUE(server->isClosed());

    auto read = waitFor(serverRead);
    ASSERT_TRUE(read);
    ASSERT_FALSE(*read);
    EXPECT_EQ(read->error(), "the endpoint was shut down");
    auto written = waitFor(serverWrite);
    ASSERT_TRUE(written);
    ASSERT_FALSE(*written);
    EXPECT_EQ(written->error(), "the endpoint was shut down");
    (void)waitFor(clientRead);
    ASSERT_TRUE(eventually([&] { return connection->closeReason().has_value(); }));
    EXPECT_EQ(connection->closeReason(), "closed by peer: going off the network (code 0)");
    // A second shutdown returns at once.
    run(router->shutdown());

    // The port is free again.
    const IpSocketAddress port = *std::get_if<IpSocketAddress>(&*serverAddress().addrs.begin());
    const auto address = quic::SocketAddress::of(port);
    const int fd = ::socket(address.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, address.data(), address.length), 0) << std::strerror(errno);
    ::close(fd);

    auto later = dial(server, loopbackAddress(*client, GetParam()));
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "the endpoint is closed");
}

// A router let go of without a shutdown takes its endpoint off the network all the same.
TEST_P(QuicClose, ReleasingTheRouterClosesTheEndpoint) {
    auto [connection, accepted] = connect();
    router.reset();
    ASSERT_TRUE(eventually([&] { return server->isClosed(); }));
    ASSERT_TRUE(eventually([&] { return connection->closeReason().has_value(); }));
    EXPECT_EQ(connection->closeReason(), "closed by peer: going off the network (code 0)");
    auto again = dial(client, serverAddress(), std::chrono::milliseconds(500));
    EXPECT_FALSE(again);
}

void sendDatagram(const IpSocketAddress& to, const std::vector<std::uint8_t>& bytes) {
    const auto address = quic::SocketAddress::of(to);
    const int fd = ::socket(address.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_GE(::sendto(fd, bytes.data(), bytes.size(), 0, address.data(), address.length), 0);
    ::close(fd);
}

asio::awaitable<Expected<std::uint64_t>> echoOnce(std::shared_ptr<quic::Connection> client,
                                                  std::shared_ptr<quic::Connection> server) {
    auto opening = client->openBidirectionalStream();
    auto sending = co_await std::move(opening);
    if (!sending) co_return unexpected(std::move(sending).error());
    auto writing = writePattern(sending->send.get(), 5000, 4, 5000, true);
    auto written = co_await std::move(writing);
    if (!written) co_return unexpected(std::move(written).error());
    auto accepting = server->acceptBidirectionalStream();
    auto receiving = co_await std::move(accepting);
    if (!receiving) co_return unexpected(std::move(receiving).error());
    auto reading = readPattern(receiving->receive.get(), 4);
    co_return co_await std::move(reading);
}

// Every datagram is outside input: none of these harms the connection or later handshakes.
TEST_P(QuicClose, GarbageDatagramsChangeNothing) {
    auto [connection, accepted] = connect();
    std::mt19937 random(42);
    const auto noise = [&](std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        return bytes;
    };
    std::vector<std::vector<std::uint8_t>> datagrams = {{}, {0x00}, {0xff}, noise(1200), noise(20), noise(65000)};
    // A long header claiming version 1 Initial with a made-up id, then noise.
    auto initial = noise(1200);
    initial[0] = 0xc0;
    initial[1] = 0, initial[2] = 0, initial[3] = 0, initial[4] = 1;
    initial[5] = 8;
    datagrams.push_back(initial);
    // Another version altogether.
    auto unknownVersion = initial;
    unknownVersion[4] = 7;
    datagrams.push_back(unknownVersion);
    // Short headers with an id of our length that no connection has.
    auto shortHeader = noise(100);
    shortHeader[0] = 0x40;
    datagrams.push_back(shortHeader);

    const IpSocketAddress serverPort = *std::get_if<IpSocketAddress>(&*serverAddress().addrs.begin());
    const IpSocketAddress clientPort =
        *std::get_if<IpSocketAddress>(&*loopbackAddress(*client, GetParam()).addrs.begin());
    for (int round = 0; round < 20; ++round)
        for (const auto& datagram : datagrams) {
            sendDatagram(serverPort, datagram);
            sendDatagram(clientPort, datagram);
        }

    auto echoed = run(echoOnce(connection, accepted));
    ASSERT_TRUE(echoed) << echoed.error();
    EXPECT_EQ(*echoed, 5000u);
    EXPECT_FALSE(connection->closeReason());
    auto another = dial(client, serverAddress());
    ASSERT_TRUE(another) << another.error();
    EXPECT_EQ(inbox->take()->remoteId(), client->id());
}

INSTANTIATE_TEST_SUITE_P(Loopback, QuicClose, ::testing::Values(Family::V4, Family::V6), familyName);

class QuicIdle : public QuicLoopbackTest {
protected:
    // Long against a busy machine's scheduling delays: an endpoint that does not run for two thirds of
    // it (the keep-alive's interval is a third) lets its connection lapse.
    static constexpr auto kIdleTimeout = 2s;

    quic::EndpointOptions serverOptions() const override {
        quic::EndpointOptions options;
        options.transport.idleTimeout = kIdleTimeout;
        return options;
    }
};

// A request, then its answer read to its end: the asking side holds its stream until the answer's end
// has arrived, so the answering side's wait for its answer to be received never meets a stopped reader.
asio::awaitable<Expected<std::uint64_t>> askAndReadToTheEnd(std::shared_ptr<quic::Connection> connection) {
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(std::move(stream).error());
    const std::uint8_t request[] = {1, 2, 3};
    auto writing = stream->send->writeAll(request);
    auto written = co_await std::move(writing);
    if (!written) co_return unexpected(std::move(written).error());
    auto reading = readPattern(stream->receive.get(), 7);
    co_return co_await std::move(reading);
}

// One request and its answer, each side's half finished and read to its end; the streams are let go.
asio::awaitable<Expected<void>> askAndAnswerToTheEnd(std::shared_ptr<quic::Connection> client,
                                                     std::shared_ptr<quic::Connection> server) {
    auto opening = client->openBidirectionalStream();
    auto asking = co_await std::move(opening);
    if (!asking) co_return unexpected(std::move(asking).error());
    auto writingRequest = writePattern(asking->send.get(), 3, 1, 3, true);
    if (auto written = co_await std::move(writingRequest); !written) co_return written;
    auto accepting = server->acceptBidirectionalStream();
    auto answering = co_await std::move(accepting);
    if (!answering) co_return unexpected(std::move(answering).error());
    auto readingRequest = readPattern(answering->receive.get(), 1);
    auto request = co_await std::move(readingRequest);
    if (!request || *request != 3) co_return unexpected(std::string("the request did not arrive whole"));
    auto writingAnswer = writePattern(answering->send.get(), 5, 2, 5, true);
    if (auto written = co_await std::move(writingAnswer); !written) co_return written;
    auto readingAnswer = readPattern(asking->receive.get(), 2);
    auto answer = co_await std::move(readingAnswer);
    if (!answer || *answer != 5) co_return unexpected(std::string("the answer did not arrive whole"));
    co_return Expected<void>();
}

// No keep-alive: a quiet connection ends on both sides after the shorter idle timeout, whether it never
// had a stream or its streams have ended.
TEST_P(QuicIdle, AQuietConnectionTimesOut) {
    auto [neverUsed, neverUsedAccepted] = connect();
    auto [used, usedAccepted] = connect();
    auto exchanged = run(askAndAnswerToTheEnd(used, usedAccepted));
    ASSERT_TRUE(exchanged) << exchanged.error();

    const std::string idle = "the connection went quiet and timed out";
    const std::pair<const char*, std::shared_ptr<quic::Connection>> sides[] = {
        {"never had a stream, client", neverUsed},
        {"never had a stream, server", neverUsedAccepted},
        {"its streams ended, client", used},
        {"its streams ended, server", usedAccepted},
    };
    for (const auto& [name, connection] : sides) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(eventually([&] { return connection->closeReason().has_value(); }));
        EXPECT_EQ(connection->closeReason(), idle);
    }
}

// A request whose answer takes many idle time-outs to come keeps its connection: while a stream is open
// the connection keeps itself alive. Once its streams are done it goes quiet and ends as before.
TEST_P(QuicIdle, AnAnswerThatTakesLongerThanTheIdleTimeoutStillArrives) {
    auto [connection, accepted] = connect();
    auto asking = spawn(askAndReadToTheEnd(connection));
    auto serverStream = run(acceptStream(accepted));
    ASSERT_TRUE(serverStream) << serverStream.error();
    auto stream = std::make_shared<quic::StreamPair>(std::move(*serverStream));
    std::uint8_t request[3];
    auto requestRead = run([](std::shared_ptr<quic::StreamPair> pair, std::span<std::uint8_t> into) -> asio::awaitable<Expected<void>> {
        auto reading = pair->receive->readExact(into);
        co_return co_await std::move(reading);
    }(stream, request));
    ASSERT_TRUE(requestRead) << requestRead.error();

    std::this_thread::sleep_for(3 * kIdleTimeout);  // three idle time-outs of making the answer
    EXPECT_FALSE(connection->closeReason());
    EXPECT_FALSE(accepted->closeReason());
    auto answered = run(writePattern(stream->send.get(), 5, 7, 5, true));
    EXPECT_TRUE(answered) << answered.error();
    auto answer = waitFor(asking);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer) << answer->error();
    EXPECT_EQ(**answer, 5u);

    stream.reset();  // both halves of both sides are done with
    const std::string idle = "the connection went quiet and timed out";
    ASSERT_TRUE(eventually([&] { return connection->closeReason().has_value(); }));
    EXPECT_EQ(connection->closeReason(), idle);
}

INSTANTIATE_TEST_SUITE_P(Loopback, QuicIdle, ::testing::Values(Family::V4), familyName);

}  // namespace
}  // namespace harmolade::engine::test
