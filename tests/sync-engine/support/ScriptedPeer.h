#pragma once
// A device on 127.0.0.1 that answers the fetching side as a test scripts it: each stream's request is
// read and recorded, and the script says which bytes go back (an answer frame, well formed or not, and
// raw bytes after it) and how the stream ends: finished, reset, or held open without a word. Its
// connections are kept, so a test can close them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "sync-engine/quic/Streams.h"
#include "sync-engine/wire/Frame.h"
#include "tests/sync-engine/support/QuicPeers.h"

namespace harmolade::engine::test {

using Bytes = std::vector<std::uint8_t>;

// A frame: the 4-byte big-endian length (`length`, or the body's) and the body.
inline Bytes frameOf(const std::string& body, std::optional<std::uint32_t> length = std::nullopt) {
    const std::uint32_t n = length.value_or(static_cast<std::uint32_t>(body.size()));
    Bytes bytes(4 + body.size());
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), bytes.begin() + 4);
    return bytes;
}

inline Bytes frameOf(const Response& response) { return frameOf(encodeMessage(response)); }

struct ScriptedAnswer {
    enum class End { Finish, Reset, Hold };

    explicit ScriptedAnswer(Bytes frameBytes, Bytes rawBytes = {}, End ending = End::Finish)
        : frame(std::move(frameBytes)), raw(std::move(rawBytes)), end(ending) {}

    Bytes frame;  // the answer frame as it goes on the wire
    Bytes raw;    // after it
    End end = End::Finish;
    std::function<bool()> resetOnce;  // Reset waits until this holds (10 s at most)
};

// The answer to the n-th request (from 0).
using Script = std::function<ScriptedAnswer(const Request& request, std::size_t n)>;

class ScriptedPeer {
public:
    ScriptedPeer(std::uint8_t seed, Script script) : state_(std::make_shared<State>()) {
        state_->script = std::move(script);
        auto bound = quic::Endpoint::bind(secretKey(seed), SYNC_ALPN);
        if (!bound) throw std::runtime_error(bound.error());
        endpoint_ = *bound;
        router_ = quic::Router::start(endpoint_, [state = state_](std::shared_ptr<quic::Connection> connection) {
            return serve(state, std::move(connection));
        });
    }
    ~ScriptedPeer() { run(router_->shutdown()); }

    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::string id() const { return endpoint_->id().text(); }
    // Its address on 127.0.0.1, as add_peer_address takes it.
    std::string address() const { return encodeDeviceAddress(loopbackAddress(*endpoint_, IpSocketAddress::Family::V4)); }

    std::vector<Request> requests() const {
        const std::lock_guard lock(state_->mutex);
        return state_->requests;
    }
    // Raw bytes (after answer frames) handed to streams so far.
    std::uint64_t rawBytesSent() const { return state_->rawSent.load(); }
    std::size_t connectionCount() const {
        const std::lock_guard lock(state_->mutex);
        return state_->connections.size();
    }
    // Closes every connection it was given, with `code` and `reason`.
    void closeConnections(std::uint64_t code, const std::string& reason) {
        const std::lock_guard lock(state_->mutex);
        for (const auto& connection : state_->connections) connection->close(code, reason);
    }

private:
    struct State {
        Script script;
        mutable std::mutex mutex;
        std::vector<Request> requests;
        std::vector<std::shared_ptr<quic::Connection>> connections;
        std::vector<quic::StreamPair> held;
        std::atomic<std::uint64_t> rawSent{0};
    };

    static asio::awaitable<void> serve(std::shared_ptr<State> state, std::shared_ptr<quic::Connection> connection) {
        {
            const std::lock_guard lock(state->mutex);
            state->connections.push_back(connection);
        }
        for (;;) {
            auto accepting = connection->acceptBidirectionalStream();
            auto stream = co_await std::move(accepting);
            if (!stream) co_return;
            auto answering = answer(state, std::move(*stream));
            spawn(std::move(answering)).detach();
        }
    }

    static asio::awaitable<void> answer(std::shared_ptr<State> state, quic::StreamPair stream) {
        auto reading = read_frame<Request>(*stream.receive);
        auto request = co_await std::move(reading);
        if (!request) co_return;
        std::size_t n = 0;
        {
            const std::lock_guard lock(state->mutex);
            n = state->requests.size();
            state->requests.push_back(*request);
        }
        const ScriptedAnswer reply = state->script(*request, n);
        auto writingFrame = stream.send->writeAll(reply.frame);
        auto frameWritten = co_await std::move(writingFrame);
        if (!frameWritten) co_return;
        auto writingRaw = stream.send->writeAll(reply.raw);
        auto rawWritten = co_await std::move(writingRaw);
        if (!rawWritten) co_return;
        state->rawSent += reply.raw.size();
        if (reply.end == ScriptedAnswer::End::Hold) {
            const std::lock_guard lock(state->mutex);
            state->held.push_back(std::move(stream));
            co_return;
        }
        if (reply.end == ScriptedAnswer::End::Reset) {
            // Dropping the unfinished half resets the stream.
            asio::steady_timer pause(co_await asio::this_coro::executor);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (reply.resetOnce && !reply.resetOnce() && std::chrono::steady_clock::now() < giveUp) {
                pause.expires_after(std::chrono::milliseconds(5));
                auto waiting = pause.async_wait(asio::use_awaitable);
                co_await std::move(waiting);
            }
            co_return;
        }
        auto finishing = stream.send->finish();
        auto finished = co_await std::move(finishing);
        if (!finished) co_return;
        auto waiting = stream.send->waitUntilReceived();
        (void)co_await std::move(waiting);
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<quic::Endpoint> endpoint_;
    std::shared_ptr<quic::Router> router_;
};

}  // namespace harmolade::engine::test
