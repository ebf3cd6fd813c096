#pragma once
// The user's songs on disk and the one list of them that the whole interface observes.
//
// Each song lives in <root>/<ID in upper case>/ with its song.json, its recording, its tab and its
// stems. `songs` mirrors the disk: the library's own saves, additions and removals read again the one
// folder they changed; a whole reload runs at opening, or off the main thread. Main thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QPointer>

#include "core/Result.h"
#include "app/shell/SongFileInstallation.h"
#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

class Backup;
class Catalog;

class SongLibrary : public QObject {
    Q_OBJECT

public:
    // Loads at once. Without a catalogue nothing is reported; without a backup nothing is kept.
    explicit SongLibrary(std::filesystem::path root, Catalog* catalog = nullptr, QObject* parent = nullptr);
    // The application's library, under the data folder.
    explicit SongLibrary(Catalog* catalog = nullptr, QObject* parent = nullptr);
    ~SongLibrary() override;

    const std::vector<Song>& songs() const { return songs_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path folder(const Uuid& id) const { return root_ / id.toString(); }

    Backup* backup() const;
    void setBackup(Backup* backup);
    // The catalogue that hears of removed songs and changed tabs from now on; null: none.
    void setCatalog(Catalog* catalog) { catalog_ = catalog; }

    std::optional<Song> song(const Uuid& id) const;

    // Reads every song folder on the calling thread: at opening, and where a test needs it.
    void load();
    // Reads every song folder on a worker; the main thread only swaps in the list.
    QFuture<Result<void>> loadOffMainThread();
    // The song in one folder with the load-time tidying applied (and written back), or nothing. A record
    // that cannot be read is logged with its folder's name, once per folder.
    std::optional<Song> loadSong(const std::filesystem::path& folder) const;
    Result<void> save(const Song& song);
    // As save(), with the writing and the reading of the whole root on a worker thread: the main thread
    // only swaps in the new list. The library's songs change when the future finishes.
    QFuture<Result<void>> saveOffMainThread(const Song& song);
    // Runs `change` (file work inside the root) on a worker, then reads the whole root there; the main
    // thread swaps in the list and, with `saved`, schedules its backup. A failed change swaps in nothing.
    QFuture<Result<void>> changeOffMainThread(std::function<Result<void>()> change, std::optional<Song> saved);

    // Applies each change to its song's record as it is on disk and writes the records, all on a worker,
    // then swaps in the list once (one change of the list for the lot, not one per song) and schedules
    // the backups. A song no longer there is skipped; a record that fails to write stays as it was.
    using SongChange = std::pair<Uuid, std::function<void(Song&)>>;
    QFuture<void> changeSongsOffMainThread(std::vector<SongChange> changes);

    // Writes `song` as the record in `folder` atomically, refusing a record that names files outside
    // its folder; touches no library state, so any thread may call it.
    static Result<void> writeSongRecord(const std::filesystem::path& folder, const Song& song);

    Result<Song> addAudioFile(const std::filesystem::path& file, const std::optional<std::string>& title = std::nullopt,
                              const std::optional<std::string>& artist = std::nullopt,
                              const std::optional<std::string>& youtubeID = std::nullopt);
    // As addAudioFile() without a video, with the copy and the reading of the whole root on a worker
    // thread: the main thread only swaps in the new list. `addedFrom` goes into the song's first record,
    // so nothing has to write the record again while others may be saving the song.
    QFuture<Result<Song>> addAudioFileOffMainThread(const std::filesystem::path& file,
                                                    const std::optional<std::string>& title,
                                                    const std::optional<std::string>& artist,
                                                    const std::optional<std::string>& addedFrom = std::nullopt);
    Result<Song> addVideo(const std::string& videoID, const std::string& videoTitle,
                          const std::optional<std::string>& videoAuthor);
    // Gives the song another recording, copied in on a worker; the future ends on the main thread with
    // the song as saved (its alignment, stems and fixes of the old recording gone) or why not.
    QFuture<Result<Song>> replaceAudio(const std::filesystem::path& file, const Song& song);

    // Stem name → file, from the song's "stems" folder.
    std::map<std::string, std::filesystem::path> stems(const Song& song) const;

    // Moves the song's folder to the trash, then tells the catalogue. When the move fails the song
    // stays listed and the error says why.
    Result<void> remove(const Song& song);

    // Installs a song file (app/shell/SongFileInstallation.h), unpacked in the private temporary
    // folder's "SongImports". The future holds the installed song or the first error; `title` and
    // `progress` are called on the main thread. Callers that must not install two files at once
    // wait for one future before asking for the next.
    QFuture<Result<Song>> importSongFile(const std::filesystem::path& file, songfile::TitleReport title,
                                         songfile::ProgressReport progress);

    // What every way a tab arrives says of one that is not whole (tabFileState() finds it damaged).
    static constexpr const char* kUnreadableTab = "This tab couldn't be read.";

    // Every way a tab reaches a song ends here, but for a song file's update (SongFileInstallation.h),
    // which keeps the tab it replaces in the same way (tabToKeep, keptTabName, tabReplaced). The tab
    // it replaces is kept beside it, in the same step, as the copy "Undo all fixes" brings back, until
    // the notation page has read the new one (tabChecked); a tab the page could not read is never the
    // one kept in place of a readable one.
    // The file's check and copy run on a worker; the future ends on the main thread with the song as
    // saved with its new tab, or why not.
    QFuture<Result<Song>> attachTab(const std::filesystem::path& file, const Song& song,
                                    const std::optional<std::string>& sourceURL = std::nullopt);
    Result<Song> installTab(const std::filesystem::path& file, const Song& song);
    // The tab's fixes and their undoing, and the put-back below, copy and write the tab on a worker
    // and take the copies in on the main thread, one after another in the order asked for; each works
    // on the song as it is when its turn comes, and makes its copies again when the song's tab changed
    // while they were made. The future ends on the main thread with the song as saved, or why not (a
    // song no longer listed by then is not written into: the song as given comes back).
    QFuture<Result<Song>> saveFixedTab(const std::string& bytes, const Song& song);
    QFuture<Result<Song>> restoreOriginalTab(const Song& song);
    // Counts the changes of the song's tab in this run; a page's word on an older tab is dropped.
    int tabChange(const Uuid& id) const;
    // What the notation page made of the song's tab as it was at `change`: a readable tab lets the
    // copy kept of the tab it replaced go. An unreadable one that replaced a tab in this run gives its
    // place back to that tab (with the alignment and practice it had): the future ends with the song
    // as it is then, for the screen to draw again. Otherwise the copy stays for "Undo all fixes", and
    // a later attach keeps the readable tab before it rather than this one.
    QFuture<std::optional<Song>> tabChecked(const Uuid& id, int change, bool readable);
    // The file of the song's tabs that a replacement keeps a copy of: its tab, unless the page could not
    // read it, then the one kept before it.
    std::optional<std::string> tabToKeep(const Song& song) const;
    // The name the copy of the kept file `tab` takes beside the new tab.
    static std::string keptTabName(const std::string& tab);
    // The tab `before` had was replaced; the record of the new one names the copy of `kept` (one of
    // `before`'s tab files) as `keptAs`, or nothing was kept. Until the page has read the new tab the
    // copy waits to give the earlier tab, with `before`'s alignment and practice, its place back.
    // `inTrash`: the replaced tab went to the trash as well (a song file's update puts it there).
    void tabReplaced(const Song& before, const std::optional<std::string>& kept, const std::optional<std::string>& keptAs,
                     bool inTrash = false);
    // Whether the song's originalTabFileName names such a copy of a tab that is in the trash as well,
    // not a tab from before the user's fixes. Known in this run only: after a restart the copy counts
    // as the tab from before the fixes.
    bool keepsTrashedTab(const Song& song) const;

signals:
    void songsChanged();
    // A new tab is in the song's folder and record (attachTab), whoever asked for it: a screen that
    // shows the song takes it in place.
    void tabAttached(const QString& songId);

private:
    // A song named by the title (cleaned, and split when it carries its artist), added now.
    static Song newSong(const std::string& title, const std::optional<std::string>& artist);
    // The new song an audio file makes: named by the title, else by the file's name.
    static Song newAudioSong(const std::filesystem::path& file, const std::optional<std::string>& title,
                             const std::optional<std::string>& artist);
    // Builds the song's folder (recording and record) under a hidden name, then moves it into place.
    Result<Song> addSong(const Song& song, const std::optional<std::filesystem::path>& recording);
    // Moves an incoming file (already copied into the folder) to its name and saves the record,
    // in whichever order keeps the old files intact until the new record is safely written.
    Result<void> swapInAndSave(const std::filesystem::path& incoming, const std::string& name,
                               const std::vector<std::string>& oldNames, const Song& updated);
    // replaceAudio's main-thread step: the copy `incoming` becomes the recording of `current`.
    Result<Song> replaceAudioWith(const std::filesystem::path& incoming, const std::string& extension,
                                  const Song& current);
    struct Incoming {
        std::filesystem::path file;  // a hidden copy in the song's folder
        std::string name;            // the name it takes there
        bool large = false;          // a recording: should it go again, its blocks are freed on a worker
    };
    Result<void> swapInAndSave(std::vector<Incoming> incoming, const std::vector<std::string>& oldNames,
                               const Song& updated);
    // A new tab copied into the song's folder under a hidden name, with a copy of the song's file
    // `keep` (its tab, or the copy kept before the tab) as the one "Undo all fixes" brings back.
    struct TabCopies {
        Incoming tab;
        std::optional<Incoming> kept;
        void drop() const;
    };
    // Touches no library state, so it runs on any thread.
    static Result<TabCopies> copyTabIn(const std::filesystem::path& file, const std::filesystem::path& songFolder,
                                       const std::optional<std::string>& keep);
    // The copies take their names with the record; the song as saved and the name the kept tab took.
    Result<std::pair<Song, std::optional<std::string>>> installTabCopies(const TabCopies& copies, const Song& song);
    // saveFixedTab's main-thread step: the copies take their names in `current`.
    Result<Song> saveFixedTabCopies(const TabCopies& copies, Song current);
    // attachTab's main-thread step.
    Result<Song> attachTabCopies(const TabCopies& copies, const Song& before,
                                 const std::optional<std::string>& sourceURL);
    // The tab an attach replaced, while the page has not read the new one.
    struct ReplacedTab {
        Song before;         // the record as it was before the attach
        std::string keptAs;  // the copy of that tab, named by the record as its originalTabFileName
        std::string name;    // the name that tab takes back
        bool inTrash = false;  // the tab is in the trash as well
    };
    // A new tab, or one the user changed: what the page said of the one before no longer holds.
    void tabChanged(const Uuid& id, std::optional<ReplacedTab> replaced);
    // Puts the replaced tab back in place of the refused one the song names: the copy is made on a
    // worker; then the tab first (where both share a name the record stays true), one save of the
    // record, then the rest goes. Nothing when the song's tab changed meanwhile.
    QFuture<std::optional<Song>> putBackReplacedTab(const ReplacedTab& replaced, const Uuid& id);
    Result<Song> putBackReplacedTabCopy(const ReplacedTab& replaced, const std::filesystem::path& incoming,
                                        const Song& current);
    // The song's tab as the tab steps read it: whether it is listed, its tab and its kept original.
    struct TabState {
        bool listed = false;
        std::optional<std::string> tab;
        std::optional<std::string> kept;
        bool operator==(const TabState&) const = default;
    };
    TabState tabState(const Uuid& id) const;
    // Runs `step` once the tab steps asked for before it have ended, so they land in the order asked.
    template <class T>
    QFuture<T> inTabTurn(std::function<QFuture<T>()> step);
    // saveFixedTab and restoreOriginalTab, run in their turn.
    QFuture<Result<Song>> saveFixedTabNow(std::shared_ptr<const std::string> bytes, const Song& song);
    QFuture<Result<Song>> restoreOriginalTabNow(const Song& song);

    void swapIn(std::vector<Song> songs);
    // Reads the one song folder again, as a reload would, and puts the song in its sorted place (or
    // takes it off the list when the folder holds no song any more).
    void relist(const Uuid& id);
    // Swaps in a list read while `listing` was current; one read when another list came in meanwhile
    // is read again, since each may lack the other's change.
    QFuture<void> swapInCurrent(std::vector<Song> songs, int listing);

    std::filesystem::path root_;
    std::vector<Song> songs_;
    int listings_ = 0;  // lists swapped in so far
    Catalog* catalog_ = nullptr;
    QPointer<Backup> backup_;
    // What the notation page has said of each song's tab in this run.
    struct TabCheck {
        int change = 0;
        std::optional<ReplacedTab> replaced;
        bool unreadable = false;
    };
    std::map<Uuid, TabCheck> tabChecks_;
    QFuture<void> tabTurn_ = QtFuture::makeReadyFuture();  // the end of the last tab step asked for
};

}  // namespace harmolade
