#pragma once
// The application's side of device sync. For as long as the application runs it makes a sync pass,
// waits (30 seconds in the application, counted from the end of the pass) and makes the next. A pass
// with a signed-in user makes sure this device's node runs for that account and is registered with the
// maker's server, rebuilds what this device offers the account's other devices (with the file hash
// cache, the songs known and the tabs seen, kept in the settings), reads the account's device list
// and lets exactly those devices fetch from this one. A pass without one takes the node down.
//
// Each of the account's other devices then gets a turn: its catalogue is read, the songs this library
// lacks (or lacks stems or a tab for) are fetched one at a time into the inbox and installed through
// the song library, keeping their ids. Songs new here are counted per device label in `arrived` for
// the arrival banner, reported to analytics and to the maker's catalogue. A song that cannot be
// fetched or installed is logged, counted and passed over: the turn goes on with the next song, and
// ends early only when the device itself is gone. A song file this library refuses (a recording that
// does not play, a tab that is no tab) is remembered by its recording and tab hashes and not fetched
// again until the other device offers a changed one; the banner says once that a song from that
// device couldn't be taken.
//
// The device's secret key ("sync.secretKey") is one per device: every node, for whichever account,
// has the same node id. A key that is missing or unusable is replaced; a store that cannot be read or
// that refuses the new key ends the pass without a node and replaces nothing.
//
// Main thread; every step chains on the one before with QFuture::then(this, …). Only the hashing of
// files runs on the thread pool, one file at a time. Nothing here reaches the user: every failure is
// tried again by the next pass.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/shell/Scheduler.h"
#include "app/sync/SyncDevice.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "shared/Song.h"
#include "sync-bridge/SyncNode.h"

namespace harmolade {

class AccountStore;
class Analytics;
class Api;
class Catalog;
class Provider;
class SecretStore;
class Settings;
class SongLibrary;

class LibrarySync : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant arriving READ arrivingValue NOTIFY arrivingChanged)
    Q_PROPERTY(QVariantMap arrived READ arrived NOTIFY arrivedChanged)
    Q_PROPERTY(QStringList refusedFrom READ refusedFrom NOTIFY refusedFromChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    static constexpr std::chrono::seconds kPause{30};

    // The song being fetched now.
    struct Arriving {
        QString from;  // the device label
        QString title;
        double fraction = 0;  // 0 to 1
        bool operator==(const Arriving&) const = default;
    };

    // Why a fetch failed: the code of its error. Only a device that is gone, or an inbox that cannot be
    // made, ends the device's turn; the other failures pass over the one song.
    enum class FetchFailure { notASongId = 1, noInbox, deviceGone, notSent, refused, notInstalled };

    using NodeStarter = std::function<QFuture<std::shared_ptr<sync::SyncNodeProtocol>>(
        const QByteArray& secretKey, std::shared_ptr<sync::SongProvider> provider)>;
    using FileHasher = std::function<std::optional<QString>(const QString& path)>;

    struct Options {
        std::chrono::milliseconds pause = kPause;  // between the end of a pass and the next
        std::filesystem::path outbox;              // song files for other devices
        NodeStarter startNode;                     // empty: the engine's SyncNode::start (nothing else)
        FileHasher hashFile;                       // empty: the engine's BLAKE3 of the file
        QString deviceName;                        // empty: the host name, "Mac" when it has none
        std::filesystem::path inbox;               // song files arriving; empty: "SyncInbox" in the cache
        Analytics* analytics = nullptr;            // where "song_added" goes; null: nowhere
        Catalog* catalog = nullptr;                // hears of the recordings that arrive; null: nobody
    };

    // Reads the stored sync state; values of the wrong type count as absent. Everything handed in
    // outlives this object.
    LibrarySync(SongLibrary& library, Settings& settings, SecretStore& secrets, AccountStore& account, const Api& api,
                Scheduler& scheduler, Options options, QObject* parent = nullptr);
    ~LibrarySync() override;

    // Starts the pass loop, whose first pass runs at once; nothing when it runs already.
    void start();
    // Sign-out: ends the loop, takes the node down (without waiting), forgets its account and its
    // registration, lets no device fetch, clears `arriving`; `arrived` stays.
    void stop();
    // One pass; finishes when it is over.
    QFuture<void> pass();
    // Rebuilds the offered catalogue, `localAudio`, `known` and `seenTabs` and stores them.
    QFuture<void> refreshOffered();
    // The BLAKE3 hex of the file, from the cache when its name, size, time and folder are known.
    QFuture<std::optional<QString>> cachedHash(const std::filesystem::path& file);

    // One device's turn: reads its catalogue and fetches, in its order, every entry that is wanted,
    // passing over songs that fail, until the device is gone or the loop is stopped. Never fails.
    QFuture<void> pull(const SyncDevice& device, std::shared_ptr<sync::SyncNodeProtocol> node);
    // Whether this library wants the catalogue entry: a song it lacks (and never had, and whose
    // recording it does not hold under another id), a copy with stems of a song it holds without, or a
    // tab it has never had for the song. Entries whose id is not an upper-case UUID are never wanted, nor
    // is the very recording and tab of a song file this library refused before.
    bool wants(const sync::SongEntry& entry) const;
    // Fetches the entry's song file from the device into the inbox and installs it. Fails with the
    // fetch's or the installation's message and a FetchFailure as its code; `arriving` is set for exactly
    // as long as this runs.
    QFuture<Result<void>> fetch(const sync::SongEntry& entry, const SyncDevice& device,
                                std::shared_ptr<sync::SyncNodeProtocol> node);
    // Where fetched song files land.
    const std::filesystem::path& inbox() const { return options_.inbox; }

    bool isRunning() const { return looping_; }
    std::optional<Arriving> arriving() const { return arriving_; }
    void setArriving(std::optional<Arriving> arriving);
    QVariant arrivingValue() const;
    QVariantMap arrived() const { return arrived_; }
    void setArrived(QVariantMap arrived);
    // Labels of the devices a song file was refused from since the user last closed the banner.
    QStringList refusedFrom() const { return refusedFrom_; }
    void setRefusedFrom(QStringList labels);

    Provider& provider() { return *provider_; }
    std::shared_ptr<sync::SyncNodeProtocol> node() const { return node_; }
    std::optional<Uuid> nodeAccount() const { return nodeAccount_; }
    bool isRegistered() const { return registered_; }
    bool holdsActivity() const { return activity_; }
    const std::set<QString>& localAudio() const { return localAudio_; }
    const std::set<QString>& known() const { return known_; }
    const std::map<QString, std::set<QString>>& seenTabs() const { return seenTabs_; }
    const std::map<QString, QString>& hashes() const { return hashes_; }
    // Song id to the version (recording and tab hashes) of the song file refused last for it.
    const std::map<QString, QString>& refused() const { return refused_; }
    // The recording and tab hashes of an entry, as `refused` keeps them.
    static QString versionOf(const sync::SongEntry& entry);
    // The account's other devices as the last pass found them, in the server's order.
    const std::vector<SyncDevice>& peers() const { return peers_; }
    int passCount() const { return passes_; }
    // Files hashed (not found in the cache) since creation.
    int hashesComputed() const { return hashed_; }
    // Transfer fractions handed to the main thread since creation.
    int progressHops() const { return progressHops_; }
    // Songs passed over since creation because their fetch or installation failed.
    int songsPassedOver() const { return passedOver_; }

    // The settings key of an account's cached device list.
    static QString devicesKey(const Uuid& account);

signals:
    void arrivingChanged();
    void arrivedChanged();
    void refusedFromChanged();
    void runningChanged();
    // A pass has ended (for views and tests).
    void passFinished();

private:
    struct Refresh;
    QFuture<std::shared_ptr<sync::SyncNodeProtocol>> registerNode(const Uuid& account, const QString& token);
    QFuture<std::shared_ptr<sync::SyncNodeProtocol>> sendRegistration(std::shared_ptr<sync::SyncNodeProtocol> node,
                                                                      const QString& token);
    QFuture<std::vector<SyncDevice>> loadDevices(const Uuid& account, const QString& token);
    std::optional<QByteArray> secretKey();  // nothing: the store cannot be read or keep a new key
    void runLoop(int generation);
    QFuture<void> refreshFrom(std::shared_ptr<Refresh> refresh);
    void storeState();
    void loadState();
    QFuture<void> pullEach(std::shared_ptr<std::vector<sync::SongEntry>> wanted, std::size_t index, SyncDevice device,
                           std::shared_ptr<sync::SyncNodeProtocol> node, int generation);
    QFuture<void> pullPeers(std::shared_ptr<std::vector<SyncDevice>> peers, std::size_t index,
                            std::shared_ptr<sync::SyncNodeProtocol> node, int generation);
    // The rest of a fetch once the song file is installed (or failed to be).
    QFuture<Result<void>> installed(const sync::SongEntry& entry, const SyncDevice& device, bool wasHere,
                                    const Result<Song>& imported, const std::filesystem::path& dest);
    void progressed(int fetch, double fraction);

    SongLibrary& library_;
    Settings& settings_;
    SecretStore& secrets_;
    AccountStore& account_;
    const Api& api_;
    Scheduler& scheduler_;
    Options options_;
    std::shared_ptr<Provider> provider_;

    std::optional<Arriving> arriving_;
    QVariantMap arrived_;
    std::shared_ptr<sync::SyncNodeProtocol> node_;
    std::optional<Uuid> nodeAccount_;
    bool registered_ = false;
    bool looping_ = false;
    int generation_ = 0;  // a loop runs on while it holds the generation it started with
    ScheduledWork nextPass_;
    bool activity_ = false;  // nothing throttles a process here: only whether one would be held
    std::map<QString, QString> hashes_;
    std::set<QString> known_;
    std::map<QString, std::set<QString>> seenTabs_;
    std::map<QString, QString> refused_;
    QStringList refusedFrom_;
    std::set<QString> localAudio_;
    std::vector<SyncDevice> peers_;
    int passes_ = 0;
    int hashed_ = 0;
    int fetches_ = 0;  // numbers each fetch, so a late fraction never lands on the next song
    int progressHops_ = 0;
    int passedOver_ = 0;
};

}  // namespace harmolade
