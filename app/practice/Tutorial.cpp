#include "app/practice/Tutorial.h"

#include <algorithm>
#include <system_error>

#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "app/shell/LongWork.h"
#include "app/shell/SongLibrary.h"
#include "core/JsonCoding.h"
#include "core/WholeFile.h"
#include "core/audio/AudioFileDecoder.h"
#include "shared/AppPaths.h"

namespace harmolade {

namespace fs = std::filesystem;

std::optional<Tutorial::Step> Tutorial::step(int rawValue) {
    if (rawValue < 0 || rawValue >= stepCount) return std::nullopt;
    return static_cast<Step>(rawValue);
}

std::string_view Tutorial::name(Step step) {
    switch (step) {
    case Step::play: return "play";
    case Step::muteGuitar: return "muteGuitar";
    case Step::select: return "select";
    case Step::slowDown: return "slowDown";
    case Step::tricky: return "tricky";
    case Step::tracks: return "tracks";
    case Step::sync: return "sync";
    }
    return "play";
}

const Uuid& Tutorial::songID() {
    static const Uuid id = *Uuid::parse("7E5A1C00-0000-4000-8000-000000000001");
    return id;
}

bool Tutorial::isBuiltIn(const Uuid& songID) { return songID.toString().starts_with(builtInIdPrefix); }

// ---- the manifest ----

namespace {

template <class T, class Convert>
std::optional<std::vector<T>> optionalList(const json::Json& object, std::string_view key, Convert convert) {
    const json::Json* member = json::optional(object, key);
    if (!member) return std::nullopt;
    if (!member->is_array()) throw json::JsonDecodeError(std::string(key) + " is not a list");
    std::vector<T> values;
    values.reserve(member->size());
    for (const auto& value : *member) values.push_back(convert(value));
    return values;
}

}  // namespace

Result<Tutorial::Manifest> Tutorial::Manifest::decode(std::string_view text) {
    using namespace json;
    try {
        const Json o = parse(text);
        requireObject(o, "manifest");
        Manifest m;
        m.id = toUuid(required(o, "id"), "id");
        m.title = toText(required(o, "title"), "title");
        m.artist = toText(required(o, "artist"), "artist");
        m.album = optionalValue<std::string>(o, "album", toText);
        m.genre = optionalValue<std::string>(o, "genre", toText);
        m.year = optionalValue<std::string>(o, "year", toText);
        m.tabOffset = toDouble(required(o, "tabOffset"), "tabOffset");
        m.syncPoints = optionalList<SyncPoint>(o, "syncPoints", syncPointFromJson);
        m.visibleTracks =
            optionalList<int>(o, "visibleTracks", [](const Json& v) { return toInt(v, "visibleTracks"); });
        m.credit = optionalValue<std::string>(o, "credit", toText);
        return m;
    } catch (const JsonDecodeError& e) {
        return makeError("Tutorial", e.what());
    } catch (const nlohmann::json::exception& e) {
        return makeError("Tutorial", e.what());
    }
}

Song Tutorial::Manifest::song(Date now) const {
    Song s;
    s.id = id;
    s.title = title;
    s.audioFileName = "original.m4a";
    s.tabFileName = "tab.gp";
    s.stemsReady = true;
    s.tabOffset = tabOffset;
    s.visibleTracks = visibleTracks;
    s.offsetSource = Song::OffsetSource::manual;
    s.syncPoints = syncPoints;
    s.artist = artist;
    s.album = album;
    s.genre = genre;
    s.year = year;
    s.addedAt = now;
    s.metadataLookedUp = true;
    s.credit = credit;
    return s;
}

// ---- finding the tutorial song ----

std::optional<Song> Tutorial::song(const std::vector<Song>& songs) {
    const auto byID = std::find_if(songs.begin(), songs.end(), [](const Song& s) { return s.id == songID(); });
    if (byID != songs.end()) return *byID;
    const auto byName = std::find_if(songs.begin(), songs.end(), [](const Song& s) {
        return s.title == songTitle && s.artist && *s.artist == songArtist && s.stemsReady;
    });
    if (byName != songs.end()) return *byName;
    return std::nullopt;
}

std::optional<Song> Tutorial::song(const SongLibrary& library) { return song(library.songs()); }

// ---- building one song folder ----

Result<void> Tutorial::convertStem(const fs::path& source, const fs::path& destination) {
    auto decoder = AudioFileDecoder::openAsStored(source);
    if (!decoder) return decoder.error();
    if (auto written = decodeToStemFile(*decoder, destination); !written) return written.error();
    return {};
}

namespace {

// The resource song's files, copied and converted into `staging`; false at the first failure.
bool buildInto(const fs::path& source, const fs::path& staging) {
    std::error_code ec;
    fs::create_directories(staging / "stems", ec);
    if (ec) return false;
    for (const char* name : {"tab.gp", "original.m4a"}) {
        if (!fs::copy_file(source / name, staging / name, ec) || ec) return false;
    }
    // A recording that cannot be decoded would leave the song unplayable: treat it as missing.
    if (!audioDuration(staging / "original.m4a")) return false;

    std::vector<fs::path> stems;
    for (fs::directory_iterator it(source / "stems", ec), end; !ec && it != end; it.increment(ec))
        stems.push_back(it->path());
    if (ec) return false;
    for (const auto& stem : stems) {
        if (stem.extension() != ".m4a") continue;
        if (!Tutorial::convertStem(stem, staging / "stems" / (stem.stem().string() + ".caf"))) return false;
    }
    return true;
}

}  // namespace

bool Tutorial::copySong(const fs::path& source, const fs::path& destination, const std::optional<Song>& record) {
    // Staged beside the destination, so the final move is a rename on one file system. The name
    // starts with a dot, so the library's loader passes it by, and the start-up sweep takes it when
    // a crash left it there.
    const fs::path staging = destination.parent_path() / (std::string(stagingPrefix) + Uuid::random().toString());
    std::error_code ec;
    bool done = buildInto(source, staging);
    if (done && record) {
        auto text = encodeSong(*record);
        done = text && writeFileAtomically(staging / "song.json", *text).ok();
    }
    if (done) {
        // A leftover folder that the library does not list gives way to the complete one.
        if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found) fs::remove_all(destination, ec);
        ec.clear();
        fs::rename(staging, destination, ec);
        done = !ec;
    }
    if (!done) fs::remove_all(staging, ec);
    return done;
}

// ---- seeding ----

fs::path Tutorial::resourceFolder() { return paths::resourceFolder() / "Tutorial"; }

namespace {

// One seeding pass over the tutorial folder, a child of the library it fills. Each song is copied on
// the thread pool and saved on the main thread before the next one starts.
class Seeding : public QObject {
public:
    static constexpr const char* kName = "tutorialSeeding";

    Seeding(SongLibrary& library, Settings& settings, fs::path folder)
        : QObject(&library), library_(library), settings_(settings), folder_(std::move(folder)) {
        setObjectName(QString::fromLatin1(kName));
        promise_.start();
    }

    QFuture<void> future() { return promise_.future(); }

    // Starts at once, or once `previous` (a pass still running on the same library) is over.
    void start(QFuture<void> previous) {
        if (!previous.isValid() || previous.isFinished()) return begin();
        auto* watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [this] { begin(); });
        watcher->setFuture(previous);
    }

private:
    struct Entry {
        fs::path folder;
        Tutorial::Manifest manifest;
    };

    void begin() {
        if (settings_.value(keys::tutorialSongsAdded)) return finish();
        std::error_code ec;
        if (!fs::is_directory(folder_, ec)) return finish();
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
            entries_.push_back(it->path());
        if (ec) return finish();
        std::sort(entries_.begin(), entries_.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
        next();
    }

    void next() {
        if (promise_.isCanceled()) return finish();
        if (index_ == entries_.size()) {
            settings_.setValue(keys::tutorialSongsAdded, true);
            // Read whole again, on a worker: a library of many songs is no read for the main thread.
            library_.loadOffMainThread().then(this, [this](const Result<void>&) { finish(); });
            return;
        }
        const fs::path entry = entries_[index_++];
        auto manifest = readManifest(entry);
        if (!manifest || isInLibrary(*manifest)) return next();

        const fs::path destination = library_.folder(manifest->id);
        const Song record = manifest->song(Date::now());
        auto* watcher = new QFutureWatcher<bool>(this);
        connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, record] {
            watcher->deleteLater();
            // The folder came with its record; the save lists the song and schedules its backup.
            if (watcher->result()) (void)library_.save(record);
            next();
        });
        watcher->setFuture(QtConcurrent::run(&longWorkPool(), [entry, destination, record] {
            // Utility priority: the user's own work on the pool goes first.
            QThread* thread = QThread::currentThread();
            const auto priority = thread->priority();
            thread->setPriority(QThread::LowPriority);
            const bool copied = Tutorial::copySong(entry, destination, record);
            thread->setPriority(priority == QThread::InheritPriority ? QThread::NormalPriority : priority);
            return copied;
        }));
    }

    static std::optional<Tutorial::Manifest> readManifest(const fs::path& entry) {
        std::error_code ec;
        if (!fs::is_directory(entry, ec)) return std::nullopt;
        auto text = readWholeFile(entry / "song.json");
        if (!text) return std::nullopt;
        auto manifest = Tutorial::Manifest::decode(*text);
        if (!manifest) return std::nullopt;
        return std::move(manifest).value();
    }

    bool isInLibrary(const Tutorial::Manifest& manifest) const {
        const auto& songs = library_.songs();
        return std::any_of(songs.begin(), songs.end(), [&](const Song& s) {
            return s.id == manifest.id || (s.title == manifest.title && s.artist && *s.artist == manifest.artist);
        });
    }

    void finish() {
        promise_.finish();
        deleteLater();
    }

    SongLibrary& library_;
    Settings& settings_;
    fs::path folder_;
    QPromise<void> promise_;
    std::vector<fs::path> entries_;
    std::size_t index_ = 0;
};

}  // namespace

QFuture<void> Tutorial::addSongs(SongLibrary& library, Settings& settings) {
    return addSongs(library, settings, resourceFolder());
}

QFuture<void> Tutorial::addSongs(SongLibrary& library, Settings& settings, const fs::path& tutorialFolder) {
    // A pass still running (the start-up work was cancelled and run again) finishes first, so two
    // passes never copy the same song at once.
    QFuture<void> previous;
    for (QObject* child : library.children()) {
        if (auto* running = dynamic_cast<Seeding*>(child); running && running->objectName() == Seeding::kName)
            previous = running->future();
    }
    auto* seeding = new Seeding(library, settings, tutorialFolder);
    QFuture<void> future = seeding->future();
    seeding->start(previous);
    return future;
}

}  // namespace harmolade
