#pragma once
// Everything about one bidirectional stream that outlives a single packet: the bytes written and not yet
// acknowledged, the bytes arrived and not yet read, and the task waiting on each half. It lives on the
// endpoint's strand; the public stream halves only hold it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sync-engine/Expected.h"
#include "sync-engine/quic/ByteQueue.h"
#include "sync-engine/quic/Completion.h"

namespace harmolade::engine::quic {

struct StreamState {
    explicit StreamState(std::int64_t streamId) : id(streamId) {}

    const std::int64_t id;

    // Sending half. Offsets count the stream's bytes: acked <= sent <= written.
    ByteQueue unacked;  // bytes from `acked` to `written`
    std::uint64_t acked = 0;
    std::uint64_t sent = 0;
    std::uint64_t written = 0;
    bool finishing = false;        // finish was called: the end follows the last written byte
    bool finSent = false;
    bool finSentWithData = false;  // the end went out in the frame that carried the last bytes
    bool finAcked = false;
    bool flowBlocked = false;      // the peer's window is full until it grants more
    std::optional<std::string> sendFailure;  // reset, stopped or closed: later calls fail with this
    struct Write {
        std::span<const std::uint8_t> rest;
        Completion<Expected<void>> done;
    };
    std::optional<Write> writer;
    Completion<Expected<void>> receivedWaiter;
    bool sendHalfDropped = false;

    // Receiving half.
    ByteQueue arrived;
    bool finArrived = false;
    std::optional<std::string> receiveFailure;
    struct Read {
        std::span<std::uint8_t> buffer;
        std::size_t filled = 0;
        bool exact = false;
        Completion<Expected<std::size_t>> done;
    };
    std::optional<Read> reader;
    bool receiveHalfDropped = false;

    bool closedByTransport = false;  // the transport is done with it

    bool allReceived() const { return finAcked && acked >= written; }
    bool hasSomethingToSend() const {
        return !sendFailure && !flowBlocked && (sent < written || (finishing && !finSent));
    }
};

}  // namespace harmolade::engine::quic
