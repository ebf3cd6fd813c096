#include "app/shell/SongLibrary.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>

#include "app/shell/Backup.h"
#include "app/shell/Catalog.h"
#include "app/shell/LongWork.h"
#include "shared/AppPaths.h"
#include "shared/GuitarProFile.h"
#include "shared/SongFileNames.h"
#include "shared/SongFolderJournal.h"
#include "shared/StaleFiles.h"
#include "shared/TextOrder.h"
#include "shared/TrashCopy.h"
#include "core/WholeFile.h"
#include "shared/YouTubeLink.h"

namespace harmolade {

namespace fs = std::filesystem;

namespace {

Q_LOGGING_CATEGORY(lcLibrary, "org.harmolade.Harmolade.library")

constexpr const char* kRecordName = "song.json";

Error fileError(const std::error_code& ec, const std::string& action, const fs::path& path) {
    return Error{"file", ec.value(), "Couldn't " + action + " " + path.filename().string() + ": " + ec.message()};
}

Error unsafeNames() {
    return makeError("SongLibrary", "The song's record names a file outside its folder.");
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Freeing a long recording's blocks (or a folder of stems) takes the file system a while. A hidden
// name goes at the next start's sweep should the application end first.
void removeOnAWorker(const fs::path& path) {
    longWorkPool().start([path] { removeQuietly(path); });
}

std::string lowerCased(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// The extension without its dot, as written.
std::string extensionOf(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

Date creationDate(const fs::path& folder) {
    const QDateTime born = QFileInfo(QString::fromStdString(folder.string())).birthTime();
    if (!born.isValid()) return Date::now();
    return Date::fromUnix(static_cast<double>(born.toMSecsSinceEpoch()) / 1000.0);
}

void syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies an outside file into the folder under a hidden name of its own, so no file of the song
// is touched until the copy is complete.
Result<fs::path> copyIn(const fs::path& source, const fs::path& folder) {
    const fs::path incoming = folder / (".incoming-" + Uuid::random().toString());
    std::error_code ec;
    fs::copy_file(source, incoming, fs::copy_options::none, ec);
    if (ec) {
        removeQuietly(incoming);
        return fileError(ec, "copy", source);
    }
    syncFile(incoming);
    return incoming;
}

// Held while a record is written, and by a worker across reading a record, changing it and writing it
// back: a save on the main thread in between would otherwise be overwritten by the worker's older read.
std::recursive_mutex& recordWrites() {
    static std::recursive_mutex mutex;
    return mutex;
}

Result<void> writeRecord(const fs::path& folder, const Song& song) {
    std::lock_guard lock(recordWrites());
    auto bytes = encodeSong(song);
    if (!bytes) return bytes.error();
    return writeFileAtomically(folder / kRecordName, *bytes);
}

std::optional<Song> loadSongFolder(const fs::path& folder) {
    const auto text = readWholeFile(folder / kRecordName);
    if (!text) return std::nullopt;
    auto decoded = decodeSong(*text);
    if (!decoded || !hasSafeFileNames(*decoded)) {
        // Skipped, not deleted: the record may be mended by hand. Said once, not at every reload
        // (reloads run on workers as well as on the main thread).
        static std::mutex loggedMutex;
        static std::set<std::string> unreadableLogged;
        const std::string name = folder.filename().string();
        const bool first = [&] {
            std::lock_guard lock(loggedMutex);
            return unreadableLogged.insert(name).second;
        }();
        if (first)
            qWarning("The song in folder %s is skipped: its %s cannot be read (%s)", name.c_str(), kRecordName,
                     decoded ? "it names files outside its folder" : decoded.error().message.c_str());
        return std::nullopt;
    }
    Song song = std::move(decoded).value();

    bool changed = false;
    // The folder is the song's place: every save and the removal go to the folder its id names. A
    // folder under another name is never listed (it could be neither saved nor deleted); a song
    // folder copied or restored under a new id's name becomes that song, so both copies stay.
    const std::string folderName = folder.filename().string();
    const auto folderID = Uuid::parse(folderName);
    if (!folderID || folderID->toString() != folderName) {
        qCWarning(lcLibrary).noquote() << "not listing" << QString::fromStdString(folder.string())
                                       << "- a song folder is named by its song's id in upper case";
        return std::nullopt;
    }
    if (song.id != *folderID) {
        qCInfo(lcLibrary).noquote() << "the song in" << QString::fromStdString(folderName) << "carried the id"
                                    << QString::fromStdString(song.id.toString()) << "- it takes its folder's";
        song.id = *folderID;
        changed = true;
    }
    // Only while there is no artist: with one, "Song - Live" by "Band" must stay as it is.
    if (!song.artist && song.splitArtistFromTitle()) changed = true;
    if (!song.hasEdited("title")) {
        const std::string cleaned = Song::cleanedTitle(song.title);
        if (cleaned != song.title) {
            song.title = cleaned;
            song.metadataLookedUp.reset();
            changed = true;
        }
    }
    if (!song.addedAt) {
        song.addedAt = creationDate(folder);
        changed = true;
    }
    if (changed) (void)writeRecord(folder, song);
    return song;
}

// Every song under the root, sorted by title. Touches nothing of a library object, so it runs on any thread.
std::vector<Song> readSongs(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root, ec);

    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        // Hidden: a song still being assembled (or what a crash left of one), never a song to list.
        if (!it->path().filename().string().starts_with('.')) entries.push_back(it->path());
    if (ec) entries.clear();

    std::vector<Song> loaded;
    loaded.reserve(entries.size());
    for (const auto& entry : entries)
        if (auto s = loadSongFolder(entry)) loaded.push_back(std::move(*s));

    const TextOrder collator;
    std::vector<std::string> titles;
    titles.reserve(loaded.size());
    for (const auto& s : loaded) titles.push_back(collator.sortKey(QString::fromStdString(s.title)));
    std::vector<std::size_t> order(loaded.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return titles[a] < titles[b]; });

    std::vector<Song> sorted;
    sorted.reserve(loaded.size());
    for (const std::size_t i : order) sorted.push_back(std::move(loaded[i]));
    return sorted;
}

// Where a song of this title goes in a list sorted by title: after the songs of an equal title.
std::size_t sortedPlace(const std::vector<Song>& songs, const std::string& title) {
    const TextOrder collator;
    const std::string key = collator.sortKey(QString::fromStdString(title));
    const auto place = std::upper_bound(songs.begin(), songs.end(), key, [&](const std::string& k, const Song& s) {
        return k < collator.sortKey(QString::fromStdString(s.title));
    });
    return static_cast<std::size_t>(place - songs.begin());
}

}  // namespace

SongLibrary::SongLibrary(fs::path root, Catalog* catalog, QObject* parent)
    : QObject(parent), root_(std::move(root)), catalog_(catalog) {
    // What a crash left half way; once, before the first listing, while no work of ours is running:
    // an update that had begun to swap its files in is carried through, then the leftovers go.
    songjournal::completeInterruptedUnder(root_);
    stale::sweepSongsRoot(root_);
    load();
}

SongLibrary::SongLibrary(Catalog* catalog, QObject* parent) : SongLibrary(paths::songsRoot(), catalog, parent) {}

SongLibrary::~SongLibrary() = default;

Backup* SongLibrary::backup() const { return backup_; }

void SongLibrary::setBackup(Backup* backup) { backup_ = backup; }

std::optional<Song> SongLibrary::song(const Uuid& id) const {
    const auto found = std::find_if(songs_.begin(), songs_.end(), [&id](const Song& s) { return s.id == id; });
    if (found == songs_.end()) return std::nullopt;
    return *found;
}

void SongLibrary::load() { swapIn(readSongs(root_)); }

void SongLibrary::swapIn(std::vector<Song> songs) {
    ++listings_;
    songs_ = std::move(songs);
    emit songsChanged();
}

void SongLibrary::relist(const Uuid& id) {
    // The folder read as a whole reload reads it (with the load-time tidying), and only it: the other
    // songs' records did not change, and a reload of a large library is no work for the main thread.
    std::optional<Song> read = loadSongFolder(folder(id));
    const auto listed = std::find_if(songs_.begin(), songs_.end(), [&id](const Song& s) { return s.id == id; });
    if (listed != songs_.end() && read && listed->title == read->title) {
        *listed = std::move(*read);  // its place stays, among songs of an equal title too
    } else {
        if (listed != songs_.end()) songs_.erase(listed);
        if (read) {
            const std::size_t place = sortedPlace(songs_, read->title);
            songs_.insert(songs_.begin() + static_cast<std::ptrdiff_t>(place), std::move(*read));
        }
    }
    // A list being read off the main thread meanwhile may lack this change: it is read again.
    ++listings_;
    emit songsChanged();
}

QFuture<Result<void>> SongLibrary::loadOffMainThread() {
    return changeOffMainThread([] { return Result<void>(); }, std::nullopt);
}

std::optional<Song> SongLibrary::loadSong(const fs::path& folder) const { return loadSongFolder(folder); }

Result<void> SongLibrary::save(const Song& song) {
    // A record naming files outside its folder would not load again; refuse it before writing.
    if (!hasSafeFileNames(song)) return unsafeNames();
    if (auto written = writeRecord(folder(song.id), song); !written) return written;
    relist(song.id);
    if (backup_) backup_->schedule(song);
    return {};
}

Result<void> SongLibrary::writeSongRecord(const fs::path& folder, const Song& song) {
    if (!hasSafeFileNames(song)) return unsafeNames();
    return writeRecord(folder, song);
}

QFuture<Result<void>> SongLibrary::saveOffMainThread(const Song& song) {
    return changeOffMainThread([folder = folder(song.id), song] { return writeSongRecord(folder, song); }, song);
}

QFuture<Result<void>> SongLibrary::changeOffMainThread(std::function<Result<void>()> change,
                                                       std::optional<Song> saved) {
    const int listing = listings_;
    return QtConcurrent::run(&longWorkPool(),
                             [change = std::move(change), root = root_]() -> Result<std::vector<Song>> {
                                 if (auto changed = change(); !changed) return changed.error();
                                 return readSongs(root);
                             })
        .then(this,
              [this, listing, saved = std::move(saved)](Result<std::vector<Song>> songs) -> QFuture<Result<void>> {
                  if (!songs) return QtFuture::makeReadyFuture(Result<void>(songs.error()));
                  return swapInCurrent(std::move(songs).value(), listing).then(this, [this, saved] {
                      if (saved && backup_) backup_->schedule(*saved);
                      return Result<void>();
                  });
              })
        .unwrap();
}

QFuture<void> SongLibrary::changeSongsOffMainThread(std::vector<SongChange> changes) {
    std::vector<Uuid> ids;
    for (const auto& change : changes) ids.push_back(change.first);
    auto write = [root = root_, changes = std::move(changes)]() -> Result<void> {
        for (const auto& [id, change] : changes) {
            const fs::path folder = root / id.toString();
            std::lock_guard lock(recordWrites());
            std::optional<Song> song = loadSongFolder(folder);
            if (!song) continue;  // removed meanwhile
            change(*song);
            (void)writeSongRecord(folder, *song);
        }
        return {};
    };
    return changeOffMainThread(std::move(write), std::nullopt).then(this, [this, ids](const Result<void>&) {
        if (!backup_) return;
        for (const Uuid& id : ids)
            if (auto saved = song(id)) backup_->schedule(*saved);
    });
}

QFuture<void> SongLibrary::swapInCurrent(std::vector<Song> songs, int listing) {
    if (listing == listings_) {
        swapIn(std::move(songs));
        return QtFuture::makeReadyFuture();
    }
    // The list was swapped while this one was read, and either may lack the other's change: read again.
    const int now = listings_;
    return QtConcurrent::run(&longWorkPool(), [root = root_] { return readSongs(root); })
        .then(this, [this, now](std::vector<Song> again) { return swapInCurrent(std::move(again), now); })
        .unwrap();
}

Result<Song> SongLibrary::addAudioFile(const fs::path& file, const std::optional<std::string>& title,
                                       const std::optional<std::string>& artist,
                                       const std::optional<std::string>& youtubeID) {
    Song song = newAudioSong(file, title, artist);
    song.youtubeID = youtubeID;
    return addSong(song, file);
}

Song SongLibrary::newAudioSong(const fs::path& file, const std::optional<std::string>& title,
                               const std::optional<std::string>& artist) {
    std::string name = title ? *title : file.stem().string();
    std::replace(name.begin(), name.end(), '_', ' ');
    Song song = newSong(name, artist);
    song.audioFileName = "original." + lowerCased(extensionOf(file));
    return song;
}

Result<Song> SongLibrary::addVideo(const std::string& videoID, const std::string& videoTitle,
                                   const std::optional<std::string>& videoAuthor) {
    Song song = newSong(videoTitle, YouTubeLink::cleanedArtistAndTitle(videoTitle, videoAuthor));
    song.youtubeID = videoID;
    return addSong(song, std::nullopt);
}

Song SongLibrary::newSong(const std::string& title, const std::optional<std::string>& artist) {
    Song song;
    song.id = Uuid::random();
    song.title = Song::cleanedTitle(title);
    song.artist = artist;
    song.addedAt = Date::now();
    // "Band - Song" names its own artist.
    if (song.title.find(" - ") != std::string::npos) song.artist.reset();
    song.splitArtistFromTitle();
    return song;
}

namespace {

// Builds the song's folder (recording and record) under a hidden name, then moves it into place whole,
// so neither a failure nor a crash leaves a half-added song folder behind; a leftover of a crash is
// swept at the next start. Touches no library state, so it runs on any thread.
Result<void> assembleSongFolder(const fs::path& root, const Song& song, const std::optional<fs::path>& recording) {
    if (!hasSafeFileNames(song)) return unsafeNames();
    const fs::path staging = root / (".incoming-" + Uuid::random().toString());
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return fileError(ec, "create", staging);
    if (recording) {
        fs::copy_file(*recording, staging / song.audioFileName, fs::copy_options::none, ec);
        if (ec) {
            removeQuietly(staging);
            return fileError(ec, "copy", *recording);
        }
        syncFile(staging / song.audioFileName);
    }
    if (auto written = writeRecord(staging, song); !written) {
        removeQuietly(staging);
        return written.error();
    }
    const fs::path target = root / song.id.toString();
    fs::rename(staging, target, ec);
    if (ec) {
        removeQuietly(staging);
        return fileError(ec, "create", target);
    }
    return {};
}

}  // namespace

Result<Song> SongLibrary::addSong(const Song& song, const std::optional<fs::path>& recording) {
    if (auto assembled = assembleSongFolder(root_, song, recording); !assembled) return assembled.error();
    relist(song.id);
    if (backup_) backup_->schedule(song);
    return song;
}

QFuture<Result<Song>> SongLibrary::addAudioFileOffMainThread(const fs::path& file, const std::optional<std::string>& title,
                                                             const std::optional<std::string>& artist,
                                                             const std::optional<std::string>& addedFrom) {
    Song song = newAudioSong(file, title, artist);
    song.addedFrom = addedFrom;
    return changeOffMainThread([root = root_, song, file] { return assembleSongFolder(root, song, file); }, song)
        .then([song](const Result<void>& added) -> Result<Song> {
            if (!added) return added.error();
            return song;
        });
}

Result<void> SongLibrary::swapInAndSave(const fs::path& incoming, const std::string& name,
                                        const std::vector<std::string>& oldNames, const Song& updated) {
    return swapInAndSave(std::vector<Incoming>{{incoming, name}}, oldNames, updated);
}

Result<void> SongLibrary::swapInAndSave(std::vector<Incoming> incoming, const std::vector<std::string>& oldNames,
                                        const Song& updated) {
    const fs::path songFolder = folder(updated.id);
    const auto replacesOldFile = [&oldNames](const Incoming& file) {
        return std::find(oldNames.begin(), oldNames.end(), file.name) != oldNames.end();
    };
    const auto drop = [](const fs::path& path, bool large) {
        if (large) removeOnAWorker(path);
        else removeQuietly(path);
    };
    // What has not been moved in yet goes (a moved file is no longer under its hidden name).
    const auto dropIncoming = [&incoming, &drop] {
        for (const auto& file : incoming) drop(file.file, file.large);
    };
    // Files moved in under new names go again; a large one steps aside under a hidden name first, so
    // its name is free at once.
    struct Placed {
        fs::path path;
        bool large;
    };
    std::vector<Placed> placed;
    const auto dropPlaced = [&placed, &songFolder] {
        for (const auto& file : placed) {
            std::error_code ec;
            const fs::path aside = songFolder / (".incoming-" + Uuid::random().toString());
            if (file.large) fs::rename(file.path, aside, ec);
            if (file.large && !ec) removeOnAWorker(aside);
            else removeQuietly(file.path);
        }
    };
    std::error_code ec;
    // New names: each new file sits beside the old ones until the record names it.
    for (const auto& file : incoming) {
        if (replacesOldFile(file)) continue;
        fs::rename(file.file, songFolder / file.name, ec);
        if (ec) {
            dropPlaced();
            dropIncoming();
            return fileError(ec, "move", songFolder / file.name);
        }
        placed.push_back({songFolder / file.name, file.large});
    }
    if (auto saved = save(updated); !saved) {
        dropPlaced();
        dropIncoming();
        return saved;
    }
    // Names in use: the record went first, then each rename swaps a file in one step.
    for (const auto& file : incoming) {
        if (!replacesOldFile(file)) continue;
        fs::rename(file.file, songFolder / file.name, ec);
        if (ec) {
            dropIncoming();
            return fileError(ec, "move", songFolder / file.name);
        }
    }
    for (const auto& old : oldNames)
        if (std::none_of(incoming.begin(), incoming.end(), [&old](const Incoming& file) { return file.name == old; }))
            removeQuietly(songFolder / old);
    return {};
}

QFuture<Result<Song>> SongLibrary::replaceAudio(const fs::path& file, const Song& song) {
    const auto current = this->song(song.id);
    if (!current) return QtFuture::makeReadyFuture(Result<Song>(song));
    if (!hasSafeFileNames(*current)) return QtFuture::makeReadyFuture(Result<Song>(unsafeNames()));
    // The copy of a whole recording runs on a worker; the record takes it on the main thread, from the
    // song as it is by then. Should the application end first, the hidden copy is swept at the next start.
    const fs::path songFolder = folder(current->id);
    return QtConcurrent::run(&longWorkPool(), [file, songFolder] { return copyIn(file, songFolder); })
        .then(this, [this, file, song, songFolder](Result<fs::path> incoming) -> Result<Song> {
            if (!incoming) return incoming.error();
            const auto now = this->song(song.id);
            if (!now || !hasSafeFileNames(*now)) {
                removeOnAWorker(*incoming);
                if (!now) return song;
                return unsafeNames();
            }
            return replaceAudioWith(*incoming, extensionOf(file), *now);
        });
}

Result<Song> SongLibrary::replaceAudioWith(const fs::path& incoming, const std::string& extension, const Song& current) {
    const fs::path songFolder = folder(current.id);
    Song updated = current;
    updated.audioFileName = "original." + lowerCased(extension);
    updated.youtubeID.reset();
    updated.videoDuration.reset();
    updated.stemsReady = false;
    updated.forgetWorkOnTheRecording();

    // Freeing a long recording's blocks takes the file system a while: the old recording keeps a second,
    // hidden name, so the swap below only drops a name, and the blocks go with that name on a worker.
    std::error_code ec;
    std::optional<fs::path> oldRecording;
    if (!current.audioFileName.empty() && isSafeSongFileName(current.audioFileName)) {
        const fs::path link = songFolder / (".incoming-" + Uuid::random().toString());
        fs::create_hard_link(songFolder / current.audioFileName, link, ec);
        if (!ec) oldRecording = link;
    }

    std::vector<std::string> oldNames;
    if (!current.audioFileName.empty()) oldNames.push_back(current.audioFileName);
    if (auto swapped = swapInAndSave({{incoming, updated.audioFileName, true}}, oldNames, updated); !swapped) {
        if (oldRecording) removeQuietly(*oldRecording);  // the recording keeps its own name: only a name goes
        return swapped.error();
    }
    if (oldRecording) removeOnAWorker(*oldRecording);
    // The old stems step aside at once, under a hidden name a new separation never writes to (and the
    // start-up sweep takes), and go on a worker: a long recording's stems are gigabytes.
    const fs::path aside = songFolder / (".incoming-" + Uuid::random().toString());
    fs::rename(songFolder / "stems", aside, ec);
    if (!ec) removeOnAWorker(aside);
    removeQuietly(songFolder / "analysis.json");
    removeQuietly(songFolder / "words.json");
    return updated;
}

QFuture<Result<Song>> SongLibrary::importSongFile(const fs::path& file, songfile::TitleReport title,
                                                  songfile::ProgressReport progress) {
    auto temporary = paths::privateTemporaryFolder();
    if (!temporary) return QtFuture::makeReadyFuture(Result<Song>(temporary.error()));
    const fs::path imports = *temporary / "SongImports";
    std::error_code ec;
    fs::create_directories(imports, ec);
    if (ec) return QtFuture::makeReadyFuture(Result<Song>(fileError(ec, "create", imports)));
    return songfile::install(*this, file, imports, std::move(title), std::move(progress));
}

std::map<std::string, fs::path> SongLibrary::stems(const Song& song) const {
    std::map<std::string, fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder(song.id) / "stems", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() == ".caf") found.emplace(path.stem().string(), path);
    }
    if (ec) return {};
    return found;
}

Result<void> SongLibrary::remove(const Song& song) {
    // A copy first: the caller's song may be an element of songs_, which relist() changes.
    const Song removed = song;
    // The home trash or nowhere: a trash that cannot take the folder leaves the song where it is.
    if (auto trashed = trash::moveToTrash(folder(removed.id)); !trashed) {
        relist(removed.id);
        // The rest of the list is read again as well, off the main thread: the user asked to remove a
        // song the list showed, so the list may not be what the disk holds.
        (void)loadOffMainThread();
        // Nothing left to remove is no failure; a song still listed is.
        if (!this->song(removed.id)) return {};
        const std::string reason = std::generic_category().message(trashed.error().code);
        return makeError("SongLibrary", "Couldn't move “" + removed.title + "” to the trash: " + reason + ".");
    }
    if (catalog_) {
        if (auto ref = CatalogSongRef::make(removed)) catalog_->post("/v1/catalog/song-removed", *ref);
    }
    relist(removed.id);
    return {};
}

Result<Song> SongLibrary::installTab(const fs::path& file, const Song& song) {
    if (!hasSafeFileNames(song)) return unsafeNames();
    auto copies = copyTabIn(file, folder(song.id), std::nullopt);
    if (!copies) return copies.error();
    auto installed = installTabCopies(*copies, song);
    if (!installed) return installed.error();
    return std::move(installed->first);
}

Result<SongLibrary::TabCopies> SongLibrary::copyTabIn(const fs::path& file, const fs::path& songFolder,
                                                      const std::optional<std::string>& keep) {
    auto incoming = copyIn(file, songFolder);
    if (!incoming) return incoming.error();
    TabCopies copies{{*incoming, "tab." + lowerCased(extensionOf(file))}, std::nullopt};
    std::error_code ec;
    if (keep && fs::exists(songFolder / *keep, ec)) {
        const std::string name = keptTabName(*keep);
        if (isSafeSongFileName(name)) {
            // A copy of the earlier tab comes in with the new one and is named by the same record.
            auto kept = copyIn(songFolder / *keep, songFolder);
            if (!kept) {
                removeQuietly(*incoming);
                return kept.error();
            }
            copies.kept = Incoming{*kept, name};
        }
    }
    return copies;
}

void SongLibrary::TabCopies::drop() const {
    removeQuietly(tab.file);
    if (kept) removeQuietly(kept->file);
}

Result<std::pair<Song, std::optional<std::string>>> SongLibrary::installTabCopies(const TabCopies& copies,
                                                                                 const Song& song) {
    Song updated = song;
    updated.tabFileName = copies.tab.name;
    updated.originalTabFileName.reset();
    std::vector<Incoming> files = {copies.tab};
    std::optional<std::string> keptAs;
    if (copies.kept) {
        files.push_back(*copies.kept);
        keptAs = copies.kept->name;
        updated.originalTabFileName = copies.kept->name;
    }
    std::vector<std::string> oldNames;
    if (song.tabFileName) oldNames.push_back(*song.tabFileName);
    if (song.originalTabFileName) oldNames.push_back(*song.originalTabFileName);
    if (auto swapped = swapInAndSave(std::move(files), oldNames, updated); !swapped) return swapped.error();
    return std::pair{std::move(updated), std::move(keptAs)};
}

std::string SongLibrary::keptTabName(const std::string& tab) { return "tab.before-fixes." + lowerCased(extensionOf(tab)); }

std::optional<std::string> SongLibrary::tabToKeep(const Song& song) const {
    // The song's tab, unless the page could not read it, then the one kept before it.
    if (!song.tabFileName) return std::nullopt;
    const auto check = tabChecks_.find(song.id);
    const bool unreadable = check != tabChecks_.end() && check->second.unreadable;
    return unreadable ? song.originalTabFileName : song.tabFileName;
}

QFuture<Result<Song>> SongLibrary::attachTab(const fs::path& file, const Song& song,
                                             const std::optional<std::string>& sourceURL) {
    const Song before = this->song(song.id).value_or(song);
    if (!hasSafeFileNames(before)) return QtFuture::makeReadyFuture(Result<Song>(unsafeNames()));
    const std::optional<std::string> keep = tabToKeep(before);
    // The check of the file and both copies run on a worker; the record takes them on the main thread.
    return QtConcurrent::run(&longWorkPool(),
                             [file, songFolder = folder(before.id), keep]() -> Result<TabCopies> {
                                 // A zip cut short never reaches the song: the page could not read it,
                                 // and nothing need be put back. (Callers have told a Guitar Pro file by
                                 // its header already, each in its own words.)
                                 if (tabFileState(file) == TabFileState::damaged)
                                     return makeError("SongLibrary", kUnreadableTab);
                                 return copyTabIn(file, songFolder, keep);
                             })
        .then(this,
              [this, file, song, sourceURL, keep](const Result<TabCopies>& copies) -> QFuture<Result<Song>> {
                  if (!copies) return QtFuture::makeReadyFuture(Result<Song>(copies.error()));
                  const Song now = this->song(song.id).value_or(song);
                  if (tabToKeep(now) != keep) {
                      // The song's tab changed while the copies were made: they are made again from it.
                      copies->drop();
                      return attachTab(file, song, sourceURL);
                  }
                  return QtFuture::makeReadyFuture(attachTabCopies(*copies, now, sourceURL));
              })
        .unwrap();
}

Result<Song> SongLibrary::attachTabCopies(const TabCopies& copies, const Song& before,
                                          const std::optional<std::string>& sourceURL) {
    if (!hasSafeFileNames(before)) {
        copies.drop();
        return unsafeNames();
    }
    const std::optional<std::string> keep = tabToKeep(before);
    auto installed = installTabCopies(copies, before);
    if (!installed) return installed.error();
    tabReplaced(before, keep, installed->second);

    Song result = installed->first;
    if (auto current = this->song(before.id)) {
        // A new tab: its alignment and practice start afresh.
        current->visibleTracks.reset();
        current->offsetSource.reset();
        current->syncPoints.reset();
        current->trickySections.reset();
        current->playedBars.reset();
        current->barCount.reset();
        current->learnedAt.reset();
        current->gotItAskedAt.reset();
        current->tabOffset = 0;
        current->tabSourceURL = sourceURL;
        if (auto saved = save(*current); !saved) return saved.error();
        result = *current;
    }
    if (catalog_) catalog_->tabChanged(result, sourceURL);
    emit tabAttached(QString::fromStdString(result.id.toString()));
    return result;
}

void SongLibrary::tabReplaced(const Song& before, const std::optional<std::string>& kept,
                              const std::optional<std::string>& keptAs, bool inTrash) {
    std::optional<ReplacedTab> replaced;
    if (kept && keptAs) {
        // The kept copy goes back under the tab's own name, or, for the copy kept before an
        // unreadable tab, under the name "Undo all fixes" would give it.
        const bool keptTheTab = kept == before.tabFileName;
        replaced = ReplacedTab{before, *keptAs, keptTheTab ? *before.tabFileName : "tab." + extensionOf(*keptAs), inTrash};
    }
    tabChanged(before.id, std::move(replaced));
}

bool SongLibrary::keepsTrashedTab(const Song& song) const {
    const auto check = tabChecks_.find(song.id);
    return check != tabChecks_.end() && check->second.replaced && check->second.replaced->inTrash &&
           song.originalTabFileName == check->second.replaced->keptAs;
}

int SongLibrary::tabChange(const Uuid& id) const {
    const auto check = tabChecks_.find(id);
    return check == tabChecks_.end() ? 0 : check->second.change;
}

void SongLibrary::tabChanged(const Uuid& id, std::optional<ReplacedTab> replaced) {
    TabCheck& check = tabChecks_[id];
    ++check.change;
    check.replaced = std::move(replaced);
    check.unreadable = false;
}

QFuture<std::optional<Song>> SongLibrary::tabChecked(const Uuid& id, int change, bool readable) {
    const auto nothing = [] { return QtFuture::makeReadyFuture(std::optional<Song>()); };
    if (change != tabChange(id)) return nothing();
    TabCheck& check = tabChecks_[id];
    const std::optional<ReplacedTab> replaced = std::exchange(check.replaced, std::nullopt);
    check.unreadable = !readable;
    if (!replaced) return nothing();
    auto current = song(id);
    if (!current || !current->tabFileName || current->originalTabFileName != replaced->keptAs) return nothing();
    if (readable) {
        // The new tab reads: the copy of the one it replaced is no fix to undo. Gone from the record
        // first, then from the folder.
        current->originalTabFileName.reset();
        if (save(*current)) removeQuietly(folder(id) / replaced->keptAs);
        return nothing();
    }
    return putBackReplacedTab(*replaced, id);
}

SongLibrary::TabState SongLibrary::tabState(const Uuid& id) const {
    const auto listed = song(id);
    if (!listed) return {};
    return {true, listed->tabFileName, listed->originalTabFileName};
}

template <class T>
QFuture<T> SongLibrary::inTabTurn(std::function<QFuture<T>()> step) {
    // A step whose turn has come runs at once: with nothing before it, within this call.
    QFuture<T> turn = tabTurn_.then(this, [step = std::move(step)] { return step(); }).unwrap();
    tabTurn_ = turn.then([](const T&) {}).onCanceled([] {});
    return turn;
}

QFuture<std::optional<Song>> SongLibrary::putBackReplacedTab(const ReplacedTab& replaced, const Uuid& id) {
    return inTabTurn<std::optional<Song>>([this, replaced, id]() -> QFuture<std::optional<Song>> {
        const auto current = song(id);
        // The song's tab changed since the page's word: the refused tab is no longer there to replace.
        if (!current || !current->tabFileName || current->originalTabFileName != replaced.keptAs)
            return QtFuture::makeReadyFuture(std::optional<Song>());
        const auto failed = [](const Error& error) {
            // The kept copy stays named by the record: "Undo all fixes" still brings it back.
            qCWarning(lcLibrary).noquote() << "Couldn't put the earlier tab back:" << QString::fromStdString(error.message);
            return std::optional<Song>();
        };
        if (!hasSafeFileNames(*current) || !isSafeSongFileName(replaced.name))
            return QtFuture::makeReadyFuture(failed(unsafeNames()));
        const TabState state = tabState(id);
        const fs::path songFolder = folder(id);
        return QtConcurrent::run(&longWorkPool(), [from = songFolder / replaced.keptAs, songFolder] {
                   return copyIn(from, songFolder);
               })
            .then(this, [this, replaced, id, state, failed](const Result<fs::path>& incoming) -> std::optional<Song> {
                if (!incoming) return failed(incoming.error());
                if (tabState(id) != state) {
                    removeQuietly(*incoming);
                    return std::nullopt;
                }
                auto restored = putBackReplacedTabCopy(replaced, *incoming, *song(id));
                if (!restored) return failed(restored.error());
                return std::move(restored).value();
            });
    });
}

Result<Song> SongLibrary::putBackReplacedTabCopy(const ReplacedTab& replaced, const fs::path& incoming,
                                                 const Song& current) {
    const fs::path songFolder = folder(current.id);
    const std::string refused = *current.tabFileName;
    std::error_code ec;
    fs::rename(incoming, songFolder / replaced.name, ec);
    if (ec) {
        removeQuietly(incoming);
        return fileError(ec, "move", songFolder / replaced.name);
    }

    Song restored = current;
    restored.tabFileName = replaced.name;
    restored.originalTabFileName.reset();
    const Song& before = replaced.before;
    restored.visibleTracks = before.visibleTracks;
    restored.offsetSource = before.offsetSource;
    restored.syncPoints = before.syncPoints;
    restored.trickySections = before.trickySections;
    restored.playedBars = before.playedBars;
    restored.barCount = before.barCount;
    restored.learnedAt = before.learnedAt;
    restored.gotItAskedAt = before.gotItAskedAt;
    restored.tabOffset = before.tabOffset;
    restored.tabSourceURL = before.tabSourceURL;
    if (auto saved = save(restored); !saved) {
        // Under the refused tab's name the earlier tab stays: the record names it and its copy.
        if (refused != replaced.name) removeQuietly(songFolder / replaced.name);
        return saved.error();
    }
    if (refused != replaced.name) removeQuietly(songFolder / refused);
    removeQuietly(songFolder / replaced.keptAs);
    tabChanged(current.id, std::nullopt);
    if (catalog_) catalog_->tabChanged(restored, restored.tabSourceURL);
    return restored;
}

QFuture<Result<Song>> SongLibrary::saveFixedTab(const std::string& bytes, const Song& song) {
    return inTabTurn<Result<Song>>([this, bytes = std::make_shared<const std::string>(bytes), song] {
        return saveFixedTabNow(bytes, song);
    });
}

QFuture<Result<Song>> SongLibrary::saveFixedTabNow(std::shared_ptr<const std::string> bytes, const Song& song) {
    const auto ready = [](Result<Song> result) { return QtFuture::makeReadyFuture(std::move(result)); };
    const Song current = this->song(song.id).value_or(song);
    if (!current.tabFileName) return ready(song);
    if (!hasSafeFileNames(current)) return ready(unsafeNames());

    // The first fix keeps the tab as it was, so the fixes can be undone.
    std::optional<std::string> keep;
    if (!current.originalTabFileName) keep = *current.tabFileName;
    const TabState state = tabState(song.id);
    // The copy of the tab and the fixed tab come in under hidden names, written whole on a worker.
    return QtConcurrent::run(&longWorkPool(),
                             [bytes, songFolder = folder(current.id), keep]() -> Result<TabCopies> {
                                 std::optional<Incoming> kept;
                                 if (keep) {
                                     auto copied = copyIn(songFolder / *keep, songFolder);
                                     if (!copied) return copied.error();
                                     kept = Incoming{*copied, "tab.before-fixes." + extensionOf(*keep)};
                                 }
                                 const fs::path incoming = songFolder / (".incoming-" + Uuid::random().toString());
                                 if (auto written = writeFileAtomically(incoming, *bytes); !written) {
                                     if (kept) removeQuietly(kept->file);
                                     return written.error();
                                 }
                                 return TabCopies{{incoming, "tab.gp"}, kept};
                             })
        .then(this,
              [this, bytes, song, state, ready](const Result<TabCopies>& copies) -> QFuture<Result<Song>> {
                  if (!copies) return ready(copies.error());
                  if (tabState(song.id) != state) {
                      // The song's tab changed while the copies were made: they are made again from it,
                      // and a song no longer listed is not written into.
                      copies->drop();
                      if (state.listed && !this->song(song.id)) return ready(song);
                      return saveFixedTabNow(bytes, song);
                  }
                  return ready(saveFixedTabCopies(*copies, this->song(song.id).value_or(song)));
              })
        .unwrap();
}

Result<Song> SongLibrary::saveFixedTabCopies(const TabCopies& copies, Song current) {
    const fs::path songFolder = folder(current.id);
    const std::string oldTab = *current.tabFileName;
    std::optional<fs::path> keptNow;
    if (copies.kept) {
        std::error_code ec;
        fs::rename(copies.kept->file, songFolder / copies.kept->name, ec);
        if (ec) {
            copies.drop();
            return fileError(ec, "move", copies.kept->name);
        }
        current.originalTabFileName = copies.kept->name;
        keptNow = songFolder / copies.kept->name;
    }

    // The fixed tab takes "tab.gp" together with the record, so a failed save leaves the tab and its
    // kept original as they were.
    current.tabFileName = copies.tab.name;
    std::vector<std::string> oldNames;
    if (oldTab != current.originalTabFileName) oldNames.push_back(oldTab);
    if (auto swapped = swapInAndSave(copies.tab.file, copies.tab.name, oldNames, current); !swapped) {
        // Unless the saved record names it already, the kept copy is a stray.
        const auto listed = this->song(current.id);
        if (keptNow && !(listed && listed->originalTabFileName == current.originalTabFileName))
            removeQuietly(*keptNow);
        return swapped.error();
    }
    tabChanged(current.id, std::nullopt);
    return current;
}

QFuture<Result<Song>> SongLibrary::restoreOriginalTab(const Song& song) {
    return inTabTurn<Result<Song>>([this, song] { return restoreOriginalTabNow(song); });
}

QFuture<Result<Song>> SongLibrary::restoreOriginalTabNow(const Song& song) {
    const auto ready = [](Result<Song> result) { return QtFuture::makeReadyFuture(std::move(result)); };
    const auto current = this->song(song.id);
    if (!current || !current->originalTabFileName) return ready(song);
    if (!hasSafeFileNames(*current)) return ready(unsafeNames());

    const TabState state = tabState(song.id);
    // A copy of the kept original comes in, made on a worker, so a failed save leaves the fixed tab
    // and the original.
    const fs::path songFolder = folder(current->id);
    return QtConcurrent::run(&longWorkPool(), [from = songFolder / *current->originalTabFileName, songFolder] {
               return copyIn(from, songFolder);
           })
        .then(this,
              [this, song, state, ready](const Result<fs::path>& incoming) -> QFuture<Result<Song>> {
                  if (!incoming) return ready(incoming.error());
                  if (tabState(song.id) != state) {
                      removeQuietly(*incoming);
                      return restoreOriginalTabNow(song);
                  }
                  const Song now = *this->song(song.id);
                  const std::string original = *now.originalTabFileName;
                  const std::string restored = "tab." + extensionOf(original);
                  Song updated = now;
                  updated.tabFileName = restored;
                  updated.originalTabFileName.reset();
                  std::vector<std::string> oldNames = {original};
                  if (now.tabFileName) oldNames.push_back(*now.tabFileName);
                  if (auto swapped = swapInAndSave(*incoming, restored, oldNames, updated); !swapped)
                      return ready(swapped.error());
                  tabChanged(updated.id, std::nullopt);
                  return ready(updated);
              })
        .unwrap();
}

}  // namespace harmolade
