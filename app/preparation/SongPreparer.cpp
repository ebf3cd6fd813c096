#include "app/preparation/SongPreparer.h"

#include <algorithm>
#include <system_error>

#include <QCoreApplication>
#include <QPointer>

#include "app/preparation/IdleSleepInhibitor.h"
#include "app/shell/Catalog.h"
#include "app/shell/LongWork.h"
#include "app/shell/SongLibrary.h"
#include "core/audio/AudioFileDecoder.h"
#include "core/audio/AudioFilePCMSource.h"
#include "core/audio/AudioFileStemSink.h"
#include "core/separation/StemSeparator.h"
#include "core/Uuid.h"
#include "shared/AppPaths.h"

namespace harmolade {

namespace fs = std::filesystem;

namespace {

constexpr double kSampleRate = 44100;
constexpr double kOverlap = 0.25;

// Runs `work` on the main thread unless the preparer is gone by then.
template <class Work>
void onMainThread(QPointer<SongPreparer> preparer, Work work) {
    QMetaObject::invokeMethod(
        qApp, [preparer, work = std::move(work)]() mutable {
            if (preparer) work(*preparer);
        },
        Qt::QueuedConnection);
}

}  // namespace

SongPreparer::SongPreparer(SongLibrary& library, SeparationModelLoader loadModel, Catalog* catalog,
                           std::unique_ptr<IdleSleepInhibitor> inhibitor, QObject* parent)
    : QObject(parent),
      library_(library),
      loadModel_(std::move(loadModel)),
      catalog_(catalog),
      inhibitor_(inhibitor ? std::move(inhibitor) : std::make_unique<IdleSleepInhibitor>()) {}

SongPreparer::~SongPreparer() {
    if (run_) run_->stop.request_stop();
}

std::optional<SongPreparer::Status> SongPreparer::status(const Uuid& id) const {
    const auto found = status_.find(id);
    if (found == status_.end()) return std::nullopt;
    return found->second;
}

bool SongPreparer::needsStems(const Song& song) {
    if (song.stemsReady) return false;
    return !(song.audioFileName.empty() && song.youtubeID);
}

void SongPreparer::prepare(const Song& song) {
    if (!needsStems(song)) return;
    if (const auto current = status(song.id); current && current->kind != Status::Kind::failed) return;
    status_[song.id] = Status::queued();
    queue_.push_back(song.id);
    startNext();
    emit statusChanged();
}

void SongPreparer::cancel(const Uuid& id) {
    queue_.erase(std::remove(queue_.begin(), queue_.end(), id), queue_.end());
    // The run goes on to the end of its segment; the next song starts once it has ended.
    if (run_ && run_->id == id) run_->stop.request_stop();
    if (status_.erase(id) > 0) emit statusChanged();
}

void SongPreparer::resumePending() {
    // A copy: preparing a song never saves, but the list must not change under the loop.
    const std::vector<Song> songs = library_.songs();
    for (const Song& song : songs)
        if (needsStems(song)) prepare(song);
}

bool SongPreparer::isRunningStatus(const Uuid& id) const {
    const auto current = status(id);
    return run_ && run_->id == id && current && current->kind == Status::Kind::running;
}

void SongPreparer::startNext() {
    while (!run_ && !queue_.empty()) {
        const Uuid id = queue_.front();
        queue_.pop_front();
        const auto song = library_.song(id);
        // Gone from the library, or given stems meanwhile (a run that was cancelled too late to stop
        // finished while the song waited here again): nothing to do.
        if (!song || !needsStems(*song)) {
            status_.erase(id);
            continue;
        }

        const fs::path folder = library_.folder(id);
        const fs::path recording = folder / song->audioFileName;
        const fs::path stems = folder / "stems";
        run_ = Run{id, ++runs_, std::stop_source()};
        status_[id] = Status::running(0);
        inhibitor_->hold(QStringLiteral("Separating a song"));

        const QPointer<SongPreparer> self(this);
        const std::uint64_t serial = run_->serial;
        startLongWork([self, serial, recording, stems, loadModel = loadModel_, stop = run_->stop.get_token()] {
            const Progress progress = [self, serial](double fraction) {
                onMainThread(self, [serial, fraction](SongPreparer& preparer) { preparer.applyProgress(serial, fraction); });
            };
            Outcome outcome{separate(recording, stems, loadModel, progress, stop), std::nullopt};
            if (outcome.result) outcome.duration = audioDuration(recording);
            onMainThread(self, [serial, outcome = std::move(outcome)](SongPreparer& preparer) mutable {
                preparer.finish(serial, std::move(outcome));
            });
        });
    }
}

void SongPreparer::applyProgress(std::uint64_t serial, double fraction) {
    // Only the run out now, and only while its song still shows it running: a report that arrives
    // after a cancellation or a failure brings nothing back.
    if (!run_ || run_->serial != serial || !isRunningStatus(run_->id)) return;
    auto& current = status_[run_->id];
    if (current.fraction == fraction) return;
    current.fraction = fraction;
    emit statusChanged();
}

void SongPreparer::finish(std::uint64_t serial, Outcome outcome) {
    if (!run_ || run_->serial != serial) return;
    const Uuid id = run_->id;
    // Only this run's own status is settled here. A song that was cancelled and prepared again while
    // its run was ending keeps its new "queued" status and its place in the queue.
    const bool ownStatus = isRunningStatus(id);
    run_.reset();
    inhibitor_->release();

    if (!outcome.result) {
        if (ownStatus) {
            if (SeparationCancelled::matches(outcome.result.error()))
                status_.erase(id);
            else
                status_[id] = Status::failed(outcome.result.error().message);
        }
    } else {
        if (ownStatus) status_.erase(id);
        if (auto song = library_.song(id)) {
            song->stemsReady = true;
            // A failed save leaves the stems in place and the record not ready, so the song is
            // separated again at the next start.
            (void)library_.save(*song);
            if (catalog_) catalog_->reportRecording(*song, library_.stems(*song), outcome.duration);
        }
    }
    startNext();
    emit statusChanged();
}

Result<void> SongPreparer::separate(const fs::path& recording, const fs::path& stems, const SeparationModelLoader& loadModel,
                                    const Progress& progress, std::stop_token stop) {
    auto model = loadModel();
    if (!model) return model.error();
    const auto temporaryFolder = paths::privateTemporaryFolder();
    if (!temporaryFolder) return temporaryFolder.error();
    const auto configuration = (*model)->configuration();

    const fs::path partial = fs::path(stems).concat(".partial");
    {
        auto source = AudioFilePCMSource::open(recording, kSampleRate, *temporaryFolder, stop);
        if (!source) return stop.stop_requested() ? SeparationCancelled::error() : source.error();
        std::error_code ignored;
        fs::remove_all(partial, ignored);  // what an earlier run left
        auto sink = AudioFileStemSink::create(partial, configuration.sources, kSampleRate);
        if (!sink) return sink.error();
        StemSeparator separator(*model, kOverlap, true);
        const auto report = [&progress](const SeparationProgress& done) {
            if (progress) progress(done.fraction());
        };
        const auto isCancelled = [&stop] { return stop.stop_requested(); };
        if (auto separated = separator.run(*source, *sink, report, isCancelled); !separated) return separated;
        // Every stem file is complete before the folder takes the place of the old stems.
        if (auto finished = sink->finish(); !finished) return finished;
    }

    // The old stems go aside in one step rather than file by file, so a crash leaves either the old
    // stems or the new ones whole, or none; what is aside is removed after, or swept at the next start.
    const fs::path aside = fs::path(stems).parent_path() / (".incoming-" + Uuid::random().toString());
    std::error_code ignored;
    fs::rename(stems, aside, ignored);  // fails harmlessly when there are none
    std::error_code moved;
    fs::rename(partial, stems, moved);
    if (moved) {
        fs::rename(aside, stems, ignored);
        return makeError("SongPreparer", "Couldn't put the stems in place: " + moved.message());
    }
    fs::remove_all(aside, ignored);
    return {};
}

}  // namespace harmolade
