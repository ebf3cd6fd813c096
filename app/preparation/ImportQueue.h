#pragma once
// The one entry through which an audio file becomes a new song: the library adds it, the source is
// recorded, analytics hears of it, the separation queue takes it and the metadata look-up starts.
// Main thread; the whole-file check and the copy run on the long-work pool, one addition after
// another in the order they were asked for.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUrl>

#include "app/preparation/IncomingSongFiles.h"
#include "app/shell/LongWork.h"
#include "core/Result.h"
#include "shared/Song.h"

namespace harmolade {

class Analytics;
class SongLibrary;
class SongMetadata;
class SongPreparer;

class ImportQueue : public QObject {
    Q_OBJECT

public:
    // Reads the whole file: its audio's length, or why it is no recording a song can be made of. Runs
    // on a worker thread; asked through the token to stop when the queue goes, it ends early.
    using Check = std::function<Result<double>(const std::filesystem::path&, std::stop_token)>;

    // `check`: empty for the strict decode of the whole file.
    ImportQueue(SongLibrary& library, SongPreparer& preparer, Analytics& analytics, SongMetadata& metadata,
                Check check = {}, QObject* parent = nullptr);
    ~ImportQueue() override;

    static constexpr const char* kErrorDomain = "ImportQueue";
    // The code of the refusal of a file that does not decode to audio (nothing is added).
    static constexpr int kNotAudio = 1;
    // What a song being added says in the library while its file is read.
    static constexpr const char* kAddingText = "Adding…";

    // `source`: "file", "library", or "server_" and the server kind; stored reduced in `addedFrom`.
    // The file must decode whole to audio of some length. The addition starts once the ones asked for
    // before it have ended; the future ends on the main thread with the new song or the refusal.
    QFuture<Result<Song>> add(const std::filesystem::path& file, const std::optional<std::string>& title,
                              const std::optional<std::string>& artist, const std::string& source);

    // The songs being added, one row each in order, from the call until its future ends: the title
    // the song will take, no fraction.
    IncomingSongFiles* addingRows() { return &adding_; }
    bool isBusy() const { return adding_.count() > 0; }

    // "server" for a source that begins with "server", "library" for "library", else "file".
    static std::string addedFrom(const std::string& source);

private:
    struct Addition {
        Uuid row;
        std::filesystem::path file;
        std::optional<std::string> title;
        std::optional<std::string> artist;
        std::string source;
        std::shared_ptr<QPromise<Result<Song>>> promise;
    };
    void startNext();
    QFuture<Result<Song>> run(const Addition& addition);
    Result<Song> finish(const Addition& addition, const Song& song);
    void end(const Addition& addition, const Result<Song>& result);

    SongLibrary& library_;
    SongPreparer& preparer_;
    Analytics& analytics_;
    SongMetadata& metadata_;
    Check check_;
    IncomingSongFiles adding_;
    std::deque<Addition> waiting_;  // in the order asked for; the running one is not among them
    bool running_ = false;
    std::stop_source stop_;  // asked when the queue goes or quitting begins: a check still running ends early
    StopWhenQuitting stopWhenQuitting_{quittingToken(), [this] { stop_.request_stop(); }};
};

}  // namespace harmolade
