#include "app/preparation/ImportQueue.h"

#include <algorithm>

#include <QtConcurrent/QtConcurrentRun>

#include "app/account/Analytics.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/LongWork.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/SongMetadata.h"
#include "core/audio/AudioFileDecoder.h"

namespace harmolade {

namespace {

QFuture<Result<Song>> readyResult(Result<Song> result) { return QtFuture::makeReadyFuture(std::move(result)); }

// The title the song will take, for its row while it is added.
std::string rowTitle(const std::filesystem::path& file, const std::optional<std::string>& title) {
    std::string name = title ? *title : file.stem().string();
    std::replace(name.begin(), name.end(), '_', ' ');
    return Song::cleanedTitle(name);
}

}  // namespace

ImportQueue::ImportQueue(SongLibrary& library, SongPreparer& preparer, Analytics& analytics, SongMetadata& metadata,
                         Check check, QObject* parent)
    : QObject(parent),
      library_(library),
      preparer_(preparer),
      analytics_(analytics),
      metadata_(metadata),
      check_(check ? std::move(check) : Check([](const std::filesystem::path& file, std::stop_token stop) {
          return decodedAudioDuration(file, std::move(stop));
      })) {}

// A check still running is asked to stop, so the application's end does not wait for the rest of a
// long recording's decode; what it finds goes nowhere: nothing was added yet. The futures of the
// additions not ended are canceled.
ImportQueue::~ImportQueue() { stop_.request_stop(); }

std::string ImportQueue::addedFrom(const std::string& source) {
    if (source.rfind("server", 0) == 0) return "server";
    if (source == "library") return "library";
    return "file";
}

QFuture<Result<Song>> ImportQueue::add(const std::filesystem::path& file, const std::optional<std::string>& title,
                                       const std::optional<std::string>& artist, const std::string& source) {
    Addition addition{Uuid::random(), file, title, artist, source, std::make_shared<QPromise<Result<Song>>>()};
    addition.promise->start();
    QFuture<Result<Song>> future = addition.promise->future();
    adding_.append({addition.row, rowTitle(file, title), 0});
    waiting_.push_back(std::move(addition));
    startNext();
    return future;
}

void ImportQueue::startNext() {
    // In turn: each addition starts once the one asked for before it has ended, whether it failed or not.
    if (running_ || waiting_.empty()) return;
    running_ = true;
    const Addition addition = waiting_.front();
    waiting_.pop_front();
    run(addition).then(this, [this, addition](const Result<Song>& result) {
        // A check that failed at once can end before its continuation was attached, within add() itself:
        // the addition ends on a later turn of the event loop, so its row shows from the call on.
        QMetaObject::invokeMethod(this, [this, addition, result] { end(addition, result); }, Qt::QueuedConnection);
    });
}

void ImportQueue::end(const Addition& addition, const Result<Song>& result) {
    adding_.remove(addition.row);
    addition.promise->addResult(result);
    addition.promise->finish();
    running_ = false;
    startNext();
}

QFuture<Result<Song>> ImportQueue::run(const Addition& addition) {
    // A file that does not decode whole (not audio, cut short, empty) would make a song that can never be
    // prepared: it is refused before anything is added. The decode reads the whole file, so it runs
    // off the main thread.
    return QtConcurrent::run(&longWorkPool(),
                             [check = check_, file = addition.file, stop = stop_.get_token()] { return check(file, stop); })
        .then(this,
              [this, addition](const Result<double>& checked) -> QFuture<Result<Song>> {
                  if (!checked)
                      return readyResult(makeError(kErrorDomain, "That file isn't an audio file Harmolade can open.", kNotAudio));
                  return library_
                      .addAudioFileOffMainThread(addition.file, addition.title, addition.artist, addedFrom(addition.source))
                      .then(this, [this, addition](const Result<Song>& song) -> Result<Song> {
                          if (!song) return song.error();
                          return finish(addition, *song);
                      });
              })
        .unwrap();
}

Result<Song> ImportQueue::finish(const Addition& addition, const Song& song) {
    analytics_.capture(AnalyticsEvent::songAdded, {{"source", addition.source}});
    preparer_.prepare(song);
    // Started on the next turn of the event loop; nobody waits for it.
    QMetaObject::invokeMethod(this, [this] { (void)metadata_.backfill(library_); }, Qt::QueuedConnection);
    return song;
}

}  // namespace harmolade
