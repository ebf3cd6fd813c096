/*
 * Carries each node operation to the engine: take an extra reference to the node, lower the
 * arguments, call the entry from engine(), lift the result. Synchronous operations do this through
 * callEngine on the spot. Asynchronous ones hand callAsync or callAsyncDeclared the future entries
 * for the result's C type, a lambda that starts the call and one that lifts its result. Operations
 * that declare SyncError return failures as a BridgeResult; the others have no way to report one.
 */
#include "sync-bridge/SyncNode.h"

#include "sync-bridge/AsyncCall.h"
#include "sync-bridge/BridgeCall.h"
#include "sync-bridge/Converters.h"
#include "sync-bridge/EngineEntries.h"

namespace harmolade::sync {

// Gives back the one reference the proxy took over. Handle 0 marks a substitute made with
// NoHandle, which has nothing to free.
SyncNode::~SyncNode() {
    if (handle_ == 0) return;
    orEndProcess([&] {
        callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { engine().freeSyncNode(handle_, status); });
    });
}

// The engine call consumes the clone, so handle_ stays valid for later calls and for the
// destructor.
uint64_t SyncNode::cloneHandle() const {
    if (handle_ == 0)
        fatalBridgeError(QStringLiteral("A substitute SyncNode without an engine node must provide every method itself"));
    return orEndProcess([&] {
        return callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { return engine().cloneObject(handle_, status); });
    });
}

QFuture<BridgeResult<std::shared_ptr<SyncNode>>> SyncNode::start(const QByteArray& secretKey,
                                                                std::shared_ptr<SongProvider> provider) {
    // The engine's handle comes back through the future, and the SyncNode that lift makes owns it
    // from then on.
    return callAsyncDeclared<std::shared_ptr<SyncNode>>(
        engine().futureHandle,
        [secretKey, provider] {
            // Separate statements fix the order of lowering; C++ leaves the evaluation order of
            // function arguments unspecified.
            const BridgeBuffer key = FfiConverterBytes::lower(secretKey);
            const uint64_t providerHandle = FfiConverterTypeSongProvider::lower(provider);
            return engine().syncNodeStart(key, providerHandle);
        },
        [](uint64_t handle) { return FfiConverterTypeSyncNode::lift(handle); });
}

BridgeResult<void> SyncNode::addPeerAddress(const QString& address) {
    return asResult<void>([&] {
        ensureBridgeInitialized();
        const uint64_t self = cloneHandle();
        const BridgeBuffer text = FfiConverterString::lower(address);
        // DeclaredError::SyncError tells callEngine that this entry may report a SyncError, which
        // asResult then hands to the caller as a value.
        callEngine(DeclaredError::SyncError,
                   [&](BridgeCallStatus* status) { engine().syncNodeAddPeerAddress(self, text, status); });
    });
}

QString SyncNode::address() {
    return orEndProcess([&] {
        ensureBridgeInitialized();
        const uint64_t self = cloneHandle();
        return FfiConverterString::lift(
            callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { return engine().syncNodeAddress(self, status); }));
    });
}

QFuture<std::optional<QString>> SyncNode::connectionKind(const QString& peer) {
    // Cloned before the call is queued. The lambdas capture this number and a copy of the peer,
    // not the proxy, so the proxy may be destroyed while the operation is still running.
    const uint64_t self = cloneHandle();
    return callAsync<std::optional<QString>>(
        engine().futureBuffer,
        [self, peer] { return engine().syncNodeConnectionKind(self, FfiConverterString::lower(peer)); },
        [](BridgeBuffer buffer) { return FfiConverterOptionString::lift(buffer); });
}

QFuture<BridgeResult<QList<SongEntry>>> SyncNode::fetchCatalog(const QString& peer) {
    const uint64_t self = cloneHandle();
    // The whole list arrives in one buffer; bytes left over after reading it count as incomplete
    // data.
    return callAsyncDeclared<QList<SongEntry>>(
        engine().futureBuffer,
        [self, peer] { return engine().syncNodeFetchCatalog(self, FfiConverterString::lower(peer)); },
        [](BridgeBuffer buffer) { return FfiConverterSequenceTypeSongEntry::lift(buffer); });
}

QFuture<BridgeResult<void>> SyncNode::fetchSong(const QString& peer, const QString& songId, const QString& dest,
                                                std::shared_ptr<TransferProgress> progress) {
    const uint64_t self = cloneHandle();
    // The captured copies keep the strings and the progress object alive until the lambda has
    // lowered them. Nothing comes back on success, so the lifting lambda is empty.
    return callAsyncDeclared<void>(
        engine().futureVoid,
        [self, peer, songId, dest, progress] {
            const BridgeBuffer peerText = FfiConverterString::lower(peer);
            const BridgeBuffer songText = FfiConverterString::lower(songId);
            const BridgeBuffer destText = FfiConverterString::lower(dest);
            const uint64_t progressHandle = FfiConverterTypeTransferProgress::lower(progress);
            return engine().syncNodeFetchSong(self, peerText, songText, destText, progressHandle);
        },
        [] {});
}

QString SyncNode::nodeId() {
    return orEndProcess([&] {
        ensureBridgeInitialized();
        const uint64_t self = cloneHandle();
        return FfiConverterString::lift(
            callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { return engine().syncNodeNodeId(self, status); }));
    });
}

QFuture<void> SyncNode::shutdown() {
    // Shutting down uses up only this clone; the proxy's own reference is still released by the
    // destructor.
    const uint64_t self = cloneHandle();
    return callAsync<void>(engine().futureVoid, [self] { return engine().syncNodeShutdown(self); }, [] {});
}

QFuture<bool> SyncNode::waitUntilOnline(uint32_t seconds) {
    const uint64_t self = cloneHandle();
    // The engine answers with an int8_t, where 0 is false and any other value is true.
    return callAsync<bool>(
        engine().futureI8, [self, seconds] { return engine().syncNodeWaitUntilOnline(self, seconds); },
        [](int8_t online) { return FfiConverterBool::lift(online); });
}

QByteArray generateSecretKey() {
    return orEndProcess([&] {
        // The buffer holds a length and then the key's bytes, unlike top-level text, which is the
        // bytes alone.
        return FfiConverterBytes::lift(
            callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { return engine().generateSecretKey(status); }));
    });
}

// Runs on the calling thread and returns only when the engine has finished with the file.
BridgeResult<QString> hashFile(const QString& path) {
    return asResult<QString>([&] {
        ensureBridgeInitialized();
        const BridgeBuffer pathText = FfiConverterString::lower(path);
        return FfiConverterString::lift(
            callEngine(DeclaredError::SyncError, [&](BridgeCallStatus* status) { return engine().hashFile(pathText, status); }));
    });
}

}  // namespace harmolade::sync
