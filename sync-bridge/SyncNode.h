#pragma once
// One device on the network: the application's proxy of the engine's node, and the two free functions
// of the engine. Operations that declare SyncError give the value or the error (a SyncError, or a
// BridgeInternalError when the bridge itself failed); any failure of the others ends the process.
// Asynchronous operations run on the global thread pool and are never cancelled by the bridge.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "sync-bridge/BridgeErrors.h"
#include "sync-bridge/Callbacks.h"
#include "sync-bridge/NoHandle.h"
#include "sync-bridge/SongEntry.h"

namespace harmolade::sync {

class SyncNodeProtocol {
public:
    virtual ~SyncNodeProtocol() = default;
    // Skips looking a peer up: `address` is the JSON text that address() gives on the peer.
    virtual BridgeResult<void> addPeerAddress(const QString& address) = 0;
    // Where this device can be reached now.
    virtual QString address() = 0;
    // "direct" or "relay" for the connection to the peer; absent while there is none.
    virtual QFuture<std::optional<QString>> connectionKind(const QString& peer) = 0;
    // What a peer can send.
    virtual QFuture<BridgeResult<QList<SongEntry>>> fetchCatalog(const QString& peer) = 0;
    // Gets a song file to `dest`, picking up from "<dest>.partial" after an earlier try was cut off.
    virtual QFuture<BridgeResult<void>> fetchSong(const QString& peer, const QString& songId, const QString& dest,
                                                  std::shared_ptr<TransferProgress> progress) = 0;
    // Who this device is: 64 lower-case hexadecimal digits.
    virtual QString nodeId() = 0;
    // Takes the device off the network until the next start.
    virtual QFuture<void> shutdown() = 0;
    // Waits up to `seconds` until the device can be reached from outside; says whether it can.
    virtual QFuture<bool> waitUntilOnline(uint32_t seconds) = 0;
};

class SyncNode : public SyncNodeProtocol {
public:
    // Takes over one reference to the engine's node.
    explicit SyncNode(uint64_t handle) : handle_(handle) {}
    // A node without an engine object, for substitutes that provide every method themselves.
    explicit SyncNode(NoHandle) {}
    ~SyncNode() override;
    SyncNode(const SyncNode&) = delete;
    SyncNode& operator=(const SyncNode&) = delete;

    // Puts the device on the network as the 32-byte secret key says; it answers peers through
    // `provider` for as long as it runs.
    static QFuture<BridgeResult<std::shared_ptr<SyncNode>>> start(const QByteArray& secretKey,
                                                                 std::shared_ptr<SongProvider> provider);

    uint64_t handle() const { return handle_; }
    // One more reference to the engine's node, for one call to consume.
    uint64_t cloneHandle() const;

    BridgeResult<void> addPeerAddress(const QString& address) override;
    QString address() override;
    QFuture<std::optional<QString>> connectionKind(const QString& peer) override;
    QFuture<BridgeResult<QList<SongEntry>>> fetchCatalog(const QString& peer) override;
    QFuture<BridgeResult<void>> fetchSong(const QString& peer, const QString& songId, const QString& dest,
                                          std::shared_ptr<TransferProgress> progress) override;
    QString nodeId() override;
    QFuture<void> shutdown() override;
    QFuture<bool> waitUntilOnline(uint32_t seconds) override;

private:
    uint64_t handle_ = 0;
};

struct FfiConverterTypeSyncNode {
    using FfiType = uint64_t;
    using Value = std::shared_ptr<SyncNode>;
    static Value lift(uint64_t handle) { return std::make_shared<SyncNode>(handle); }
    static uint64_t lower(const Value& node) { return node->cloneHandle(); }
};

// A new device secret key (32 bytes), for the caller to keep in its secret store.
QByteArray generateSecretKey();

// The lower-case hex BLAKE3 of the file.
BridgeResult<QString> hashFile(const QString& path);

}  // namespace harmolade::sync
