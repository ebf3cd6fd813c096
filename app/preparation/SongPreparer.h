#pragma once
// The separation queue: turns songs' recordings into stems, one song at a time, with a status per
// song that the views and the analysis queue observe. A run reads the recording, separates it into
// "stems.partial" segment by segment, and only when every stem is complete replaces "stems" with it;
// then the song's stems are marked ready and the recording is reported to the catalogue.
//
// State lives on the main thread; a run works on the global thread pool and hands its outcome back
// through a queued call that is dropped once the preparer is gone. Nothing is stored: after a
// restart resumePending() queues every song that still has no stems.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QObject>

#include "app/preparation/BundledModels.h"
#include "app/preparation/IdleSleepInhibitor.h"
#include "app/shell/LongWork.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

class Catalog;
class SongLibrary;

class SongPreparer : public QObject {
    Q_OBJECT

public:
    struct Status {
        enum class Kind { queued, running, failed };
        Kind kind = Kind::queued;
        double fraction = 0;  // done, while running
        std::string message;  // the error's description, when failed

        static Status queued() { return {}; }
        static Status running(double fraction) { return {Kind::running, fraction, {}}; }
        static Status failed(std::string message) { return {Kind::failed, 0, std::move(message)}; }
        bool operator==(const Status&) const = default;
    };

    using Progress = std::function<void(double fraction)>;

    // Without an inhibitor, one on the system bus keeps the computer awake during a run. Without a
    // catalogue nothing is reported.
    SongPreparer(SongLibrary& library, SeparationModelLoader loadModel, Catalog* catalog = nullptr,
                 std::unique_ptr<IdleSleepInhibitor> inhibitor = nullptr, QObject* parent = nullptr);
    // A run still out is asked to stop at its next block; its outcome is dropped.
    ~SongPreparer() override;

    // The catalogue that hears of prepared recordings from now on; null: none.
    void setCatalog(Catalog* catalog) { catalog_ = catalog; }

    const std::map<Uuid, Status>& status() const { return status_; }
    std::optional<Status> status(const Uuid& id) const;
    // A run is out.
    bool isBusy() const { return run_.has_value(); }
    const IdleSleepInhibitor& sleepInhibitor() const { return *inhibitor_; }

    // Queues the song when it needs stems and is neither queued nor running (a failed song is queued
    // again, at the end), and starts it when nothing runs.
    void prepare(const Song& song);
    // Takes the song out of the queue, asks its run to stop if it is running, and removes its status.
    void cancel(const Uuid& id);
    // Queues every song of the library that needs stems, in the library's (title) order.
    void resumePending();

    // Not ready yet, and not a video song without a recording (which is never separated).
    static bool needsStems(const Song& song);

    // The body of a run, on a worker thread: separates `recording` into "<stems>.partial", with one
    // file per source of the model, then puts it in place of `stems`. Asked through `stop`, it ends at
    // its next block (of the decode, of the statistics, a segment) with SeparationCancelled. On an
    // error or a cancellation `stems` is left as it was and the partial folder stays until the next
    // run of the song.
    static Result<void> separate(const std::filesystem::path& recording, const std::filesystem::path& stems,
                                 const SeparationModelLoader& loadModel, const Progress& progress, std::stop_token stop);

signals:
    void statusChanged();

private:
    struct Run {
        Uuid id;
        std::uint64_t serial = 0;
        std::stop_source stop;
    };
    struct Outcome {
        Result<void> result;
        std::optional<double> duration;  // of the recording, after a success
    };

    void startNext();
    void applyProgress(std::uint64_t serial, double fraction);
    void finish(std::uint64_t serial, Outcome outcome);
    // The song's status is the running status of the run out now.
    bool isRunningStatus(const Uuid& id) const;

    SongLibrary& library_;
    SeparationModelLoader loadModel_;
    Catalog* catalog_;
    std::unique_ptr<IdleSleepInhibitor> inhibitor_;
    std::map<Uuid, Status> status_;
    std::deque<Uuid> queue_;
    std::optional<Run> run_;
    std::uint64_t runs_ = 0;
    StopWhenQuitting stopWhenQuitting_{quittingToken(), [this] {
        if (run_) run_->stop.request_stop();
    }};
};

}  // namespace harmolade
