#pragma once
// The two halves of a bidirectional stream as the protocol code sees them: suspending operations
// (Asio awaitables) run by the task that owns the half. A failure is a text of the transport's own.
// QUIC streams implement these; tests use an in-memory pipe.

#include <cstdint>
#include <span>
#include <string>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"

namespace harmolade::engine {

class SendStream {
public:
    virtual ~SendStream() = default;

    // Returns once every byte is handed to the stream; fails when the peer stopped the stream or the
    // connection is gone.
    virtual asio::awaitable<Expected<void>> writeAll(std::span<const std::uint8_t> bytes) = 0;
    // Marks the end of the data; fails if the stream was already finished, reset or stopped.
    virtual asio::awaitable<Expected<void>> finish() = 0;
    // After finish: returns once the peer has every byte and the end (ok), or stopped the stream, or the
    // connection is gone (both fail).
    virtual asio::awaitable<Expected<void>> waitUntilReceived() = 0;
};

class ReceiveStream {
public:
    virtual ~ReceiveStream() = default;

    // Fills `buffer` completely. A stream that ends first fails with finishedEarlyText(bytes that came).
    virtual asio::awaitable<Expected<void>> readExact(std::span<std::uint8_t> buffer) = 0;
    // 1 to buffer.size() bytes, as many as have arrived; 0 once the peer has finished the stream.
    virtual asio::awaitable<Expected<std::size_t>> readSome(std::span<std::uint8_t> buffer) = 0;
};

// The failure of readExact on a stream that ended after `bytesRead` of the bytes asked for.
std::string finishedEarlyText(std::size_t bytesRead);

}  // namespace harmolade::engine
