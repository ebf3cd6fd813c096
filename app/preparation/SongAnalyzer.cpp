/*
 * Moves each song through a queue to a finished analysis. scan() compares the song list with the
 * records on disk and fills analyses_, status_ and queue_; startNext() hands the front song to a
 * pool thread, where analyze() works on copies only; finish() takes the outcome on the main
 * thread, publishes it and calls startNext() again. running_ keeps it to one job at a time.
 * status_ holds songs that are queued, running or failed, so a finished song is found in analyses_
 * alone.
 */
#include "app/preparation/SongAnalyzer.h"

#include <algorithm>
#include <system_error>

#include <QCoreApplication>
#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include "app/account/AccountStore.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/LongWork.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/VideoCharts.h"
#include "core/analysis/ChordAnalysis.h"
#include "core/audio/AudioFileDecoder.h"
#include "core/audio/AudioFilePCMSource.h"
#include "shared/AppPaths.h"

Q_LOGGING_CATEGORY(lcAnalysis, "org.harmolade.Harmolade.analysis")

namespace harmolade {

namespace fs = std::filesystem;

namespace {

std::optional<Uuid> accountID(const AccountStore& account) {
    if (!account.account()) return std::nullopt;
    return account.account()->id;
}

fs::path recordFile(const SongLibrary& library, const Song& song) {
    return library.folder(song.id) / std::string(kAnalysisFileName);
}

// Video "abc" with a version 3 record gives "abc#3", so a record of another version has a key of
// its own and is not taken for one already sent.
std::string videoKey(const std::string& videoID, const SongAnalysis& analysis) {
    return videoID + "#" + std::to_string(analysis.version);
}

// Artist and title go in as they are, "#" and "|" included.
std::string songKey(const Song& song, const SongAnalysis& analysis) {
    return song.id.toString() + "#" + std::to_string(analysis.version) + "#" + song.artist.value_or("") + "|" + song.title;
}

}  // namespace

SongAnalyzer::SongAnalyzer(SongLibrary& library, SongPreparer& preparer, AccountStore& account, Settings& settings,
                           VideoCharts* charts, SongAnalysisLoader loadAnalysis, QObject* parent)
    : QObject(parent),
      library_(library),
      preparer_(preparer),
      account_(account),
      settings_(settings),
      charts_(charts),
      loadAnalysis_(std::move(loadAnalysis)),
      accountID_(accountID(account)) {
    connect(&library_, &SongLibrary::songsChanged, this, &SongAnalyzer::scheduleScan);
    connect(&preparer_, &SongPreparer::statusChanged, this, &SongAnalyzer::scheduleStart);
    // accountID_ already holds the current id here, so a signal that reports the same account
    // again does nothing.
    connect(&account_, &AccountStore::accountChanged, this, &SongAnalyzer::accountChanged);
    // As if the current list and status map had just been published.
    scheduleScan();
    scheduleStart();
}

// The destructor does not wait for the job: that holds its own token and a QPointer, and analyze()
// looks at the token once more before it writes.
SongAnalyzer::~SongAnalyzer() { stop_.request_stop(); }

std::optional<SongAnalyzer::Status> SongAnalyzer::status(const Uuid& id) const {
    const auto found = status_.find(id);
    if (found == status_.end()) return std::nullopt;
    return found->second;
}

const SongAnalysis* SongAnalyzer::analysis(const Uuid& id) const {
    const auto found = analyses_.find(id);
    return found == analyses_.end() ? nullptr : &found->second;
}

// Several changes in one turn of the event loop make one pass, over the list as it is by then.
void SongAnalyzer::scheduleScan() {
    if (scanScheduled_) return;
    scanScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so that a change of the list during scan() schedules
            // another one.
            scanScheduled_ = false;
            scan(library_.songs());
        },
        Qt::QueuedConnection);
}

void SongAnalyzer::scheduleStart() {
    if (startScheduled_) return;
    startScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            startScheduled_ = false;
            startNext();
        },
        Qt::QueuedConnection);
}

void SongAnalyzer::accountChanged() {
    // Only a change of the account's id counts: the lookups asked for one account are asked anew for
    // the next.
    const auto id = accountID(account_);
    if (id == accountID_) return;
    accountID_ = id;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared in the queued call, just before the scan, so marks set by a pass that was
            // already waiting are dropped too.
            chartsAsked_.clear();
            scan(library_.songs());
        },
        Qt::QueuedConnection);
}

void SongAnalyzer::prioritize(const Uuid& id) {
    const auto found = std::find(queue_.begin(), queue_.end(), id);
    // The running song has left queue_ already, so asking for it changes nothing.
    if (found == queue_.end() || found == queue_.begin()) return;
    queue_.erase(found);
    queue_.push_front(id);
}

std::optional<std::string> SongAnalyzer::failureAdvice(const Uuid& id) const {
    const auto found = advice_.find(id);
    // retry() leaves the old advice in the map, so the status has to be tested as well: a song
    // queued again gives none until it fails anew.
    if (status(id) != Status::failed || found == advice_.end()) return std::nullopt;
    return found->second;
}

void SongAnalyzer::retry(const Uuid& id) {
    if (status(id) != Status::failed) return;
    status_[id] = Status::queued;
    queue_.push_back(id);
    emit statusChanged();
    startNext();
}

void SongAnalyzer::scan(const std::vector<Song>& songs) {
    std::set<Uuid> present;
    for (const Song& song : songs) present.insert(song.id);
    // Only the analyses of removed songs go here. Their queue entries stay until startNext()
    // reaches them and finds no song.
    bool analysesChanged = std::erase_if(analyses_, [&](const auto& entry) { return !present.contains(entry.first); }) > 0;
    bool statusChanged = false;

    for (const Song& song : songs) {
        if (song.audioFileName.empty()) continue;
        const fs::path record = recordFile(library_, song);
        if (analyses_.contains(song.id)) {
            std::error_code ec;
            // Only the file's existence is tested: while a record is in memory, a changed file is
            // not read again.
            if (fs::exists(record, ec)) continue;
            analyses_.erase(song.id);  // deleted from disk: made again
            analysesChanged = true;
        }
        // Queued, running and failed songs are left as they are. A failed one gets back into the
        // queue through retry() alone, so a recording that can't be analysed is not tried again at
        // every pass.
        if (status_.contains(song.id)) continue;
        // Anything that is not a readable record of the current version counts as missing.
        if (auto stored = readSongAnalysis(record); stored && stored->isCurrent()) {
            analyses_[song.id] = std::move(*stored);
            analysesChanged = true;
            continue;
        }
        status_[song.id] = Status::queued;
        queue_.push_back(song.id);
        statusChanged = true;
    }
    // The local flags hide the signals of the same names, hence this->. Each signal goes out at
    // most once per pass, after the maps are complete.
    if (analysesChanged) emit this->analysesChanged();
    if (statusChanged) emit this->statusChanged();

    for (const Song& song : songs) {
        // A song with both a recording and a video id takes this branch: its own record is
        // offered, and no chart is looked up for it.
        if (!song.audioFileName.empty() || !song.youtubeID) {
            if (const auto* record = analysis(song.id)) shareChart(*record, song, std::nullopt);
        } else {
            loadVideoChart(song, *song.youtubeID);
        }
    }
    startNext();
}

void SongAnalyzer::startNext() {
    // The loop goes round again only when the song taken was gone; once running_ is set, it ends.
    while (!running_ && !queue_.empty()) {
        const Uuid id = queue_.front();
        queue_.pop_front();
        const auto song = library_.song(id);
        if (!song) {
            status_.erase(id);
            emit statusChanged();
            continue;
        }
        const fs::path recording = library_.folder(id) / song->audioFileName;
        const fs::path record = recordFile(library_, *song);
        running_ = id;
        status_[id] = Status::running;
        emit statusChanged();

        const QPointer<SongAnalyzer> self(this);
        // The job gets copies of all it needs, so it reads no member from the pool thread.
        startLongWork([self, id, recording, record, loadAnalysis = loadAnalysis_, stop = stop_.get_token()] {
            auto outcome = analyze(recording, record, loadAnalysis, stop);
            // Posted to qApp because the analyzer may be gone by now. self is tested on the main
            // thread, where the analyzer lives, so it can't disappear between the test and the
            // call.
            QMetaObject::invokeMethod(
                qApp,
                [self, id, outcome = std::move(outcome)]() mutable {
                    if (self) self->finish(id, std::move(outcome));
                },
                Qt::QueuedConnection);
        });
    }
}

void SongAnalyzer::finish(const Uuid& id, Result<Job> outcome) {
    // Released first: every path below ends in startNext(), which does nothing while running_ is
    // set.
    running_.reset();
    if (!outcome) {
        // A song removed while its job ran (whose folder went with it) leaves nothing behind.
        if (!library_.song(id)) {
            status_.erase(id);
            emit statusChanged();
            startNext();
            return;
        }
        status_[id] = Status::failed;
        // Advice from an earlier attempt is dropped when this failure has none, or it would be
        // shown for the wrong error.
        if (auto advice = bundledModels::analysisModelAdvice(outcome.error()))
            advice_[id] = std::move(*advice);
        else
            advice_.erase(id);
        qCCritical(lcAnalysis, "analysis failed: %s", outcome.error().message.c_str());
        emit statusChanged();
        startNext();
        return;
    }
    status_.erase(id);
    advice_.erase(id);
    // On a first analysis, listeners see the song with neither a status nor a record at this
    // point; the record follows with analysesChanged().
    emit statusChanged();
    // A song removed while its job ran keeps nothing in memory; its record file was written anyway.
    if (const auto song = library_.song(id)) {
        analyses_[id] = outcome->analysis;
        emit analysesChanged();
        shareChart(outcome->analysis, *song, outcome->duration);
    }
    startNext();
}

Result<SongAnalyzer::Job> SongAnalyzer::analyze(const fs::path& recording, const fs::path& record,
                                                const SongAnalysisLoader& loadAnalysis, std::stop_token stop) {
    // The networks come first, so a missing model file fails the job before the recording is
    // decoded.
    auto runAnalysis = loadAnalysis();
    if (!runAnalysis) return runAnalysis.error();
    auto samples = loadMono(recording, stop);
    if (!samples) return samples.error();
    auto analysis = (*runAnalysis)(*samples, stop);
    if (!analysis) return analysis.error();
    // A runner that took no notice of the token: its record is not written all the same.
    if (stop.stop_requested()) return ChordAnalysis::stopped();
    if (auto written = writeSongAnalysis(record, *analysis); !written) return written.error();
    // 441,000 samples at 44,100 Hz give 10 seconds.
    return Job{std::move(*analysis), static_cast<double>(samples->size()) / kSampleRate};
}

Result<std::vector<float>> SongAnalyzer::loadMono(const fs::path& recording, std::stop_token stop) {
    const auto temporaryFolder = paths::privateTemporaryFolder();
    if (!temporaryFolder) return temporaryFolder.error();
    auto source = AudioFilePCMSource::open(recording, kSampleRate, *temporaryFolder, stop);
    // An opening that fails after a stop was asked counts as stopped, whatever error it gave.
    if (!source) return stop.stop_requested() ? ChordAnalysis::stopped() : source.error();
    const std::int64_t frames = source->frameCount();
    std::vector<float> mono(static_cast<std::size_t>(frames));
    // The last block is shorter: 2,500,000 frames are read as 1,048,576, 1,048,576 and 402,848.
    for (std::int64_t start = 0; start < frames; start += kMonoBlock) {
        if (stop.stop_requested()) return ChordAnalysis::stopped();
        const std::int64_t count = std::min(kMonoBlock, frames - start);
        auto block = source->read(start, count);
        if (!block) return block.error();
        const float* left = block->data();
        // The block is not interleaved: all left samples come first, then as many right ones.
        const float* right = left + count;
        float* out = mono.data() + start;
        // The mean, not the sum, keeps the result within the range of the two channels: 0.8 and
        // 0.4 give 0.6.
        for (std::int64_t i = 0; i < count; ++i) out[i] = (left[i] + right[i]) * 0.5F;
    }
    return mono;
}

bool SongAnalyzer::isSent(const std::string& entry) const {
    // Read afresh: the chart client appends to it after each accepted upload.
    return settings_.value(keys::videoChartsSent).contains(QString::fromStdString(entry));
}

void SongAnalyzer::shareChart(const SongAnalysis& analysis, const Song& song, std::optional<double> duration) {
    if (!charts_ || analysis.beats.empty()) return;
    bool offer = false;
    // One unsent chart is enough to go on. The song's key is looked at only when the video's gives
    // no reason to offer, and it needs an artist.
    if (song.youtubeID) {
        const auto entry = charts_->sentKey(videoKey(*song.youtubeID, analysis));
        offer = entry && !isSent(*entry);
    }
    if (!offer) {
        if (!song.artist || song.artist->empty()) return;
        const auto entry = charts_->sentKey(songKey(song, analysis));
        if (!entry || isSent(*entry)) return;
    }

    // Both cases become a future, so the upload below is written once. Finding the duration may
    // mean reading the whole recording, which is kept off the main thread.
    QFuture<std::optional<double>> known;
    if (duration) {
        known = QtFuture::makeReadyFuture(duration);
    } else {
        const fs::path recording = library_.folder(song.id) / song.audioFileName;
        known = QtConcurrent::run(&longWorkPool(), [recording] { return audioDuration(recording); });
    }
    VideoCharts* charts = charts_;
    // The record and song are captured as copies, since the entry in analyses_ may be replaced or
    // erased before the duration is known. With this as context, the continuation runs on the
    // analyzer's thread and not after its destruction.
    known.then(this, [this, charts, analysis, song](std::optional<double> seconds) {
        // Written as a negated comparison so that NaN is turned away along with zero and negative
        // values.
        if (!seconds || !(*seconds > 0)) return;
        QFuture<void> video = song.youtubeID ? charts->shareVideo(*song.youtubeID, analysis, *seconds)
                                             : QtFuture::makeReadyFuture();
        // The song's chart follows once the video's upload has ended, however it ended.
        video.then(this, [charts, analysis, song, seconds] { charts->shareSong(song, analysis, *seconds); });
    });
}

void SongAnalyzer::loadVideoChart(const Song& song, const std::string& videoID) {
    const fs::path folder = library_.folder(song.id);
    if (!analyses_.contains(song.id)) {
        // A stored chart is used whatever its version: it is not ours to make again.
        if (auto stored = readSongAnalysis(folder / std::string(kAnalysisFileName))) {
            analyses_[song.id] = std::move(*stored);
            emit analysesChanged();
        }
    }
    if (!charts_) return;
    // A song first asked without a duration has the mark "id#false"; once its duration is known
    // the mark is "id#true", which allows one more lookup.
    const std::string asked = song.id.toString() + "#" + (song.videoDuration ? "true" : "false");
    // Marked before the answer is in, so a lookup that finds nothing is not repeated by later
    // passes until the account changes.
    if (!chartsAsked_.insert(asked).second) return;

    const Uuid id = song.id;
    charts_->lookup(videoID, song).then(this, [this, id, folder](std::optional<SongAnalysis> chart) {
        if (!chart) return;
        // An equal chart causes neither a write nor a signal.
        if (const auto* held = analysis(id); held && *held == *chart) return;
        // A song that got a recording meanwhile is analysed from it instead.
        const auto current = library_.song(id);
        // The answer is also dropped when the song was removed or has lost its video id.
        if (!current || !current->audioFileName.empty() || !current->youtubeID) return;
        std::error_code ignored;
        // A failure here costs only the stored copy; the chart is still shown from memory.
        fs::create_directories(folder, ignored);
        (void)writeSongAnalysis(folder / std::string(kAnalysisFileName), *chart);  // kept in memory all the same
        analyses_[id] = std::move(*chart);
        emit analysesChanged();
    });
}

}  // namespace harmolade
