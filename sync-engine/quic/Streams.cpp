/*
 * Carries each call on a stream half over to the connection's strand, where the core works on the
 * shared StreamState and answers through a Completion that resumes the caller. The halves
 * themselves never touch the stream's queues or offsets. Their destructors post the drop in the
 * same way, so a half may be released on another thread.
 */
#include "sync-engine/quic/Streams.h"

#include <asio/post.hpp>

#include "sync-engine/quic/Completion.h"

namespace harmolade::engine::quic {

QuicSendStream::QuicSendStream(std::shared_ptr<Connection> connection, std::shared_ptr<StreamState> state)
    : connection_(std::move(connection)), state_(std::move(state)) {}

QuicSendStream::~QuicSendStream() {
    // The connection goes with the task, after the half is dropped: a last holder then closes it.
    asio::post(connection_->strand(), [connection = connection_, state = state_] {
        connection->core()->dropSendHalf(state);
    });
}

asio::awaitable<Expected<void>> QuicSendStream::writeAll(std::span<const std::uint8_t> bytes) {
    // Only the span is captured, not the bytes, so the caller keeps them alive and unchanged until
    // the awaited result is there. The lambda has its own reference to the state.
    return onStrand<Expected<void>>(connection_->strand(),
                                    [core = connection_->core(), state = state_, bytes](Completion<Expected<void>> done) {
                                        core->write(state, bytes, std::move(done));
                                    });
}

asio::awaitable<Expected<void>> QuicSendStream::finish() {
    return onStrand<Expected<void>>(connection_->strand(),
                                    [core = connection_->core(), state = state_](Completion<Expected<void>> done) {
                                        core->finish(state, std::move(done));
                                    });
}

asio::awaitable<Expected<void>> QuicSendStream::waitUntilReceived() {
    return onStrand<Expected<void>>(connection_->strand(),
                                    [core = connection_->core(), state = state_](Completion<Expected<void>> done) {
                                        core->waitUntilReceived(state, std::move(done));
                                    });
}

QuicReceiveStream::QuicReceiveStream(std::shared_ptr<Connection> connection, std::shared_ptr<StreamState> state)
    : connection_(std::move(connection)), state_(std::move(state)) {}

QuicReceiveStream::~QuicReceiveStream() {
    // The task captures copies because this object is gone by the time it runs. post never runs it
    // inline, so a release from within the strand does not re-enter the core.
    asio::post(connection_->strand(), [connection = connection_, state = state_] {
        connection->core()->dropReceiveHalf(state);
    });
}

asio::awaitable<Expected<void>> QuicReceiveStream::readExact(std::span<std::uint8_t> buffer) {
    // This is a coroutine, unlike readSome, because the byte count has to be dropped from the
    // result. Its body starts only when awaited, so the stream must still exist then, and the
    // buffer until the read is done.
    auto reading = onStrand<Expected<std::size_t>>(
        connection_->strand(),
        [core = connection_->core(), state = state_, buffer](Completion<Expected<std::size_t>> done) {
            core->read(state, buffer, true, std::move(done));
        });
    auto read = co_await std::move(reading);
    if (!read) co_return unexpected(std::move(read).error());
    co_return Expected<void>();
}

asio::awaitable<Expected<std::size_t>> QuicReceiveStream::readSome(std::span<std::uint8_t> buffer) {
    return onStrand<Expected<std::size_t>>(
        connection_->strand(),
        [core = connection_->core(), state = state_, buffer](Completion<Expected<std::size_t>> done) {
            // With exact false the read may end with the buffer partly filled, so the count goes
            // back to the caller, who must not look beyond it.
            core->read(state, buffer, false, std::move(done));
        });
}

}  // namespace harmolade::engine::quic
