/*
 * Runs device sync as one chain of futures whose continuations come back to this object's thread:
 * sign-in check, node, registration, offered catalogue, device list, then a turn for each peer.
 * Loops over songs, devices and entries are written as methods that call themselves again from the
 * continuation, carrying an index. Two checks keep a late continuation from acting on old state:
 * generation_, raised by start() and stop(), and the comparison of a captured node with node_. The
 * refresh fills localAudio_, known_ and seenTabs_, which wants() then reads, so it has to finish
 * before a catalogue is judged.
 */
#include "app/sync/LibrarySync.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/account/Api.h"
#include "app/shell/Catalog.h"
#include "app/shell/LongWork.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/sync/FileHashKey.h"
#include "app/sync/Progress.h"
#include "app/sync/Provider.h"
#include "app/sync/SyncSettings.h"
#include "core/audio/AudioFileDecoder.h"
#include "shared/AppPaths.h"
#include "shared/secrets/Keychain.h"
#include "shared/secrets/SecretStore.h"
#include "shared/songfile/SongBundle.h"

namespace harmolade {

namespace fs = std::filesystem;
using NodePointer = std::shared_ptr<sync::SyncNodeProtocol>;

namespace {

Q_LOGGING_CATEGORY(lcSync, "org.harmolade.Harmolade.sync")

LibrarySync::NodeStarter engineStarter() {
    // A failed start becomes a null pointer and its error is dropped. registerNode() and pass()
    // read null as "no node this time", and the pass ends there.
    return [](const QByteArray& key, std::shared_ptr<sync::SongProvider> provider) {
        return sync::SyncNode::start(key, std::move(provider))
            .then([](const sync::BridgeResult<std::shared_ptr<sync::SyncNode>>& started) -> NodePointer {
                return started.ok() ? NodePointer(started.value()) : nullptr;
            });
    };
}

LibrarySync::FileHasher engineHasher() {
    // This runs on a worker thread, so it works on the path alone and touches no member of
    // LibrarySync.
    return [](const QString& path) -> std::optional<QString> {
        auto hashed = sync::hashFile(path);
        if (!hashed.ok()) return std::nullopt;
        return hashed.value();
    };
}

std::optional<QString> textSecret(const QByteArray& bytes) { return Keychain::textOf(bytes); }

// What every device sends as a song id. Anything else, from a peer, never becomes a file name.
bool isSongId(const QString& text) {
    // The text must come back unchanged from parsing and printing. A lower-case UUID may parse,
    // but it prints in upper case and so does not match; one song therefore has one spelling as a
    // key in known_, seenTabs_ and refused_.
    const std::optional<Uuid> id = Uuid::parse(text.toStdString());
    return id && QString::fromStdString(id->toString()) == text;
}

// The kind travels as the error's integer code. pullEach() casts it back to FetchFailure, so every
// error that fetch() returns has to be built here.
Error fetchFailure(LibrarySync::FetchFailure kind, std::string message) {
    return makeError("LibrarySync", std::move(message), static_cast<int>(kind));
}

// A device that cannot be reached, or that no longer lets this one in, ends the turn; any other failure
// of the transfer concerns the one song.
Error fetchError(const sync::BridgeError& error) {
    using Case = sync::SyncError::Case;
    // A BridgeError that holds something other than a SyncError gives null here and counts as
    // notSent, which passes over one song and leaves the device its turn.
    const auto* engine = std::get_if<sync::SyncError>(&error);
    const bool gone = engine && (engine->kind == Case::Unreachable || engine->kind == Case::NotAllowed);
    return fetchFailure(gone ? LibrarySync::FetchFailure::deviceGone : LibrarySync::FetchFailure::notSent,
                        sync::describe(error).toStdString());
}

// An installation that failed on the song file's contents (its archive, record, stems, or a recording or
// tab that would replace this song's) refuses that file; one that failed on this device's own files
// (creating, copying, moving, the trash) may work next time.
Error installError(const Error& error) {
    // The domains are matched by their exact text. A domain missing from this set counts as
    // notInstalled, so the song is fetched again by a later pass; one listed here is held back
    // until the offer changes.
    static const std::set<std::string> ofTheFile{"SongBundle", "SongLibrary", "AppleArchive", "LZFSE",
                                                 "AAC",        "AudioFileDecoder", "json", "Song"};
    const bool refused = ofTheFile.count(error.domain) != 0;
    return fetchFailure(refused ? LibrarySync::FetchFailure::refused : LibrarySync::FetchFailure::notInstalled,
                        error.message);
}

// A stored map of texts; nothing when any value is of another type.
std::optional<std::map<QString, QString>> textMap(const QVariantMap& stored) {
    // One value of a wrong type discards the whole map. The caller then keeps its empty member
    // instead of a half-read one.
    std::map<QString, QString> texts;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        texts[it.key()] = it.value().toString();
    }
    return texts;
}

// Failure does not matter here, and a file that is already gone is no error. The error_code
// overload keeps a file system error from being thrown on the worker.
void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

// The state of one catalogue rebuild, shared between the calls of refreshFrom(). That method
// leaves whenever a file must be hashed and is entered again afterwards, so whatever has to
// survive the gap lives here: the position, the hashes of the song at hand, and the results so
// far.
struct LibrarySync::Refresh {
    // A copy taken at the start, so index stays valid when the library changes while a file is
    // being hashed.
    std::vector<Song> songs;
    std::size_t index = 0;
    // Set before the hash is asked for, not after it succeeds. With audioDone true and audioHash
    // empty the recording could not be hashed, and the song is skipped instead of being tried
    // without end.
    bool audioDone = false;
    bool tabDone = false;
    std::optional<QString> audioHash;
    std::optional<QString> tabHash;
    std::set<QString> local;
    std::vector<Provider::Offered> offers;
};

LibrarySync::LibrarySync(SongLibrary& library, Settings& settings, SecretStore& secrets, AccountStore& account,
                         const Api& api, Scheduler& scheduler, Options options, QObject* parent)
    : QObject(parent),
      library_(library),
      settings_(settings),
      secrets_(secrets),
      account_(account),
      api_(api),
      scheduler_(scheduler),
      options_(std::move(options)) {
    // The defaults are filled in before the provider is made, because it is given the outbox path.
    // From here on startNode and hashFile can be called without a check.
    if (options_.outbox.empty()) options_.outbox = paths::cacheRoot() / "SyncOutbox";
    if (options_.inbox.empty()) options_.inbox = paths::cacheRoot() / "SyncInbox";
    if (!options_.startNode) options_.startNode = engineStarter();
    if (!options_.hashFile) options_.hashFile = engineHasher();
    provider_ = std::make_shared<Provider>(options_.outbox, SongBundle::createdBy());
    loadState();
}

LibrarySync::~LibrarySync() {
    // Cancelled first, so no new pass begins while the shutdown below is waited for.
    nextPass_.cancel();
    // Waited for: the bridge finishes its calls on the global thread pool, which is gone once the
    // process exits, so a shutdown still running then would crash it.
    if (node_) node_->shutdown().waitForFinished();
}

QString LibrarySync::devicesKey(const Uuid& account) {
    return QLatin1String(keys::syncDevicesPrefix) + QString::fromStdString(account.toString());
}

// Each of the four maps and sets is read on its own, so one that is unusable leaves the others in
// place and its own member empty.
void LibrarySync::loadState() {
    if (const auto stored = settings_.stored(keys::syncHashes))
        if (auto hashes = textMap(*stored)) hashes_ = std::move(*hashes);
    if (const auto stored = settings_.stored(keys::syncRefused))
        if (auto refused = textMap(*stored)) refused_ = std::move(*refused);
    if (const auto stored = settings_.stored(keys::syncKnown))
        known_ = std::set<QString>(stored->cbegin(), stored->cend());
    if (const auto stored = settings_.stored(keys::syncSeenTabs)) {
        std::map<QString, std::set<QString>> seen;
        bool allLists = true;
        for (auto it = stored->cbegin(); it != stored->cend() && allLists; ++it) {
            const QVariant& value = it.value();
            // A list of texts is accepted in either form, as a QStringList or as a QVariantList
            // whose elements are strings.
            if (value.typeId() == QMetaType::QStringList) {
                const QStringList list = value.toStringList();
                seen[it.key()] = std::set<QString>(list.cbegin(), list.cend());
            } else if (value.typeId() == QMetaType::QVariantList) {
                std::set<QString>& tabs = seen[it.key()];
                for (const QVariant& each : value.toList()) {
                    if (each.typeId() != QMetaType::QString) { allLists = false; break; }
                    tabs.insert(each.toString());
                }
            } else {
                allLists = false;
            }
        }
        // As with textMap(), a single wrong value drops the whole map. The tabs the library holds
        // now are added again by the next refresh.
        if (allLists) seenTabs_ = std::move(seen);
    }
}

// Called at the end of a refresh. What installed() adds to known_, seenTabs_ and refused_ stays in
// memory until the refresh of the next pass writes it.
void LibrarySync::storeState() {
    QVariantMap hashes;
    for (const auto& [key, hash] : hashes_) hashes.insert(key, hash);
    settings_.setValue(keys::syncHashes, hashes);
    settings_.setValue(keys::syncKnown, QStringList(known_.cbegin(), known_.cend()));
    QVariantMap seen;
    for (const auto& [id, tabs] : seenTabs_) seen.insert(id, QStringList(tabs.cbegin(), tabs.cend()));
    settings_.setValue(keys::syncSeenTabs, seen);
    QVariantMap refused;
    for (const auto& [id, version] : refused_) refused.insert(id, version);
    settings_.setValue(keys::syncRefused, refused);
}

void LibrarySync::setArriving(std::optional<Arriving> arriving) {
    // An equal value emits nothing, so clearing twice, as stop() and a fetch that ends later may
    // do, signals one change.
    if (arriving == arriving_) return;
    arriving_ = std::move(arriving);
    emit arrivingChanged();
}

QVariant LibrarySync::arrivingValue() const {
    if (!arriving_) return {};
    return QVariantMap{{"from", arriving_->from}, {"title", arriving_->title}, {"fraction", arriving_->fraction}};
}

void LibrarySync::setArrived(QVariantMap arrived) {
    if (arrived == arrived_) return;
    arrived_ = std::move(arrived);
    emit arrivedChanged();
}

void LibrarySync::setRefusedFrom(QStringList labels) {
    if (labels == refusedFrom_) return;
    refusedFrom_ = std::move(labels);
    emit refusedFromChanged();
}

// Joins the two hashes with a bar: recording "a1" with tab "t1" gives "a1|t1", and without a tab
// "a1|none". A changed tab alone thus makes a new version, and a file refused before is wanted
// again.
QString LibrarySync::versionOf(const sync::SongEntry& entry) {
    return entry.audioHash + u'|' + entry.tabHash.value_or(QStringLiteral("none"));
}

// The loop ----------------------------------------------------------------------------------------

void LibrarySync::start() {
    // Without this check a second call would raise the generation and put another pass beside the
    // one under way.
    if (looping_) return;
    looping_ = true;
    provider_->setOnLog(nullptr);  // the library sync keeps no log
    emit runningChanged();
    runLoop(++generation_);
}

// The generation is checked on entry, for a timer that fires late, and again after the pass, for a
// stop() during it. If a loop is stopped at generation 3 and started again, the new one holds 5,
// and whatever still carries 3 ends by itself.
void LibrarySync::runLoop(int generation) {
    if (generation != generation_) return;
    pass().then(this, [this, generation] {
        if (generation != generation_) return;
        // Scheduled when the pass has ended, so passes of one loop do not overlap however long a
        // transfer takes.
        nextPass_ = scheduler_.singleShot(options_.pause, this, [this, generation] { runLoop(generation); });
    });
}

void LibrarySync::stop() {
    // Raised before anything else, so continuations that run later see they are outdated. A
    // transfer already under way is not cancelled by this; the number is checked before the next
    // song, device or pass begins.
    ++generation_;
    nextPass_.cancel();
    const bool wasLooping = looping_;
    looping_ = false;
    // node_ is emptied before the shutdown is asked for. Continuations that hold the old node then
    // find node != node_ and neither mark it registered nor let devices in.
    NodePointer taken = std::move(node_);
    node_.reset();
    nodeAccount_.reset();
    registered_ = false;
    {
        const std::lock_guard guard(provider_->lock);
        provider_->setAllowed({});
    }
    peers_.clear();
    setArriving(std::nullopt);
    activity_ = false;
    if (taken) (void)taken->shutdown();  // not awaited
    if (wasLooping) emit runningChanged();
}

// The pass ----------------------------------------------------------------------------------------

QFuture<void> LibrarySync::pass() {
    // The session is read anew for each pass, which is how a sign-out or a changed account is
    // noticed without a signal.
    ++passes_;
    const std::optional<QByteArray> tokenBytes = secrets_.read(QLatin1String(Keychain::sessionToken));
    const std::optional<QString> token = tokenBytes ? textSecret(*tokenBytes) : std::nullopt;
    const auto& account = account_.account();
    if (!account_.isSignedIn() || !token || !account) {
        // stop() has emptied node_, so the pass that start() runs at once does not enter this
        // branch again. The loop that led here ends by itself, since its generation is outdated,
        // and the new loop waits for the next sign-in.
        if (node_) {
            stop();
            start();
        }
        emit passFinished();
        return QtFuture::makeReadyFuture();
    }
    const Uuid accountId = account->id;
    const QString sessionToken = *token;
    const int generation = generation_;  // a sign-out meanwhile stops the pass before the next device
    return registerNode(accountId, sessionToken)
        .then(this,
              [this, accountId, sessionToken, generation](NodePointer node) -> QFuture<void> {
                  if (!node) {
                      emit passFinished();
                      return QtFuture::makeReadyFuture();
                  }
                  // The refresh comes before the device list for two reasons: the catalogue is up
                  // to date before a newly listed device is let in, and wants() judges the peers'
                  // songs by the current known_, seenTabs_ and localAudio_.
                  return refreshOffered()
                      .then(this, [this, accountId, sessionToken] { return loadDevices(accountId, sessionToken); })
                      .unwrap()
                      .then(this, [this, node, generation](const std::vector<SyncDevice>& devices) {
                          const QString self = node->nodeId();
                          std::vector<SyncDevice> peers;
                          QSet<QString> allowed;
                          for (const SyncDevice& device : devices) {
                              const QString id = QString::fromStdString(device.nodeId);
                              // The account's list can contain this device too. It is neither let
                              // in nor asked for its own catalogue.
                              if (id == self) continue;
                              peers.push_back(device);
                              allowed.insert(id);
                          }
                          // A node taken down meanwhile (sign-out) lets nobody in.
                          if (node == node_) {
                              const std::lock_guard guard(provider_->lock);
                              provider_->setAllowed(std::move(allowed));
                          }
                          if (!peers.empty()) activity_ = true;
                          peers_ = peers;
                          return pullPeers(std::make_shared<std::vector<SyncDevice>>(std::move(peers)), 0, node,
                                           generation);
                      })
                      .unwrap()
                      .then(this, [this] { emit passFinished(); });
              })
        .unwrap();
}

// Returns the stored key, or makes and stores a new one. Reading failure and absence are kept
// apart: only a store that answered leads to a new key.
std::optional<QByteArray> LibrarySync::secretKey() {
    const QString item = QLatin1String(Keychain::syncSecretKey);
    const Result<std::optional<QByteArray>> stored = secrets_.lookup(item);
    if (!stored) return std::nullopt;  // unreachable: never replace what may still be there
    if (*stored) {
        // Strict decoding and the exact length of 32 bytes decide whether the stored text is
        // usable. Anything else falls through and is overwritten by a new key.
        const auto decoded = QByteArray::fromBase64Encoding(**stored, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == 32) return decoded.decoded;
    }
    const QByteArray key = sync::generateSecretKey();
    // A key that could not be stored is not used: the next start would make another one, and the
    // device would appear under a different node id.
    if (!secrets_.write(item, key.toBase64())) return std::nullopt;
    return key;
}

QFuture<NodePointer> LibrarySync::registerNode(const Uuid& account, const QString& token) {
    // The running node is kept from pass to pass while the account is the same. If its
    // registration failed before, only that is sent again. A different account goes on to start a
    // new node.
    if (node_ && nodeAccount_ == account) {
        if (registered_) return QtFuture::makeReadyFuture(node_);
        return sendRegistration(node_, token);
    }
    const std::optional<QByteArray> key = secretKey();
    if (!key) return QtFuture::makeReadyFuture(NodePointer());
    {
        // The devices of the previous account never reach a node started for another.
        const std::lock_guard guard(provider_->lock);
        provider_->setAllowed({});
    }
    return options_.startNode(*key, provider_)
        .then(this,
              [this, account, token](NodePointer node) -> QFuture<NodePointer> {
                  if (!node) return QtFuture::makeReadyFuture(NodePointer());
                  node_ = node;  // one that was there before is dropped without a shutdown
                  // Account and registration belong to the node just stored, so they are set
                  // together with it. registered_ must drop to false here, or the new node would
                  // not be registered for its account.
                  nodeAccount_ = account;
                  registered_ = false;
                  return sendRegistration(node, token);
              })
        .unwrap();
}

// Announces the node id under a readable name: the configured one, else the host name, else "Mac".
QFuture<NodePointer> LibrarySync::sendRegistration(NodePointer node, const QString& token) {
    QString name = options_.deviceName.isEmpty() ? QSysInfo::machineHostName() : options_.deviceName;
    if (name.isEmpty()) name = QStringLiteral("Mac");
    json::OrderedJson body = json::OrderedJson::object();
    body["node_id"] = node->nodeId().toStdString();
    body["platform"] = "macos";
    body["name"] = name.toStdString();
    return api_.sendJson("PUT", QStringLiteral("/v1/devices"), json::encodeJson(body), token)
        .then(this, [this, node](const ApiResult<QByteArray>& reply) {
            // A reply that arrives after the node was replaced or taken down must not mark its
            // successor as registered.
            if (reply.ok() && node == node_) registered_ = true;
            // The node is handed on even when the server did not answer. The pass continues with
            // it and the cached device list, and the next pass sends the registration again
            // because registered_ is still false.
            return node;
        });
}

QFuture<std::vector<SyncDevice>> LibrarySync::loadDevices(const Uuid& account, const QString& token) {
    const std::string key = devicesKey(account).toStdString();
    return api_.request("GET", QStringLiteral("/v1/devices"), {}, std::nullopt, token)
        .then(this, [this, key](const ApiResult<QByteArray>& reply) {
            // The key text is captured by value, so the pointer from c_str() stays valid for the
            // whole continuation.
            const SettingKey<QByteArray> cacheKey{key.c_str(), QByteArray()};
            if (reply.ok()) {
                const QByteArray& body = reply.value();
                const auto listed = decodeListedDevices(std::string_view(body.constData(), std::size_t(body.size())));
                // The outer check is for a body that could not be decoded, the inner one for a
                // result that holds no list. Both fall through to the cache, just as a failed
                // request does.
                if (listed && *listed) {
                    if (const Result<std::string> encoded = encodeDeviceArray(**listed))
                        settings_.setValue(cacheKey, QByteArray::fromStdString(*encoded));
                    return **listed;
                }
            }
            // The last list stored for this same account, so known devices can still fetch and be
            // fetched from while the server is unreachable. With no usable cache the pass goes on
            // with no peers.
            const std::optional<QByteArray> cached = settings_.stored(cacheKey);
            if (!cached) return std::vector<SyncDevice>();
            const auto devices = decodeDeviceArray(std::string_view(cached->constData(), std::size_t(cached->size())));
            return devices ? *devices : std::vector<SyncDevice>();
        });
}

// The offered catalogue ---------------------------------------------------------------------------

QFuture<std::optional<QString>> LibrarySync::cachedHash(const fs::path& file) {
    // The key is taken before the file is read. If its size or time changes during the hashing,
    // the next lookup forms another key and hashes the file again.
    const std::optional<QString> key = fileHashKey(file);
    if (!key) return QtFuture::makeReadyFuture(std::optional<QString>());
    if (const auto found = hashes_.find(*key); found != hashes_.end())
        return QtFuture::makeReadyFuture(std::optional<QString>(found->second));
    const QString path = QString::fromStdString(file.string());
    // The worker gets copies of the hasher and the path and no pointer to this object. hashes_ is
    // changed in the continuation, on this object's thread, and therefore needs no lock.
    return QtConcurrent::run(&longWorkPool(), [hasher = options_.hashFile, path] { return hasher(path); })
        .then(this, [this, key = *key](const std::optional<QString>& hash) {
            // Failed attempts are counted too, but not cached, so the next refresh tries such a
            // file again.
            ++hashed_;
            if (hash) hashes_[key] = *hash;
            return hash;
        });
}

QFuture<void> LibrarySync::refreshOffered() {
    auto refresh = std::make_shared<Refresh>();
    refresh->songs = library_.songs();
    return refreshFrom(std::move(refresh));
}

// Handles the songs from r->index on. When a file has to be hashed it returns a future that calls
// it again with the same state; the done flags then lead past the finished step. If song 5 has a
// cached recording and a new tab, the method leaves at the tab and comes back to song 5 with
// audioHash still set.
QFuture<void> LibrarySync::refreshFrom(std::shared_ptr<Refresh> r) {
    // The hashes must be cleared together with the flags; otherwise a song without a tab would be
    // offered with the tab hash of the song before it.
    const auto next = [](Refresh& state) {
        ++state.index;
        state.audioDone = state.tabDone = false;
        state.audioHash.reset();
        state.tabHash.reset();
    };
    // Cache hits are taken at once; only a file that must be hashed leaves this loop.
    const auto hashed = [this](const fs::path& file, std::optional<QString>& into) -> std::optional<QFuture<void>> {
        const std::optional<QString> key = fileHashKey(file);
        if (!key) return std::nullopt;
        if (const auto found = hashes_.find(*key); found != hashes_.end()) {
            into = found->second;
            return std::nullopt;
        }
        // The reference points into the shared Refresh. The continuation that callers attach holds
        // that object, which keeps the target alive until the hash is written.
        return cachedHash(file).then(this, [&into](const std::optional<QString>& hash) { into = hash; });
    };
    while (r->index < r->songs.size()) {
        const Song& song = r->songs[r->index];
        // A song that has a YouTube id and no audio file has nothing to hash, so it is left out of
        // the offers and of localAudio_.
        if (song.audioFileName.empty() && song.youtubeID) {
            next(*r);
            continue;
        }
        const fs::path folder = library_.folder(song.id);
        if (!r->audioDone) {
            r->audioDone = true;
            if (auto pending = hashed(folder / song.audioFileName, r->audioHash))
                return pending->then(this, [this, r] { return refreshFrom(r); }).unwrap();
        }
        // No hash means the recording could not be read. The song is not offered this time, and
        // its id is not added to known_ by this refresh.
        if (!r->audioHash) {
            next(*r);
            continue;
        }
        if (!r->tabDone) {
            r->tabDone = true;
            // A tab that cannot be hashed does not hold the song back; it is offered as a song
            // without a tab.
            if (song.tabFileName)
                if (auto pending = hashed(folder / *song.tabFileName, r->tabHash))
                    return pending->then(this, [this, r] { return refreshFrom(r); }).unwrap();
        }
        const QString id = QString::fromStdString(song.id.toString());
        r->local.insert(*r->audioHash);
        // seenTabs_ and known_ only grow. That is how a tab replaced here, or a song deleted here,
        // is remembered and not fetched back from another device.
        if (r->tabHash) seenTabs_[id].insert(*r->tabHash);
        known_.insert(id);
        // Songs without stems and built-in songs are not offered, but they have already been
        // counted in known_ and localAudio_ above, so wants() takes them into account.
        if (song.stemsReady && !id.startsWith(QLatin1String(kBuiltInSongPrefix))) {
            sync::SongEntry entry{id, QString::fromStdString(song.title), std::nullopt, *r->audioHash, r->tabHash};
            if (song.artist) entry.artist = QString::fromStdString(*song.artist);
            r->offers.push_back({std::move(entry), song, folder});
        }
        next(*r);
    }
    // Replaced in one step at the end. Until then wants() and connected devices work with the
    // complete result of the previous refresh.
    localAudio_ = std::move(r->local);
    {
        const std::lock_guard guard(provider_->lock);
        provider_->offer(std::move(r->offers));
    }
    storeState();
    return QtFuture::makeReadyFuture();
}

// Fetching ----------------------------------------------------------------------------------------

QFuture<void> LibrarySync::pullPeers(std::shared_ptr<std::vector<SyncDevice>> peers, std::size_t index,
                                     NodePointer node, int generation) {
    // Devices take their turns one after the other. Since pull() turns its failures into a normal
    // end, a device that is gone does not keep the next from its turn.
    if (index >= peers->size() || generation != generation_) return QtFuture::makeReadyFuture();
    const SyncDevice device = (*peers)[index];
    return pull(device, node)
        .then(this, [this, peers, index, node, generation] { return pullPeers(peers, index + 1, node, generation); })
        .unwrap();
}

QFuture<void> LibrarySync::pull(const SyncDevice& device, NodePointer node) {
    const int generation = generation_;
    return node->fetchCatalog(QString::fromStdString(device.nodeId))
        .then(this,
              [this, device, node, generation](const sync::BridgeResult<QList<sync::SongEntry>>& catalog) {
                  // Without a catalogue there is nothing to decide, so this turn ends quietly and
                  // the next pass asks again.
                  if (!catalog.ok()) return QtFuture::makeReadyFuture();
                  // Every entry is decided before the first fetch changes the library.
                  auto wanted = std::make_shared<std::vector<sync::SongEntry>>();
                  for (const sync::SongEntry& entry : catalog.value())
                      if (wants(entry)) wanted->push_back(entry);
                  return pullEach(std::move(wanted), 0, device, node, generation);
              })
        .unwrap();
}

QFuture<void> LibrarySync::pullEach(std::shared_ptr<std::vector<sync::SongEntry>> wanted, std::size_t index,
                                    SyncDevice device, NodePointer node, int generation) {
    // Checked before each song, so after a stop() the song under way can finish but no further one
    // begins.
    if (index >= wanted->size() || generation != generation_) return QtFuture::makeReadyFuture();
    return fetch((*wanted)[index], device, node)
        .then(this,
              [this, wanted, index, device, node, generation](const Result<void>& fetched) {
                  if (!fetched) {
                      // The cast is valid because fetch() builds its errors through
                      // fetchFailure().
                      const auto failure = static_cast<FetchFailure>(fetched.error().code);
                      // Without the device, or without an inbox, every later song would fail the same way.
                      if (failure == FetchFailure::deviceGone || failure == FetchFailure::noInbox)
                          return QtFuture::makeReadyFuture();
                      // The failure is not passed up: the chain goes on with index + 1, and the
                      // song is judged afresh by wants() in the next pass.
                      ++passedOver_;
                      qCInfo(lcSync).noquote() << "Passed over" << (*wanted)[index].songId << "from" << device.label()
                                               << "for now:" << QString::fromStdString(fetched.error().message);
                  }
                  return pullEach(wanted, index + 1, device, node, generation);
              })
        .unwrap();
}

// The order of the checks matters. The id is validated first because it is parsed and dereferenced
// below, and a refusal outweighs the other reasons. A song held here is then judged by stems and
// tab, a song not held by its history and recording.
bool LibrarySync::wants(const sync::SongEntry& entry) const {
    if (!isSongId(entry.songId)) return false;
    if (const auto refused = refused_.find(entry.songId); refused != refused_.end() && refused->second == versionOf(entry))
        return false;  // refused as it is offered now: until the other device changes it
    if (const std::optional<Song> song = library_.song(*Uuid::parse(entry.songId.toStdString()))) {
        if (!song->stemsReady) return true;  // a copy with stems replaces it
        if (!entry.tabHash) return false;
        // With "t1" seen for the song, an offer with "t2" is wanted. Once it is installed "t2" is
        // in the set, and the same offer is declined even if the user has changed the tab since.
        const auto seen = seenTabs_.find(entry.songId);
        return seen == seenTabs_.end() || !seen->second.count(*entry.tabHash);
    }
    if (known_.count(entry.songId)) return false;  // deleted here, or arrived before
    return !localAudio_.count(entry.audioHash);    // the same recording under another id
}

QFuture<Result<void>> LibrarySync::fetch(const sync::SongEntry& entry, const SyncDevice& device, NodePointer node) {
    // Checked here as well as in wants(), since this method can be called directly and the id
    // becomes part of a path below.
    if (!isSongId(entry.songId))
        return QtFuture::makeReadyFuture(Result<void>(fetchFailure(FetchFailure::notASongId, "Not a song id.")));
    std::error_code ec;
    fs::create_directories(options_.inbox, ec);
    if (ec) return QtFuture::makeReadyFuture(Result<void>(fetchFailure(FetchFailure::noInbox, ec.message())));
    const fs::path dest = options_.inbox / (entry.songId.toStdString() + "." + SongBundle::fileExtension);

    // Set after the early failures above, which return without touching `arriving`. Each later way
    // out clears it again.
    setArriving(Arriving{device.label(), entry.title, 0});
    const int fetchNumber = ++fetches_;
    // Called on the engine's thread: only hands the fraction over to the main thread.
    auto progress = std::make_shared<Progress>([guard = QPointer<LibrarySync>(this), fetchNumber](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, fetchNumber, fraction] {
                if (guard) guard->progressed(fetchNumber, fraction);
            },
            Qt::QueuedConnection);
    });

    return node
        ->fetchSong(QString::fromStdString(device.nodeId), entry.songId, QString::fromStdString(dest.string()),
                    std::move(progress))
        .then(this,
              [this, entry, device, dest, node](const sync::BridgeResult<void>& fetched) -> QFuture<Result<void>> {
                  if (!fetched.ok()) {
                      setArriving(std::nullopt);  // the engine resumes from its partial file next time
                      return QtFuture::makeReadyFuture(Result<void>(fetchError(fetched.error())));
                  }
                  // Must be read before the import, after which the song is present either way.
                  // installed() uses it to tell a new song from an updated one.
                  const bool wasHere = library_.song(*Uuid::parse(entry.songId.toStdString())).has_value();
                  return library_.importSongFile(dest, [](const std::string&) {}, [](double) {})
                      .then(this, [this, entry, device, dest, wasHere](const Result<Song>& imported) {
                          return installed(entry, device, wasHere, imported, dest);
                      })
                      .unwrap();
              })
        .unwrap();
}

QFuture<Result<void>> LibrarySync::installed(const sync::SongEntry& entry, const SyncDevice& device, bool wasHere,
                                             const Result<Song>& imported, const fs::path& dest) {
    // The inbox file is removed off the main thread: unlinking a large file takes a while.
    const auto finish = [this, dest](Result<void> outcome) {
        return QtConcurrent::run(&longWorkPool(), [dest] { removeQuietly(dest); }).then(this, [this, outcome] {
            setArriving(std::nullopt);
            return outcome;
        });
    };
    if (!imported) {
        const Error failure = installError(imported.error());
        // Only a refusal is remembered, by id and version. A notInstalled failure leaves no trace
        // in refused_, so the same offer is wanted again in the next pass.
        if (failure.code == static_cast<int>(FetchFailure::refused)) {
            refused_[entry.songId] = versionOf(entry);
            const QString label = device.label();
            // A label is listed once, however many of that device's files are refused.
            if (!refusedFrom_.contains(label)) setRefusedFrom(refusedFrom_ + QStringList{label});
        }
        return finish(failure);
    }
    // Entered right away, without waiting for the next refresh, so another device offering the
    // same song and tab is declined.
    if (entry.tabHash) seenTabs_[entry.songId].insert(*entry.tabHash);
    known_.insert(entry.songId);
    refused_.erase(entry.songId);
    // Stems or a tab added to a song already held are no arrival: they are not counted, sent to
    // analytics or reported to the catalogue.
    if (wasHere) return finish({});

    const QString label = device.label();
    QVariantMap counts = arrived_;
    // A label not yet in the map reads as 0, so the first song from a device gives 1 and the next
    // 2.
    counts[label] = counts.value(label).toInt() + 1;
    setArrived(std::move(counts));
    if (options_.analytics) options_.analytics->capture(AnalyticsEvent::songAdded, {{"source", "device_sync"}});

    std::optional<Song> song = library_.song(imported->id);
    // The library may no longer hold the song by now. The installation still counts as a success;
    // only the report is left out.
    if (!song) return finish({});
    song->addedFrom = "mac";
    // Saved and the library read again on a worker; a failure to save is ignored: the report goes out
    // either way.
    return library_.saveOffMainThread(*song)
        .then(this,
              [this, saved = *song](const Result<void>&) {
                  // The length is read off the main thread: a file that states none is decoded to count it.
                  const fs::path recording =
                      saved.audioFileName.empty() ? fs::path() : library_.folder(saved.id) / saved.audioFileName;
                  return QtConcurrent::run(&longWorkPool(), [recording]() -> std::optional<double> {
                      if (recording.empty()) return std::nullopt;
                      return audioDuration(recording);
                  });
              })
        .unwrap()
        .then(this, [this, saved = *song, finish](std::optional<double> duration) {
            // A missing length is passed on as nothing and does not prevent the report.
            if (options_.catalog) options_.catalog->reportRecording(saved, library_.stems(saved), duration);
            return finish({});
        })
        .unwrap();
}

void LibrarySync::progressed(int fetchNumber, double fraction) {
    ++progressHops_;
    // If fetch 4 leaves a queued fraction behind and fetch 5 has begun, 4 does not equal 5 and the
    // value is dropped. The check of arriving_ covers the last fetch, which has no successor to
    // raise the number. The hop is counted above in either case.
    if (fetchNumber != fetches_ || !arriving_) return;  // a late report of an earlier fetch
    Arriving now = *arriving_;
    now.fraction = fraction;
    setArriving(now);
}

}  // namespace harmolade
