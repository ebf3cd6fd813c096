#pragma once
// A run of bytes over one QUIC stream on loopback, timed as the transport and fetch benchmarks time it
// (the fetch benchmark sets it against loopback TCP). Each round dials a new connection, so its
// congestion window starts afresh, and the handshake is not timed. The sender writes the bytes in
// 256 KiB pieces, after an answer frame when given, finishes and waits until the peer has them all; the
// receiver reads that frame first and counts the bytes up to the stream's end.
//
// Coroutines here are free functions taking their arguments by value (as in QuicPeers.h).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "sync-engine/quic/Streams.h"
#include "sync-engine/wire/Frame.h"
#include "tests/sync-engine/support/QuicPeers.h"

namespace harmolade::bench {

inline constexpr std::size_t kStreamPiece = 256 * 1024;

inline asio::awaitable<engine::Expected<std::uint64_t>> drainStream(std::shared_ptr<engine::quic::Connection> connection,
                                                                   bool answered) {
    using namespace harmolade::engine;
    auto accepting = connection->acceptBidirectionalStream();
    auto stream = co_await std::move(accepting);
    if (!stream) co_return unexpected(std::move(stream).error());
    if (answered) {
        auto reading = read_frame<Response>(*stream->receive);
        auto answer = co_await std::move(reading);
        if (!answer) co_return unexpected(std::move(answer).error());
    }
    std::vector<std::uint8_t> buffer(kStreamPiece);
    std::uint64_t total = 0;
    for (;;) {
        auto receiving = stream->receive->readSome(buffer);
        auto read = co_await std::move(receiving);
        if (!read) co_return unexpected(std::move(read).error());
        if (*read == 0) co_return total;
        total += *read;
    }
}

inline asio::awaitable<engine::Expected<void>> pourStream(std::shared_ptr<engine::quic::Connection> connection,
                                                         std::uint64_t size, std::optional<engine::Response> answer) {
    using namespace harmolade::engine;
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(std::move(stream).error());
    if (answer) {
        auto framing = write_frame(*stream->send, *answer);
        auto framed = co_await std::move(framing);
        if (!framed) co_return framed;
    }
    const std::vector<std::uint8_t> piece(kStreamPiece, 0x5a);
    for (std::uint64_t sent = 0; sent < size; sent += piece.size()) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - sent));
        auto writing = stream->send->writeAll(std::span(piece.data(), count));
        auto written = co_await std::move(writing);
        if (!written) co_return written;
    }
    auto finishing = stream->send->finish();
    auto finished = co_await std::move(finishing);
    if (!finished) co_return finished;
    auto waiting = stream->send->waitUntilReceived();
    co_return co_await std::move(waiting);
}

struct StreamTransfer {
    double seconds = 0;
    bool arrived = false;  // every byte, and the answer when there was one
};

// `size` bytes from `client` to `server`, whose router puts its connections in `inbox`.
inline StreamTransfer timeStreamTransfer(const std::shared_ptr<engine::quic::Endpoint>& client,
                                         const std::shared_ptr<engine::quic::Endpoint>& server,
                                         engine::test::ConnectionInbox& inbox, std::uint64_t size,
                                         std::optional<engine::Response> answer = std::nullopt) {
    using namespace harmolade::engine;
    using namespace harmolade::engine::test;
    auto dialled = dial(client, loopbackAddress(*server, IpSocketAddress::Family::V4));
    if (!dialled) throw std::runtime_error(dialled.error());
    auto serverSide = inbox.take();
    const auto started = std::chrono::steady_clock::now();
    auto reader = spawn(drainStream(serverSide, answer.has_value()));
    const auto poured = run(pourStream(*dialled, size, std::move(answer)));
    auto received = waitFor(reader, std::chrono::seconds(60));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return {seconds, poured && received && *received && received->value() == size};
}

}  // namespace harmolade::bench
