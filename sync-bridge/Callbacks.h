#pragma once
// The engine's calls into the application: the two callback interfaces, the maps that hold the
// application's objects while the engine has their handles, the C tables the engine calls them through,
// and the proxies of objects that the engine itself implements.
//
// The engine calls these objects from its own threads, several at a time: implementations must be safe
// to call from any thread. They run on the calling engine thread, with no map lock held.

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "sync-bridge/HandleMap.h"
#include "sync-bridge/NoHandle.h"
#include "sync-bridge/SongEntry.h"
#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::sync {

// What a running app gives its node.
class SongProvider {
public:
    virtual ~SongProvider() = default;
    // What this device can send.
    virtual QList<SongEntry> catalog() = 0;
    // The path of a finished song file for the song, made now if it has to be; absent for no such song.
    virtual std::optional<QString> songFile(const QString& songId) = 0;
    // Whether the device with this node id belongs to this account.
    virtual bool isAllowed(const QString& peer) = 0;
    // What went wrong answering a peer, for the application's log.
    virtual void log(const QString& line) = 0;
};

// How far one song fetch has come.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void onProgress(uint64_t received, uint64_t total) = 0;
};

HandleMap<std::shared_ptr<SongProvider>>& songProviderHandles();
HandleMap<std::shared_ptr<TransferProgress>>& transferProgressHandles();

// The tables registered with the engine by the contract check; never freed.
const SongProviderCallbacks* songProviderCallbackTable();
const TransferProgressCallbacks* transferProgressCallbackTable();

// A SongProvider that the engine implements, named by an even handle that the proxy owns.
class SongProviderImpl : public SongProvider {
public:
    explicit SongProviderImpl(uint64_t handle) : handle_(handle) {}
    explicit SongProviderImpl(NoHandle) {}
    ~SongProviderImpl() override;
    SongProviderImpl(const SongProviderImpl&) = delete;
    SongProviderImpl& operator=(const SongProviderImpl&) = delete;

    uint64_t handle() const { return handle_; }
    uint64_t cloneHandle() const;

    QList<SongEntry> catalog() override;
    std::optional<QString> songFile(const QString& songId) override;
    bool isAllowed(const QString& peer) override;
    void log(const QString& line) override;

private:
    uint64_t handle_ = 0;
};

class TransferProgressImpl : public TransferProgress {
public:
    explicit TransferProgressImpl(uint64_t handle) : handle_(handle) {}
    explicit TransferProgressImpl(NoHandle) {}
    ~TransferProgressImpl() override;
    TransferProgressImpl(const TransferProgressImpl&) = delete;
    TransferProgressImpl& operator=(const TransferProgressImpl&) = delete;

    uint64_t handle() const { return handle_; }
    uint64_t cloneHandle() const;

    void onProgress(uint64_t received, uint64_t total) override;

private:
    uint64_t handle_ = 0;
};

// The converter of a callback interface. Lowering inserts the object anew (an engine object's proxy
// gives a clone of its handle instead); lifting an even handle makes a proxy, an odd one takes the object
// out of its map (throwing unexpectedStaleHandle for a handle the map does not hold).
template <class Interface, class Proxy, HandleMap<std::shared_ptr<Interface>>& (*handles)()>
struct CallbackInterfaceConverter {
    using FfiType = uint64_t;
    using Value = std::shared_ptr<Interface>;

    static uint64_t lower(const Value& object) {
        if (const auto* proxy = dynamic_cast<const Proxy*>(object.get()); proxy && proxy->handle() != 0)
            return proxy->cloneHandle();
        return handles().insert(object);
    }

    static Value lift(uint64_t handle) {
        if (handle % 2 == 0) return std::make_shared<Proxy>(handle);
        auto removed = handles().remove(handle);
        if (!removed.ok()) throw std::get<BridgeInternalError>(removed.error());
        return std::move(removed).value();
    }
};

using FfiConverterTypeSongProvider = CallbackInterfaceConverter<SongProvider, SongProviderImpl, songProviderHandles>;
using FfiConverterTypeTransferProgress =
    CallbackInterfaceConverter<TransferProgress, TransferProgressImpl, transferProgressHandles>;

}  // namespace harmolade::sync
