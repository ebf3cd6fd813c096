// The node's constructor and methods. Every entry takes over its handles before it reads any buffer, so
// that a reference is given back even when an argument cannot be read. The asynchronous ones start
// nothing until their future is first polled.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync-engine/Expected.h"
#include "sync-engine/SongEntry.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/BridgeFuture.h"
#include "sync-engine/bridge/CallbackObjects.h"
#include "sync-engine/bridge/Calls.h"
#include "sync-engine/bridge/NodeObject.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "sync-engine/node/SyncNode.h"
#include "sync-engine/runtime/PendingOperation.h"

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;

namespace {

using Started = Expected<Ref<NodeObject>, SyncError>;
using Catalog = Expected<std::vector<SongEntry>, SyncError>;
using Fetched = Expected<void, SyncError>;

// Runs on the outcome of SyncNode::start. An error passes through unchanged; a started node moves
// into a counted object, whose reference becomes the handle the caller receives.
Started asHandle(SyncNode::Started started) {
    if (!started) return unexpected(std::move(started).error());
    return makeCounted<NodeObject>(std::move(started).value());
}

}  // namespace

extern "C" {

uint64_t ffi_harmolade_sync_syncnode_start(BridgeBuffer secret_key, uint64_t provider) {
    return asyncEntry<Started>([&] {
        std::shared_ptr<SongProvider> held = takeSongProvider(provider);
        auto key = liftArgument<std::vector<std::uint8_t>>("secret_key", secret_key);
        // Checked only after the key has been lifted, so that the secret_key buffer is consumed
        // even when the provider handle is 0.
        if (!held) throw ArgumentError("provider", "0 names no object");
        // The closure runs at the first poll, long after this entry's locals are gone, so it must
        // own what it uses. It is mutable because it moves held out, which also means it can run
        // only once: a second run would pass an empty provider.
        auto starting = onFirstPoll<SyncNode::Started>([key = std::move(key), held = std::move(held)]() mutable {
            return SyncNode::start(key, std::move(held));
        });
        // The caller's future is of kind handle, so the node is converted by asHandle before the
        // outcome is delivered.
        return mapOutcome(std::move(starting), asHandle);
    });
}

void ffi_harmolade_sync_syncnode_add_peer_address(uint64_t self, BridgeBuffer address, BridgeCallStatus* status) {
    guardedCall(status, [&] {
        // The local keeps the node alive through the call and gives its reference back on return,
        // also when the address cannot be read.
        const auto node = takeNode(self);
        const auto text = liftArgument<std::string>("address", address);
        return node->add_peer_address(text);
    });
}

BridgeBuffer ffi_harmolade_sync_syncnode_address(uint64_t self, BridgeCallStatus* status) {
    // The reference taken is a temporary, held until address() has returned.
    return guardedCall(status, [&] { return takeNode(self)->address(); });
}

uint64_t ffi_harmolade_sync_syncnode_connection_kind(uint64_t self, BridgeBuffer peer) {
    using Kind = std::optional<std::string>;
    // An absent kind is a result, not an error: it encodes as the single byte 0, while "direct"
    // takes 1 + 4 + 6 = 11 bytes.
    return asyncEntry<Kind>([&] {
        auto node = takeNode(self);
        auto text = liftArgument<std::string>("peer", peer);
        return onFirstPoll<Kind>([node = std::move(node), text = std::move(text)] { return node->connection_kind(text); });
    });
}

uint64_t ffi_harmolade_sync_syncnode_fetch_catalog(uint64_t self, BridgeBuffer peer) {
    return asyncEntry<Catalog>([&] {
        auto node = takeNode(self);
        auto text = liftArgument<std::string>("peer", peer);
        // Owning the node in the closure keeps it alive until the operation starts, even if the
        // caller gives back its other references meanwhile.
        return onFirstPoll<Catalog>([node = std::move(node), text = std::move(text)] { return node->fetch_catalog(text); });
    });
}

uint64_t ffi_harmolade_sync_syncnode_fetch_song(uint64_t self, BridgeBuffer peer, BridgeBuffer song_id, BridgeBuffer dest,
                                                uint64_t progress) {
    return asyncEntry<Fetched>([&] {
        // Both handles are taken before the three buffers are read. If, say, dest cannot be read,
        // unwinding gives back the node and the progress object.
        std::shared_ptr<TransferProgress> told = takeTransferProgress(progress);
        auto node = takeNode(self);
        auto peerText = liftArgument<std::string>("peer", peer);
        auto songId = liftArgument<std::string>("song_id", song_id);
        auto destPath = liftArgument<std::string>("dest", dest);
        // Comes last so that all three buffers are consumed before a 0 handle ends the call.
        if (!told) throw ArgumentError("progress", "0 names no object");
        return onFirstPoll<Fetched>([node = std::move(node), peerText = std::move(peerText), songId = std::move(songId),
                                     destPath = std::move(destPath), told = std::move(told)]() mutable {
            // Moves all the captures out except the node, which is still needed for the call
            // itself; like the one in start, this closure is good for one run.
            return node->fetch_song(std::move(peerText), std::move(songId), std::move(destPath), std::move(told));
        });
    });
}

BridgeBuffer ffi_harmolade_sync_syncnode_node_id(uint64_t self, BridgeCallStatus* status) {
    // The id is a lone string, so the buffer holds just its 64 digits, with no count in front.
    return guardedCall(status, [&] { return takeNode(self)->node_id(); });
}

uint64_t ffi_harmolade_sync_syncnode_shutdown(uint64_t self) {
    return asyncEntry<void>([&] {
        auto node = takeNode(self);
        // Shutdown is an operation on the node, not the end of its references: the caller still
        // has to free every other handle it holds.
        return onFirstPoll<void>([node = std::move(node)] { return node->shutdown(); });
    });
}

uint64_t ffi_harmolade_sync_syncnode_wait_until_online(uint64_t self, uint32_t seconds) {
    return asyncEntry<bool>([&] {
        auto node = takeNode(self);
        // The number of seconds is copied into the closure, because the parameter no longer exists
        // at the first poll.
        return onFirstPoll<bool>([node = std::move(node), seconds] { return node->wait_until_online(seconds); });
    });
}

}  // extern "C"
