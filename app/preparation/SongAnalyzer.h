#pragma once
// The analysis queue: keeps every song with a recording analysed (beats, downbeats, chords, tuning),
// one song at a time. It watches the library's song list, loads each song's analysis.json for the
// views, queues every song without a record of the current version, and runs the job on the global
// thread pool. Records it loads or makes are offered for chart sharing, and songs made from a video
// (no recording) take a chart that other players shared instead of being analysed.
//
// State lives on the main thread; the job touches none of it and hands its outcome back through a
// queued call that is dropped once the analyzer is gone. Nothing is stored but the records.

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>

#include "app/preparation/BundledModels.h"
#include "app/shell/LongWork.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "core/analysis/SongAnalysis.h"
#include "shared/Song.h"

namespace harmolade {

class AccountStore;
class Settings;
class SongLibrary;
class SongPreparer;
class VideoCharts;

class SongAnalyzer : public QObject {
    Q_OBJECT

public:
    enum class Status { queued, running, failed };

    // What the job gives back: the record it wrote and the recording's duration in seconds.
    struct Job {
        SongAnalysis analysis;
        double duration = 0;
    };

    static constexpr double kSampleRate = 44100;
    // Frames read from the recording at a time by loadMono().
    static constexpr std::int64_t kMonoBlock = 1048576;

    // The first pass over the library and the first start follow on the next turn of the event loop.
    // Without `charts` nothing is shared or looked up.
    SongAnalyzer(SongLibrary& library, SongPreparer& preparer, AccountStore& account, Settings& settings,
                 VideoCharts* charts, SongAnalysisLoader loadAnalysis, QObject* parent = nullptr);
    // A job still out is asked to stop at its next block; it writes no record, and the song is
    // analysed again at the next start.
    ~SongAnalyzer() override;

    const std::map<Uuid, Status>& status() const { return status_; }
    std::optional<Status> status(const Uuid& id) const;
    // What to do about a song whose job failed for a missing network file ("put beat_this.onnx
    // into …"), or which file did not fit ("ill-fitting model chordnet.onnx: …"); nothing while it
    // has not failed, or failed for another reason.
    std::optional<std::string> failureAdvice(const Uuid& id) const;
    const std::map<Uuid, SongAnalysis>& analyses() const { return analyses_; }
    const SongAnalysis* analysis(const Uuid& id) const;
    // The waiting songs, next first.
    const std::deque<Uuid>& queue() const { return queue_; }

    // Moves a queued song to the front; the job out is not interrupted.
    void prioritize(const Uuid& id);
    // Queues a failed song again, at the end, and starts it when nothing runs.
    void retry(const Uuid& id);

    // One pass over the song list: drops records of songs that are gone, loads the records on disk,
    // queues the songs whose record is missing, unreadable or of another version, offers every
    // record for sharing and serves the video songs. The subscriptions call it.
    void scan(const std::vector<Song>& songs);

    // The job, off the main thread: the networks, the recording as mono samples, the analysis, the
    // record written atomically to `record`, and the duration of the samples. Asked through `stop`,
    // it fails at its next block and writes nothing.
    static Result<Job> analyze(const std::filesystem::path& recording, const std::filesystem::path& record,
                               const SongAnalysisLoader& loadAnalysis, std::stop_token stop = {});
    // The recording mixed down to mono at 44,100 Hz, read in blocks of kMonoBlock frames. Asked
    // through `stop`, it fails at its next block.
    static Result<std::vector<float>> loadMono(const std::filesystem::path& recording, std::stop_token stop = {});

    // Offers a song's record to the chart service unless it has no beats, nobody is signed in or its
    // charts were sent already. Without a duration the recording's is read first.
    void shareChart(const SongAnalysis& analysis, const Song& song, std::optional<double> duration);
    // A video song: its stored chart is loaded, and the chart shared for its video is looked up once
    // per account and per whether its video duration is known; a new chart replaces the stored one.
    void loadVideoChart(const Song& song, const std::string& videoID);

signals:
    void statusChanged();
    void analysesChanged();

private:
    void scheduleScan();
    void scheduleStart();
    void accountChanged();
    void startNext();
    void finish(const Uuid& id, Result<Job> outcome);
    bool isSent(const std::string& entry) const;

    SongLibrary& library_;
    SongPreparer& preparer_;
    AccountStore& account_;
    Settings& settings_;
    VideoCharts* charts_;
    SongAnalysisLoader loadAnalysis_;

    std::map<Uuid, Status> status_;
    std::map<Uuid, std::string> advice_;  // of failed songs, see failureAdvice()
    std::map<Uuid, SongAnalysis> analyses_;
    std::deque<Uuid> queue_;
    std::optional<Uuid> running_;
    std::set<std::string> chartsAsked_;
    std::optional<Uuid> accountID_;
    bool scanScheduled_ = false;
    bool startScheduled_ = false;
    std::stop_source stop_;  // asked when the analyzer goes, or as quitting begins
    StopWhenQuitting stopWhenQuitting_{quittingToken(), [this] { stop_.request_stop(); }};
};

}  // namespace harmolade
