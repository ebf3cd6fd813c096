/*
 * Gives each test a server and a client endpoint and routes the connections the server accepts
 * into an inbox. connect() dials from the client and then takes from that inbox, so a test holds
 * both ends of one connection. The pattern writer and reader compute each byte from its offset and
 * a shared seed, so received data is checked without keeping a copy of what was sent. They take
 * raw stream pointers, so whoever calls them keeps the stream alive until they end.
 */
#pragma once
// Two endpoints on the loopback of one address family, the server's incoming connections delivered to
// the test, and streams of a checkable byte pattern.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sync-engine/quic/Streams.h"
#include "tests/sync-engine/support/QuicPeers.h"

namespace harmolade::engine::test {

using Family = IpSocketAddress::Family;

// Keeps the top byte of a product that wraps at 64 bits. With seed 0, offsets 0, 1 and 2 give
// 0x00, 0x9E and 0x3C. The seed only shifts the sequence: offset 0 with seed 1 equals offset 1
// with seed 0.
inline std::uint8_t patternByte(std::uint64_t offset, std::uint8_t seed) {
    return static_cast<std::uint8_t>(((offset + seed) * 0x9E3779B97F4A7C15ull) >> 56);
}

// Writes `size` pattern bytes in pieces of `piece`; then, if asked, finishes and waits until received.
inline asio::awaitable<Expected<void>> writePattern(quic::QuicSendStream* stream, std::uint64_t size,
                                                    std::uint8_t seed, std::size_t piece, bool finish) {
    std::vector<std::uint8_t> buffer(piece);
    for (std::uint64_t offset = 0; offset < size;) {
        // The last piece is shorter: 100,000 bytes in pieces of 16,384 make six full ones and one
        // of 1,696. `piece` must be above zero, or the offset would stand still.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece, size - offset));
        for (std::size_t i = 0; i < count; ++i) buffer[i] = patternByte(offset + i, seed);
        // The span points into `buffer`, which lives in the coroutine frame and so outlasts a
        // suspended write.
        auto writing = stream->writeAll(std::span(buffer.data(), count));
        auto written = co_await std::move(writing);
        if (!written) co_return written;
        offset += count;
    }
    if (!finish) co_return Expected<void>();
    auto finishing = stream->finish();
    auto finished = co_await std::move(finishing);
    if (!finished) co_return finished;
    auto waiting = stream->waitUntilReceived();
    co_return co_await std::move(waiting);
}

// Reads to the end of the stream; the count of bytes, all of which must follow the pattern.
inline asio::awaitable<Expected<std::uint64_t>> readPattern(quic::QuicReceiveStream* stream, std::uint8_t seed) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        auto reading = stream->readSome(buffer);
        auto read = co_await std::move(reading);
        if (!read) co_return unexpected(std::move(read).error());
        // A read of zero bytes marks the end of the stream, not a pause in the data.
        if (*read == 0) co_return total;
        // Offsets count from the start of the stream, so `total` may grow only after this check.
        for (std::size_t i = 0; i < *read; ++i)
            if (buffer[i] != patternByte(total + i, seed))
                co_return unexpected("byte " + std::to_string(total + i) + " differs");
        total += *read;
    }
}

inline asio::awaitable<Expected<quic::StreamPair>> openStream(std::shared_ptr<quic::Connection> connection) {
    auto opening = connection->openBidirectionalStream();
    co_return co_await std::move(opening);
}

inline asio::awaitable<Expected<quic::StreamPair>> acceptStream(std::shared_ptr<quic::Connection> connection) {
    auto accepting = connection->acceptBidirectionalStream();
    co_return co_await std::move(accepting);
}

class QuicLoopbackTest : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override {
        server = bindEndpoint(secretKey(2), SYNC_ALPN, serverOptions());
        client = bindEndpoint(secretKey(1));
        // A skip here leaves `inbox` and `router` null, which is why TearDown tests the router
        // first.
        if (serverAddress().addrs.empty()) GTEST_SKIP() << "this machine has no loopback of that family";
        inbox = std::make_shared<ConnectionInbox>();
        router = routeTo(server, inbox);
    }

    void TearDown() override {
        if (router) run(router->shutdown());
    }

    // Called from SetUp, after construction, so a derived fixture's override takes effect.
    virtual quic::EndpointOptions serverOptions() const { return {}; }

    static std::shared_ptr<quic::Endpoint> bindEndpoint(const SecretKey& key, const std::string& alpn = SYNC_ALPN,
                                                        const quic::EndpointOptions& options = {}) {
        auto endpoint = quic::Endpoint::bind(key, alpn, options);
        if (!endpoint) throw std::runtime_error(endpoint.error());
        return *endpoint;
    }

    DeviceAddress serverAddress() const { return loopbackAddress(*server, GetParam()); }

    // A connection from the client and the server's side of it.
    std::pair<std::shared_ptr<quic::Connection>, std::shared_ptr<quic::Connection>> connect() {
        auto connection = dial(client, serverAddress());
        if (!connection) throw std::runtime_error(connection.error());
        return {*connection, inbox->take()};
    }

    std::shared_ptr<quic::Endpoint> server;
    std::shared_ptr<quic::Endpoint> client;
    std::shared_ptr<ConnectionInbox> inbox;
    std::shared_ptr<quic::Router> router;
};

// gtest allows only letters, digits and underscores in this suffix.
inline std::string familyName(const ::testing::TestParamInfo<Family>& info) {
    return info.param == Family::V4 ? "IPv4" : "IPv6";
}

}  // namespace harmolade::engine::test
