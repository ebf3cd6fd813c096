#pragma once
// Calling the engine through its C entries only, as the application does: buffers made and taken back,
// statuses read, futures polled to the end and completed, nodes started and each call given its own
// reference to the node.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::engine::test {

using ByteVector = std::vector<std::uint8_t>;

inline BridgeCallStatus emptyStatus() { return BridgeCallStatus{0, BridgeBuffer{0, 0, nullptr}}; }

// A new engine buffer holding `bytes`.
inline BridgeBuffer bufferOf(const ByteVector& bytes) {
    BridgeCallStatus status = emptyStatus();
    const BridgeBuffer made =
        ffi_harmolade_sync_buffer_from_bytes(BridgeLentBytes{static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
    if (status.code != 0) throw std::runtime_error("ffi_harmolade_sync_buffer_from_bytes failed");
    return made;
}

inline BridgeBuffer bufferOf(const std::string& text) { return bufferOf(ByteVector(text.begin(), text.end())); }

// The buffer's bytes; the buffer is given back.
inline ByteVector takeBytes(BridgeBuffer buffer) {
    ByteVector bytes(buffer.data, buffer.data + buffer.len);
    BridgeCallStatus status = emptyStatus();
    ffi_harmolade_sync_buffer_free(buffer, &status);
    return bytes;
}

inline std::string takeText(BridgeBuffer buffer) {
    const ByteVector bytes = takeBytes(buffer);
    return std::string(bytes.begin(), bytes.end());
}

// What a call or a completion left: its code, and errorBuf's bytes.
struct Outcome {
    int code = 0;
    ByteVector error;

    std::string errorText() const { return std::string(error.begin(), error.end()); }
};

inline Outcome outcomeOf(BridgeCallStatus& status) {
    Outcome outcome{status.code, takeBytes(status.errorBuf)};
    status = emptyStatus();
    return outcome;
}

// A declared SyncError as text: "Failed: <message>", "Unreachable", "NotAllowed", "NotFound".
inline std::string syncErrorText(const ByteVector& bytes) {
    if (bytes.size() < 4) return "(too short)";
    const int variant = bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    switch (variant) {
    case 1: {
        if (bytes.size() < 8) return "(too short)";
        return "Failed: " + std::string(bytes.begin() + 8, bytes.end());
    }
    case 2: return "Unreachable";
    case 3: return "NotAllowed";
    case 4: return "NotFound";
    default: return "(variant " + std::to_string(variant) + ")";
    }
}

// Code 1 as its SyncError, code 2 as its text, code 0 as "ok".
inline std::string describe(const Outcome& outcome) {
    switch (outcome.code) {
    case 0: return "ok";
    case 1: return syncErrorText(outcome.error);
    case 2: return "code 2: " + outcome.errorText();
    default: return "code " + std::to_string(outcome.code);
    }
}

namespace detail {

struct PollSignal {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::int8_t> code;
};

inline void signalPoll(std::uint64_t data, std::int8_t pollCode) {
    auto* signal = reinterpret_cast<PollSignal*>(static_cast<std::uintptr_t>(data));
    const std::lock_guard lock(signal->mutex);
    signal->code = pollCode;
    signal->arrived.notify_all();
}

// Polls until poll code 0. A poll whose continuation never comes throws (its signal is left behind, so
// that a late call does no harm).
template <class PollEntry>
void pollToEnd(std::uint64_t future, PollEntry poll, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto* signal = new PollSignal;
        poll(future, signalPoll, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(signal)));
        std::unique_lock lock(signal->mutex);
        if (!signal->arrived.wait_until(lock, deadline, [&] { return signal->code.has_value(); }))
            throw std::runtime_error("the future's continuation did not come");
        const std::int8_t code = *signal->code;
        lock.unlock();
        delete signal;
        if (code == 0) return;
    }
}

}  // namespace detail

template <class T>
struct Finished {
    Outcome outcome;
    T value{};
};

inline constexpr std::chrono::seconds futureLimit{40};

inline Finished<std::uint64_t> finishHandle(std::uint64_t future, std::chrono::seconds limit = futureLimit) {
    detail::pollToEnd(future, ffi_harmolade_sync_future_poll_handle, limit);
    BridgeCallStatus status = emptyStatus();
    const std::uint64_t value = ffi_harmolade_sync_future_complete_handle(future, &status);
    ffi_harmolade_sync_future_free_handle(future);
    return {outcomeOf(status), value};
}

inline Finished<ByteVector> finishBuffer(std::uint64_t future, std::chrono::seconds limit = futureLimit) {
    detail::pollToEnd(future, ffi_harmolade_sync_future_poll_buffer, limit);
    BridgeCallStatus status = emptyStatus();
    const BridgeBuffer value = ffi_harmolade_sync_future_complete_buffer(future, &status);
    ffi_harmolade_sync_future_free_buffer(future);
    return {outcomeOf(status), takeBytes(value)};
}

inline Finished<bool> finishVoid(std::uint64_t future, std::chrono::seconds limit = futureLimit) {
    detail::pollToEnd(future, ffi_harmolade_sync_future_poll_void, limit);
    BridgeCallStatus status = emptyStatus();
    ffi_harmolade_sync_future_complete_void(future, &status);
    ffi_harmolade_sync_future_free_void(future);
    return {outcomeOf(status), true};
}

inline Finished<std::int8_t> finishI8(std::uint64_t future, std::chrono::seconds limit = futureLimit) {
    detail::pollToEnd(future, ffi_harmolade_sync_future_poll_i8, limit);
    BridgeCallStatus status = emptyStatus();
    const std::int8_t value = ffi_harmolade_sync_future_complete_i8(future, &status);
    ffi_harmolade_sync_future_free_i8(future);
    return {outcomeOf(status), value};
}

// The bytes form of a key: its count, then the bytes.
inline ByteVector keyBytes(const ByteVector& key) {
    const auto n = static_cast<std::uint32_t>(key.size());
    ByteVector bytes{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                     static_cast<std::uint8_t>(n)};
    bytes.insert(bytes.end(), key.begin(), key.end());
    return bytes;
}

inline ByteVector seededKey(std::uint8_t seed) { return ByteVector(32, seed); }

// A node's address text with only its 127.0.0.1 address, so that tests never leave loopback.
inline std::string loopbackText(const std::string& addressText) {
    nlohmann::json address = nlohmann::json::parse(addressText);
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& each : address["addrs"])
        if (each.contains("Ip") && each["Ip"].get<std::string>().starts_with("127.")) kept.push_back(each);
    address["addrs"] = kept;
    return address.dump();
}

// A node started through the entries and the application's reference to it, given back at the end
// (after a shutdown, unless the test shut it down).
class CNode {
public:
    CNode(const ByteVector& key, std::uint64_t provider) {
        auto started = finishHandle(ffi_harmolade_sync_syncnode_start(bufferOf(keyBytes(key)), provider));
        if (started.outcome.code != 0) throw std::runtime_error("the node did not start: " + describe(started.outcome));
        handle_ = started.value;
    }
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;
    ~CNode() {
        if (!shutDown_) shutdown();
        BridgeCallStatus status = emptyStatus();
        ffi_harmolade_sync_free_syncnode(handle_, &status);
    }

    // A reference for one call, which the call consumes.
    std::uint64_t self() const {
        BridgeCallStatus status = emptyStatus();
        return ffi_harmolade_sync_clone_object(handle_, &status);
    }
    std::uint64_t handle() const { return handle_; }

    std::string nodeId() const {
        BridgeCallStatus status = emptyStatus();
        return takeText(ffi_harmolade_sync_syncnode_node_id(self(), &status));
    }
    std::string address() const {
        BridgeCallStatus status = emptyStatus();
        return takeText(ffi_harmolade_sync_syncnode_address(self(), &status));
    }
    Outcome addPeerAddress(const std::string& text) const {
        BridgeCallStatus status = emptyStatus();
        ffi_harmolade_sync_syncnode_add_peer_address(self(), bufferOf(text), &status);
        return outcomeOf(status);
    }
    Finished<ByteVector> fetchCatalog(const std::string& peer) const {
        return finishBuffer(ffi_harmolade_sync_syncnode_fetch_catalog(self(), bufferOf(peer)));
    }
    Outcome fetchSong(const std::string& peer, const std::string& song, const std::string& dest, std::uint64_t progress) const {
        return finishVoid(ffi_harmolade_sync_syncnode_fetch_song(self(), bufferOf(peer), bufferOf(song), bufferOf(dest), progress))
            .outcome;
    }
    ByteVector connectionKind(const std::string& peer) const {
        return finishBuffer(ffi_harmolade_sync_syncnode_connection_kind(self(), bufferOf(peer))).value;
    }
    void shutdown() {
        shutDown_ = true;
        finishVoid(ffi_harmolade_sync_syncnode_shutdown(self()));
    }

private:
    std::uint64_t handle_ = 0;
    bool shutDown_ = false;
};

}  // namespace harmolade::engine::test
