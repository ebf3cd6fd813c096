#include "app/shell/SongFileInstallation.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "app/shell/LongWork.h"
#include "app/shell/SongFileMerge.h"
#include "app/shell/SongLibrary.h"
#include "core/StepHook.h"
#include "core/Uuid.h"
#include "core/WholeFile.h"
#include "core/analysis/SongAnalysis.h"
#include "core/audio/AudioFileDecoder.h"
#include "core/words/SongWords.h"
#include "shared/GuitarProFile.h"
#include "shared/SongFileNames.h"
#include "shared/SongFolderJournal.h"
#include "shared/songfile/SongBundle.h"

namespace harmolade::songfile {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordName = "song.json";
constexpr const char* kPartialStems = "stems.partial";
constexpr const char* kStems = "stems";

Error fileError(const std::string& action, const fs::path& path, const std::error_code& ec) {
    return Error{"file", ec.value(), "Couldn't " + action + " " + path.filename().string() + ": " + ec.message()};
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A hidden name in `folder` for something on its way in or out; the library never loads it.
fs::path hiddenIn(const fs::path& folder) { return folder / (".incoming-" + Uuid::random().toString()); }

// A name inside the unpacked folder, appended as text so that no name can replace the folder's path.
fs::path inside(const fs::path& folder, const std::string& name) { return fs::path(folder.string() + "/" + name); }

bool isPlainFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Copies to a target that must not exist yet.
Result<void> copyNew(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (!ec) return {};
    if (ec != std::errc::file_exists) removeQuietly(to);  // a half-written copy of ours
    return fileError("copy", from, ec);
}

// A rename, or a copy and removal when the two folders lie on different file systems.
Result<void> moveFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return {};
    if (ec != std::errc::cross_device_link) return fileError("move", from, ec);
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        removeQuietly(to);
        return fileError("copy", from, ec);
    }
    removeQuietly(from);
    return {};
}

// What must not outlive an installation: the unpacked song file, the files staged in the library
// and, after an update, the files it replaced. Whoever lets go of it last removes them, so a worker
// that is still running when the library goes away cleans up too.
class Leftovers {
public:
    ~Leftovers() { removeAll(); }

    void add(fs::path path) {
        std::lock_guard lock(mutex_);
        paths_.push_back(std::move(path));
    }
    void forget(const fs::path& path) {
        std::lock_guard lock(mutex_);
        paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
    }
    void removeAll() {
        std::vector<fs::path> paths;
        {
            std::lock_guard lock(mutex_);
            paths.swap(paths_);
        }
        for (const auto& path : paths) removeQuietly(path);
    }

private:
    std::mutex mutex_;
    std::vector<fs::path> paths_;
};

struct Unpacked {
    fs::path folder;
    SongBundle::Manifest manifest;
    Song song;  // as song.json has it, under the manifest's id
};

// A copy of the tab a changed tab replaces, kept beside the new one until the notation page has
// read it (SongLibrary::tabReplaced).
struct KeptTab {
    std::string from;  // the song's file it copies
    std::string as;    // the name it takes
    fs::path staged;
};

// The new files, staged where they can be moved into place in one step each.
struct Staged {
    fs::path folder;  // a new song: its whole folder
    fs::path recording;  // an existing song: hidden names in its folder
    std::optional<fs::path> tab;  // only when the tab changed
    std::optional<KeptTab> keptTab;  // only when the tab changed and the song had one
    fs::path stems;
    // An existing song: the recording it had when staging began, and whether the new one differs.
    std::string replacedRecording;
    bool recordingChanged = true;
};

// What an existing song is when its update is staged: the tab the file's tab is compared with (its
// tab from before the user's fixes, else its tab), the tab a changed tab keeps a copy of, and its
// recording.
struct UpdateBase {
    std::optional<fs::path> comparedTab;
    std::optional<std::string> keptTab;
    std::string recording;
};

Result<Unpacked> unpackSongFile(const fs::path& songFile, const fs::path& imports, Leftovers& leftovers) {
    auto unpacked = SongBundle::unpack(songFile, imports);
    if (!unpacked) return unpacked.error();
    auto [folder, manifest] = std::move(*unpacked);
    leftovers.add(folder);

    auto text = readWholeFile(folder / kRecordName);
    if (!text) return text.error();
    auto decoded = decodeSong(*text);
    if (!decoded) return decoded.error();
    Song song = std::move(*decoded);
    song.id = manifest.songID;
    // The file carries the tab as it is now; a name for the tab from before the fixes names nothing.
    song.originalTabFileName.reset();
    if (!hasUsableNames(song, nullptr)) return SongBundle::unusableName();
    if (!isPlainFile(inside(folder, song.audioFileName))) return SongBundle::missing(song.audioFileName);
    if (song.tabFileName && !isPlainFile(inside(folder, *song.tabFileName))) return SongBundle::missing(*song.tabFileName);
    return Unpacked{std::move(folder), std::move(manifest), std::move(song)};
}

// Decodes every stem into stems.partial, in the order of their names, one at a time.
Result<void> decodeStems(const Unpacked& unpacked, const std::function<void(double)>& report) {
    const fs::path partial = unpacked.folder / kPartialStems;
    std::error_code ec;
    fs::create_directories(partial, ec);
    if (ec) return fileError("create", partial, ec);
    const auto& stems = unpacked.manifest.stems;  // ordered by name, byte by byte: code point order
    for (const auto& [name, path] : stems)
        if (!isSafeSongFileName(name)) return SongBundle::missing(path);
    std::size_t done = 0;
    for (const auto& [name, path] : stems) {
        if (auto decoded = SongBundle::decompressStem(inside(unpacked.folder, path), partial / (name + ".caf")); !decoded)
            return decoded.error();
        ++done;
        report(static_cast<double>(done) / static_cast<double>(stems.size()));
    }
    return {};
}

// The check an import makes: a recording that decodes whole, strictly, to some audio. A recording
// cut short or empty would make a song that plays wrong or never gets ready.
bool isWholeAudio(const fs::path& recording) { return decodedAudioDuration(recording).ok(); }

// Whether two files hold the same bytes; an unreadable file differs from everything.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec || size != fs::file_size(b, ec) || ec) return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> left(1 << 16);
    std::vector<char> right(1 << 16);
    while (first && second) {
        first.read(left.data(), static_cast<std::streamsize>(left.size()));
        second.read(right.data(), static_cast<std::streamsize>(right.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(left.begin(), left.begin() + first.gcount(), right.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

Error notPlayable(bool existing) {
    return makeError("SongLibrary", existing ? "The song file's recording can't be played, so the song keeps the recording it has."
                                             : "The song file's recording can't be played.");
}

Error notATab(bool existing) {
    return makeError("SongLibrary", existing ? "The song file's tab isn't a Guitar Pro file, so the song keeps the tab it has."
                                             : "The song file's tab isn't a Guitar Pro file.");
}

// The test every arriving tab passes; a damaged one is refused in the words of every other way in.
std::optional<Error> tabRefusal(const fs::path& tab, bool existing) {
    switch (tabFileState(tab)) {
    case TabFileState::whole: return std::nullopt;
    case TabFileState::notGuitarPro: return notATab(existing);
    case TabFileState::damaged: return makeError("SongLibrary", SongLibrary::kUnreadableTab);
    }
    return notATab(existing);
}

// A new song: its folder assembled under a hidden name beside the others, once its recording has
// passed the check an import makes and its tab, when it has one, the one every tab passes.
Result<Staged> stageNewSong(const fs::path& root, const Unpacked& unpacked, Leftovers& leftovers) {
    if (!isWholeAudio(inside(unpacked.folder, unpacked.song.audioFileName))) return notPlayable(false);
    if (unpacked.song.tabFileName) {
        if (auto refused = tabRefusal(inside(unpacked.folder, *unpacked.song.tabFileName), false)) return *refused;
    }
    Staged staged;
    staged.folder = hiddenIn(root);
    std::error_code ec;
    fs::create_directories(staged.folder, ec);
    if (ec) return fileError("create", staged.folder, ec);
    leftovers.add(staged.folder);
    const Song& song = unpacked.song;
    if (auto r = copyNew(inside(unpacked.folder, song.audioFileName), staged.folder / song.audioFileName); !r)
        return r.error();
    if (song.tabFileName) {
        if (auto r = copyNew(inside(unpacked.folder, *song.tabFileName), staged.folder / *song.tabFileName); !r)
            return r.error();
    }
    if (auto r = moveFolder(unpacked.folder / kPartialStems, staged.folder / kStems); !r) return r.error();
    return staged;
}

// An existing song: the new files under hidden names in its folder, its own files untouched. What
// would replace the user's files must be a recording that plays and a tab that passes the test every
// tab passes, or nothing is staged. A changed tab comes with a copy of the song's tab it replaces.
Result<Staged> stageUpdate(const fs::path& songFolder, const Unpacked& unpacked, const UpdateBase& base,
                           Leftovers& leftovers) {
    const Song& song = unpacked.song;
    Staged staged;
    if (song.tabFileName) {
        const fs::path incomingTab = inside(unpacked.folder, *song.tabFileName);
        auto incoming = readWholeFile(incomingTab);
        if (!incoming) return incoming.error();
        std::optional<std::string> current;
        if (base.comparedTab) {
            if (auto read = readWholeFile(*base.comparedTab)) current = std::move(*read);
        }
        if (!current || *current != *incoming) {
            if (auto refused = tabRefusal(incomingTab, true)) return *refused;
            staged.tab = hiddenIn(songFolder);
            if (base.keptTab && isPlainFile(songFolder / *base.keptTab)) {
                const std::string as = SongLibrary::keptTabName(*base.keptTab);
                if (isSafeSongFileName(as) && as != *song.tabFileName && as != song.audioFileName)
                    staged.keptTab = KeptTab{*base.keptTab, as, hiddenIn(songFolder)};
            }
        }
    }
    const fs::path newRecording = inside(unpacked.folder, song.audioFileName);
    staged.replacedRecording = base.recording;
    staged.recordingChanged = base.recording.empty() || !sameBytes(songFolder / base.recording, newRecording);
    if (staged.recordingChanged && !isWholeAudio(newRecording)) return notPlayable(true);
    staged.recording = hiddenIn(songFolder);
    leftovers.add(staged.recording);
    if (auto r = copyNew(newRecording, staged.recording); !r) return r.error();
    if (staged.tab) {
        leftovers.add(*staged.tab);
        if (auto r = copyNew(inside(unpacked.folder, *song.tabFileName), *staged.tab); !r) return r.error();
    }
    if (staged.keptTab) {
        leftovers.add(staged.keptTab->staged);
        if (auto r = copyNew(songFolder / staged.keptTab->from, staged.keptTab->staged); !r) return r.error();
    }
    staged.stems = hiddenIn(songFolder);
    leftovers.add(staged.stems);
    if (auto r = moveFolder(unpacked.folder / kPartialStems, staged.stems); !r) return r.error();
    return staged;
}

// The file work of both commits runs on a worker (SongLibrary::changeOffMainThread); the main thread
// only decides what to write and swaps in the library's new list.

// The installed song as the library lists it once the commit is in; `then` runs first, on success.
QFuture<Result<Song>> installedSong(SongLibrary& library, QFuture<Result<void>> committed, Song song,
                                    std::function<void()> then = {}) {
    return committed.then(&library, [&library, song = std::move(song), then](const Result<void>& done) -> Result<Song> {
        if (!done) return done.error();
        if (then) then();
        return library.song(song.id).value_or(song);
    });
}

QFuture<Result<Song>> commitNewSong(SongLibrary& library, const Staged& staged, Song song,
                                    std::shared_ptr<Leftovers> leftovers) {
    song.stemsReady = true;
    song.offsetSource.reset();
    auto change = [staged = staged.folder, target = library.folder(song.id), song, leftovers]() -> Result<void> {
        // The record goes in before the folder takes its name, so a crash never leaves a song folder
        // without one (which would also block the next try at this name).
        if (auto written = SongLibrary::writeSongRecord(staged, song); !written) return written;
        steps::reached("install-staged");
        // An empty folder left at the name is replaced; a folder with anything in it is not touched.
        std::error_code ec;
        fs::rename(staged, target, ec);
        if (ec) return fileError("create", target, ec);
        steps::reached("install-moved-in");
        leftovers->forget(staged);
        return {};
    };
    return installedSong(library, library.changeOffMainThread(std::move(change), song), song);
}

QFuture<Result<Song>> commitUpdate(SongLibrary& library, const Staged& staged, const Song& incoming,
                                   std::shared_ptr<Leftovers> leftovers) {
    // The song as the library holds it now: the user may have changed it while the stems decoded.
    const auto existing = library.song(incoming.id);
    if (!existing)
        return QtFuture::makeReadyFuture(
            Result<Song>(makeError("SongLibrary", "The song was removed while its song file was installed.")));
    if (!hasUsableNames(incoming, &*existing))
        return QtFuture::makeReadyFuture(Result<Song>(SongBundle::unusableName()));
    const bool tabChanged = staged.tab.has_value();
    const bool recordingChanged = staged.recordingChanged || existing->audioFileName != staged.replacedRecording;
    Song merged = mergedWithSongFile(*existing, incoming, tabChanged, recordingChanged);
    // The copy of the replaced tab, made of the file the song keeps now (the user may have changed its
    // tab while the stems decoded; then nothing is kept, and the trash has the tab).
    std::optional<KeptTab> kept = staged.keptTab;
    if (kept && library.tabToKeep(*existing) != kept->from) kept.reset();
    if (kept) merged.originalTabFileName = kept->as;
    // A copy kept of a tab an earlier update put in the trash goes to nothing: the trash has the tab.
    const bool keptTabIsTrashed = library.keepsTrashedTab(*existing);

    auto change = [folder = library.folder(merged.id), staged, existing = *existing, merged, tabChanged,
                   recordingChanged, kept, keptTabIsTrashed, leftovers]() -> Result<void> {
        // The record goes in as a file staged like the others, so the journal's last step is one rename.
        if (!hasSafeFileNames(merged)) return SongBundle::unusableName();
        auto record = encodeSong(merged);
        if (!record) return record.error();
        const fs::path stagedRecord = hiddenIn(folder);
        leftovers->add(stagedRecord);
        if (auto written = writeFileAtomically(stagedRecord, *record); !written) return written;

        // What the new files replace or leave unnamed goes aside: the user's recording (unless the file
        // brings the same one) and, when the tab changes, the tab with its version from before the fixes
        // to the trash, never to nothing; the rest (old stems, a same recording, and with another
        // recording what was made from the old one) away.
        songjournal::FolderChange swap;
        auto setAside = [&swap, &folder](const std::string& name, bool usersOwn) {
            if (!isSafeSongFileName(name) && name != kStems) return;
            const auto known = std::find_if(swap.asides.begin(), swap.asides.end(),
                                            [&name](const songjournal::Aside& a) { return a.name == name; });
            if (known != swap.asides.end()) {
                known->toTrash = known->toTrash || usersOwn;
                return;
            }
            swap.asides.push_back({name, hiddenIn(folder).filename().string(), usersOwn});
        };
        setAside(existing.audioFileName, recordingChanged);
        if (tabChanged && existing.tabFileName) setAside(*existing.tabFileName, true);
        if (tabChanged && existing.originalTabFileName) setAside(*existing.originalTabFileName, !keptTabIsTrashed);
        setAside(merged.audioFileName, false);
        if (tabChanged) setAside(*merged.tabFileName, false);
        if (kept) setAside(kept->as, false);
        setAside(kStems, false);
        if (recordingChanged) {
            // Made again from the new recording by the analysis and the transcription.
            for (const std::string_view derived : {kAnalysisFileName, kWordsFileName})
                swap.asides.push_back({std::string(derived), hiddenIn(folder).filename().string(), false});
        }

        swap.moves.push_back({staged.recording.filename().string(), merged.audioFileName});
        if (tabChanged) swap.moves.push_back({staged.tab->filename().string(), *merged.tabFileName});
        if (kept) swap.moves.push_back({kept->staged.filename().string(), kept->as});
        swap.moves.push_back({staged.stems.filename().string(), kStems});
        swap.moves.push_back({stagedRecord.filename().string(), kRecordName});
        steps::reached("update-staged");
        auto committed = songjournal::commit(folder, swap);
        // A journal left behind is carried through at the next start, with the staged files it names.
        if (songjournal::hasJournal(folder)) {
            for (const auto& move : swap.moves) leftovers->forget(folder / move.from);
        }
        return committed;
    };
    std::function<void()> then;
    if (tabChanged) {
        // The song as it would be with its earlier tab, should the page give that tab its place back.
        const Song before = mergedWithSongFile(*existing, incoming, false, recordingChanged);
        then = [&library, before, kept] {
            library.tabReplaced(before, kept ? std::optional(kept->from) : std::nullopt,
                                kept ? std::optional(kept->as) : std::nullopt, true);
        };
    }
    return installedSong(library, library.changeOffMainThread(std::move(change), merged), merged, std::move(then));
}

// One installation from start to end. Deleted once it has answered, or with the library.
class Installation : public QObject {
public:
    Installation(SongLibrary& library, fs::path songFile, fs::path imports, TitleReport title, ProgressReport progress)
        : QObject(&library),
          library_(library),
          songFile_(std::move(songFile)),
          imports_(std::move(imports)),
          title_(std::move(title)),
          progress_(std::move(progress)) {}

    QFuture<Result<Song>> start() {
        promise_.start();
        QFuture<Result<Song>> answer = promise_.future();
        QtConcurrent::run(&longWorkPool(), [songFile = songFile_, imports = imports_, leftovers = leftovers_] {
            return unpackSongFile(songFile, imports, *leftovers);
        }).then(this, [this](Result<Unpacked> unpacked) { afterUnpacking(std::move(unpacked)); });
        return answer;
    }

private:
    void afterUnpacking(Result<Unpacked> unpacked) {
        if (!unpacked) return finish(unpacked.error());
        incoming_ = std::move(*unpacked);
        if (title_) title_(incoming_->song.title);

        // Each report reaches the main thread on its own, and only while this installation lives.
        QPointer<Installation> guard(this);
        auto report = [guard, progress = progress_](double fraction) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, progress, fraction] {
                    if (guard && progress) progress(fraction);
                },
                Qt::QueuedConnection);
        };
        QtConcurrent::run(&longWorkPool(), [incoming = *incoming_, report, leftovers = leftovers_] {
            return decodeStems(incoming, report);
        }).then(this, [this](Result<void> decoded) { afterDecoding(decoded); });
    }

    void afterDecoding(const Result<void>& decoded) {
        if (!decoded) return finish(decoded.error());
        // New or existing is decided by the library as it is once the stems are ready.
        const auto existing = library_.song(incoming_->song.id);
        if (!existing) {
            QtConcurrent::run(&longWorkPool(), [root = library_.root(), incoming = *incoming_, leftovers = leftovers_] {
                return stageNewSong(root, incoming, *leftovers);
            }).then(this, [this](Result<Staged> staged) { afterStaging(std::move(staged), false); });
            return;
        }
        if (!hasUsableNames(incoming_->song, &*existing)) return finish(SongBundle::unusableName());
        const fs::path folder = library_.folder(existing->id);
        UpdateBase base;
        // A copy kept of a tab an earlier song file replaced is no tab from before the user's fixes: the
        // song's tab is the one the file's tab is compared with.
        if (existing->originalTabFileName && !existing->originalTabFileName->empty() && !library_.keepsTrashedTab(*existing))
            base.comparedTab = folder / *existing->originalTabFileName;
        else if (existing->tabFileName && !existing->tabFileName->empty())
            base.comparedTab = folder / *existing->tabFileName;
        base.keptTab = library_.tabToKeep(*existing);
        base.recording = existing->audioFileName;
        QtConcurrent::run(&longWorkPool(), [folder, incoming = *incoming_, base, leftovers = leftovers_] {
            return stageUpdate(folder, incoming, base, *leftovers);
        }).then(this, [this](Result<Staged> staged) { afterStaging(std::move(staged), true); });
    }

    void afterStaging(Result<Staged> staged, bool existing) {
        if (!staged) return finish(staged.error());
        auto committed = existing ? commitUpdate(library_, *staged, incoming_->song, leftovers_)
                                  : commitNewSong(library_, *staged, incoming_->song, leftovers_);
        committed.then(this, [this](const Result<Song>& result) { finish(result); });
    }

    // What is left goes before the answer, on a worker: an old set of stems alone can be hundreds of
    // megabytes to delete.
    void finish(Result<Song> result) {
        QtConcurrent::run(&longWorkPool(), [leftovers = leftovers_] {
            leftovers->removeAll();
        }).then(this, [this, result]() {
            promise_.addResult(result);
            promise_.finish();
            deleteLater();
        });
    }

    SongLibrary& library_;
    fs::path songFile_;
    fs::path imports_;
    TitleReport title_;
    ProgressReport progress_;
    std::shared_ptr<Leftovers> leftovers_ = std::make_shared<Leftovers>();
    std::optional<Unpacked> incoming_;
    QPromise<Result<Song>> promise_;
};

}  // namespace

bool hasUsableNames(const Song& incoming, const Song* existing) {
    const std::string& recording = incoming.audioFileName;
    if (!isSafeSongFileName(recording)) return false;
    if (incoming.tabFileName && (!isSafeSongFileName(*incoming.tabFileName) || *incoming.tabFileName == recording))
        return false;
    if (existing) {
        // The recording must not land on a tab file the song keeps.
        if (existing->tabFileName == recording || existing->originalTabFileName == recording) return false;
    }
    return true;
}

QFuture<Result<Song>> install(SongLibrary& library, const fs::path& songFile, const fs::path& imports,
                              TitleReport title, ProgressReport progress) {
    auto* installation = new Installation(library, songFile, imports, std::move(title), std::move(progress));
    return installation->start();
}

}  // namespace harmolade::songfile
