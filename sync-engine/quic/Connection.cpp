/*
 * Carries calls from any executor over to the strand where the connection's core does its work.
 * Opening and accepting a stream differ only in the request made there; `halves` then wraps the
 * resulting state in a send and a receive half.
 */
#include "sync-engine/quic/Connection.h"

#include <asio/post.hpp>

#include "sync-engine/quic/Completion.h"
#include "sync-engine/quic/Streams.h"

namespace harmolade::engine::quic {

Connection::Connection(std::shared_ptr<ConnectionCore> core, const Strand& strand)
    : core_(std::move(core)), strand_(strand) {}

Connection::~Connection() {
    // Captures the core rather than `this`, which no longer exists when the job runs.
    asio::post(strand_, [core = core_] { core->close(0, ""); });
}

std::vector<ConnectionPath> Connection::paths() const { return {ConnectionPath{core_->remoteAddress(), false, true}}; }

void Connection::close(std::uint64_t code, std::string_view reason) {
    std::string text(reason);
    // Recorded on the caller's thread, ahead of the close itself, which waits its turn on the
    // strand. The job owns its text because `reason` may not outlive this call.
    core_->recordLocalClose(code, text);
    asio::post(strand_, [core = core_, code, text = std::move(text)]() mutable { core->close(code, std::move(text)); });
}

asio::awaitable<Expected<StreamPair>> Connection::openBidirectionalStream() {
    return halves(onStrand<Expected<std::shared_ptr<StreamState>>>(
        strand_, [core = core_](Completion<Expected<std::shared_ptr<StreamState>>> done) {
            core->openStream(std::move(done));
        }));
}

asio::awaitable<Expected<StreamPair>> Connection::acceptBidirectionalStream() {
    return halves(onStrand<Expected<std::shared_ptr<StreamState>>>(
        strand_, [core = core_](Completion<Expected<std::shared_ptr<StreamState>>> done) {
            core->acceptStream(std::move(done));
        }));
}

asio::awaitable<Expected<StreamPair>> Connection::halves(
    asio::awaitable<Expected<std::shared_ptr<StreamState>>> opening) {
    // An awaitable starts only when awaited, so the caller must keep the connection alive until
    // then. From here `self` holds it, and both halves take it over.
    const std::shared_ptr<Connection> self = shared_from_this();
    auto state = co_await std::move(opening);
    if (!state) co_return unexpected(std::move(state).error());
    StreamPair pair;
    pair.send = std::make_unique<QuicSendStream>(self, *state);
    pair.receive = std::make_unique<QuicReceiveStream>(self, *state);
    co_return pair;
}

}  // namespace harmolade::engine::quic
