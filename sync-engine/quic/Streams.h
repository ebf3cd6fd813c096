#pragma once
// The two halves of a QUIC stream. Each is driven by one task at a time and holds its connection.
//
// A sending half hands bytes to the stream as the peer's window and a bounded send buffer allow (the
// bytes are kept until acknowledged); dropping it before finish resets the stream. A receiving half
// returns the peer's window as its reader consumes, so a reader that stops holds the sender to the
// window; dropping it before the end stops the peer's sending.

#include <cstdint>
#include <memory>
#include <span>

#include "sync-engine/quic/Connection.h"
#include "sync-engine/quic/StreamState.h"
#include "sync-engine/wire/ByteStream.h"

namespace harmolade::engine::quic {

class QuicSendStream final : public SendStream {
public:
    QuicSendStream(std::shared_ptr<Connection> connection, std::shared_ptr<StreamState> state);
    ~QuicSendStream() override;

    std::int64_t id() const { return state_->id; }

    asio::awaitable<Expected<void>> writeAll(std::span<const std::uint8_t> bytes) override;
    asio::awaitable<Expected<void>> finish() override;
    asio::awaitable<Expected<void>> waitUntilReceived() override;

private:
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<StreamState> state_;
};

class QuicReceiveStream final : public ReceiveStream {
public:
    QuicReceiveStream(std::shared_ptr<Connection> connection, std::shared_ptr<StreamState> state);
    ~QuicReceiveStream() override;

    std::int64_t id() const { return state_->id; }

    asio::awaitable<Expected<void>> readExact(std::span<std::uint8_t> buffer) override;
    asio::awaitable<Expected<std::size_t>> readSome(std::span<std::uint8_t> buffer) override;

private:
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<StreamState> state_;
};

}  // namespace harmolade::engine::quic
