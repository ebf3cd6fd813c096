#pragma once
// An in-memory stream for tests of the protocol code: what the send half writes, the receive half
// reads, with both halves' tasks on one Asio executor. Stands in for a QUIC stream.

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include "sync-engine/wire/ByteStream.h"

namespace harmolade::engine::test {

class MemoryPipe {
public:
    explicit MemoryPipe(const asio::any_io_executor& executor);

    SendStream& sender() { return sender_; }
    ReceiveStream& receiver() { return receiver_; }

    // Bytes written and not read yet.
    std::size_t buffered() const { return state_->bytes.size(); }
    // As a lost connection: every pending and later read and write fails with `reason`.
    void reset(std::string reason);

private:
    struct State {
        explicit State(const asio::any_io_executor& executor) : wake(executor) {}
        std::deque<std::uint8_t> bytes;
        bool finished = false;
        std::optional<std::string> resetReason;
        asio::steady_timer wake;  // a waiting reader sleeps on it; writes cancel it
    };

    class Sender : public SendStream {
    public:
        explicit Sender(State& state) : state_(state) {}
        asio::awaitable<Expected<void>> writeAll(std::span<const std::uint8_t> bytes) override;
        asio::awaitable<Expected<void>> finish() override;
        asio::awaitable<Expected<void>> waitUntilReceived() override;

    private:
        State& state_;
    };

    class Receiver : public ReceiveStream {
    public:
        explicit Receiver(State& state) : state_(state) {}
        asio::awaitable<Expected<void>> readExact(std::span<std::uint8_t> buffer) override;
        asio::awaitable<Expected<std::size_t>> readSome(std::span<std::uint8_t> buffer) override;

    private:
        State& state_;
    };

    std::unique_ptr<State> state_;
    Sender sender_;
    Receiver receiver_;
};

}  // namespace harmolade::engine::test
