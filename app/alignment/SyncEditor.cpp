/*
 * Lines up a tab's bars with a recording. Bars from the tab controller and its time map become
 * handles, and each edit goes to inputs_.commit as a whole new map. The editor keeps no current
 * map of its own: it reads the controller's, so an edit shows once that map has changed. appear()
 * resets everything and starts the fetches; showing_ numbers each appearance, and answers that
 * carry an older number are dropped. Waveforms are loaded on a worker pool, kept per source and
 * handed back on the main thread.
 */
#include "app/alignment/SyncEditor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QtConcurrent>

#include "app/shell/LongWork.h"
#include "app/shell/Theme.h"

namespace harmolade {

namespace {

// A lasting empty map, so that map() can return a reference even without a tab.
const TabTimeMap& noMap() {
    static const TabTimeMap empty;
    return empty;
}

}  // namespace

SyncEditor::SyncEditor(QObject* parent) : SyncEditor(Inputs{}, parent) {}

SyncEditor::SyncEditor(Inputs inputs, QObject* parent) : QObject(parent), inputs_(std::move(inputs)) {
    // Filling in the default here lets loadWaveform() call the loader without a check.
    if (!inputs_.loadWaveform) inputs_.loadWaveform = &Waveform::load;
    if (inputs_.player) connect(inputs_.player, &StemPlayer::isPlayingChanged, this, &SyncEditor::isPlayingChanged);
    if (inputs_.tab) connect(inputs_.tab, &TabController::timeMapChanged, this, &SyncEditor::changed);
}

SyncEditor::~SyncEditor() = default;

// ---- lifecycle ----

void SyncEditor::appear() {
    // Fetches and loads started by an earlier appearance still hold the old number. That is why
    // loading_ can be cleared below while such a load is running: its late result is ignored.
    ++showing_;
    const int showing = showing_;

    bars_.clear();
    beats_.clear();
    waveforms_.clear();
    loading_.clear();
    withoutWaveform_.clear();
    selected_.reset();
    undo_.clear();
    // Noted before the reset, because the signals are sent only after every field has its new
    // value; a listener never sees a half-reset editor.
    const bool sourceMoved = source_ != Source::mix;
    source_ = Source::mix;
    viewStart_ = 0;
    pointsPerSecond_ = kInitialZoom;
    if (sourceMoved) emit sourceChanged();
    emit beatsChanged();
    emit waveformChanged();
    emit viewStartChanged();
    emit pointsPerSecondChanged();
    emit changed();

    if (!inputs_.tab) {
        // Without a tab the same path runs with empty lists, so the view start is still set and
        // the mix still loads.
        tabFetched(showing, {}, {});
        return;
    }
    // Both questions go to the page before either answer is awaited.
    struct Fetched {
        std::optional<std::vector<PlayedBar>> bars;
        std::optional<std::vector<double>> beats;
    };
    auto fetched = std::make_shared<Fetched>();
    QPointer<SyncEditor> self(this);
    // Runs after each of the two answers and goes on only at the second, in whichever order they
    // come. The optionals tell an answer that is an empty list from one that has not arrived.
    const auto finish = [self, showing, fetched] {
        if (!self || !fetched->bars || !fetched->beats) return;
        self->tabFetched(showing, std::move(*fetched->bars), std::move(*fetched->beats));
    };
    // The controller answers on the main thread, so the continuations run there.
    inputs_.tab->barTimes().then([fetched, finish](std::vector<PlayedBar> bars) {
        fetched->bars = std::move(bars);
        finish();
    });
    inputs_.tab->beatTimes().then([fetched, finish](std::vector<double> beats) {
        fetched->beats = std::move(beats);
        finish();
    });
}

void SyncEditor::tabFetched(int showing, std::vector<PlayedBar> bars, std::vector<double> beats) {
    if (showing != showing_) return;
    bars_.clear();
    bars_.reserve(bars.size());
    for (const PlayedBar& bar : bars) bars_.push_back(TabBar{bar.start, bar.bar});
    beats_ = std::move(beats);
    emit beatsChanged();
    emit changed();
    // The view start is in recording time. It lies kOpensBefore ahead of the playing position, but
    // at 0 when the player is nearer the beginning than that or there is no player.
    setViewStart(std::max(0.0, (inputs_.player ? inputs_.player->currentTime() : 0.0) - kOpensBefore));
    loadWaveform(Source::mix);
}

// ---- state ----

void SyncEditor::setSource(Source source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    emit waveformChanged();
    loadWaveform(source);
}

void SyncEditor::setViewStart(double start) {
    if (start == viewStart_) return;
    viewStart_ = start;
    emit viewStartChanged();
}

void SyncEditor::setPointsPerSecond(double zoom) {
    if (zoom == pointsPerSecond_) return;
    pointsPerSecond_ = zoom;
    emit pointsPerSecondChanged();
}

void SyncEditor::setSelected(std::optional<double> selected) {
    if (selected == selected_) return;
    selected_ = selected;
    emit changed();
}

// ---- derived ----

const TabTimeMap& SyncEditor::map() const { return inputs_.tab ? inputs_.tab->timeMap() : noMap(); }

// Built anew on each call from the bars and the current map, so a handle kept across an edit can
// be out of date. The selection is therefore stored as a tab time and looked up again when needed.
std::vector<Handle> SyncEditor::handles() const {
    return syncHandles::of(bars_, map());
}

std::optional<Handle> SyncEditor::selectedHandle() const { return syncHandles::selected(handles(), selected_); }

std::vector<std::filesystem::path> SyncEditor::files(Source source) const {
    return syncEditorSource::files(source, inputs_.stems, inputs_.recording);
}

std::vector<SyncEditor::Source> SyncEditor::availableSources() const {
    std::vector<Source> sources;
    // The mix is listed even without files, since it is the source that appear() selects; the
    // others need at least one file.
    for (Source source : syncEditorSource::kAll)
        if (source == Source::mix || !files(source).empty()) sources.push_back(source);
    return sources;
}

QColor SyncEditor::color(Source source) { return syncEditorSource::color(source, Theme::current()); }

SharedWaveform SyncEditor::shownWaveform() const {
    const auto it = waveforms_.find(source_);
    return it != waveforms_.end() ? it->second : nullptr;
}

// Progress also shows before a load has begun, such as between appear() and tabFetched(). It ends
// with a waveform or with the source's entry in withoutWaveform_.
bool SyncEditor::showsProgress() const { return !shownWaveform() && !withoutWaveform_.contains(source_); }

double SyncEditor::recordingTime(double tabTime) const {
    return map().audioTime(tabTime);
}

// ---- waveforms ----

void SyncEditor::loadWaveform(Source source) {
    // A source whose load failed is in neither set, so choosing it again tries once more; its
    // failure mark is erased below so that progress shows meanwhile.
    if (waveforms_.contains(source) || loading_.contains(source)) return;
    std::vector<std::filesystem::path> sourceFiles = files(source);
    if (sourceFiles.empty()) {
        // Nothing to wait for: the strip area stays empty rather than showing progress forever.
        if (withoutWaveform_.insert(source).second && source == source_) emit waveformChanged();
        return;
    }
    withoutWaveform_.erase(source);
    loading_.insert(source);
    if (source == source_) emit waveformChanged();

    // The job takes copies of all it needs because it runs off the main thread. It only carries
    // this pointer along; the pointer is tested and used in the queued call on the main thread,
    // where the editor lives.
    QPointer<SyncEditor> self(this);
    // The result comes back through the application object, not the future: nothing waits on it.
    static_cast<void>(QtConcurrent::run(&longWorkPool(), [self, showing = showing_, source, load = inputs_.loadWaveform,
                                                          sourceFiles = std::move(sourceFiles)] {
        std::optional<Waveform> waveform = load(sourceFiles);
        // Back on the main thread, and only to an editor that is still there.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [self, showing, source, waveform = std::move(waveform)]() mutable {
                if (self) self->waveformLoaded(showing, source, std::move(waveform));
            },
            Qt::QueuedConnection);
    }));
}

void SyncEditor::waveformLoaded(int showing, Source source, std::optional<Waveform> waveform) {
    // Must come before loading_ is touched: the same source may be loading again for the current
    // appearance, and erasing its mark would let a second load start beside it.
    if (showing != showing_) return;
    loading_.erase(source);
    if (waveform) {
        waveforms_.try_emplace(source, std::make_shared<const Waveform>(std::move(*waveform)));
    } else {
        withoutWaveform_.insert(source);
    }
    // A result for a source no longer shown is kept silently and is there at once when that source
    // is chosen again.
    if (source == source_) emit waveformChanged();
}

// ---- commands ----

void SyncEditor::seek(double time) {
    setSelected(std::nullopt);
    if (inputs_.player) inputs_.player->seek(time);
}

void SyncEditor::select(const Handle& handle) {
    // Selection is by tab time, while the player works in recording time, hence the conversion.
    // Playback is placed kPlaysBefore ahead of the handle, but not before 0.
    setSelected(handle.tabTime);
    if (inputs_.player) inputs_.player->seek(std::max(0.0, recordingTime(handle.tabTime) - kPlaysBefore));
}

void SyncEditor::pin(const Handle& handle, double time) {
    // A copy, because map() refers to the controller's own map, which the commit may replace
    // before this method ends.
    const TabTimeMap current = map();
    std::vector<SyncPoint> points = current.points();
    // A user point already on the handle is taken out first, so moving a pin replaces it. With a
    // pin at tab time 12 s moved to 14.5 s of the recording, the old point for 12 goes and one
    // tying 14.5 to 12 comes in.
    if (const auto onHandle = syncHandles::userPointAt(current, handle.tabTime))
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(*onHandle));
    TabTimeMap pinned(std::move(points), current.offset());
    // std::max keeps 0 for a NaN time as well.
    pinned.pin(SyncPoint::make(std::max(0.0, time), handle.tabTime, handle.bar), kPinGap);
    apply(pinned.points(), true, current.offset());
    // Pinning changes a handle's recording time but not its tab time, so this value still finds
    // the handle after the edit.
    setSelected(handle.tabTime);
}

// Pins the handle where the map already puts it: nothing moves for this bar, but the place becomes
// a user point.
void SyncEditor::pinHere(const Handle& handle) { pin(handle, recordingTime(handle.tabTime)); }

void SyncEditor::unpin(const Handle& handle) {
    const TabTimeMap current = map();
    const auto onHandle = syncHandles::userPointAt(current, handle.tabTime);
    // Leaves before apply(), so a handle without a user point adds no undo step.
    if (!onHandle) return;
    std::vector<SyncPoint> points = current.points();
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(*onHandle));
    apply(std::move(points), true, current.offset());
}

// Expects the attacks in ascending order, as both searches are binary. Attacks within
// kAttackNearest of a are passed over; otherwise a handle already sitting on one would not get
// away from it. With a = 10 and attacks at 9.2, 9.5 and 9.99, going back skips 9.99 and gives 9.5.
// With 9.2 and 9.99 alone, 9.2 is too far and the result is a - kStep.
double SyncEditor::nudgeTarget(double a, int direction, const std::vector<double>& attacks) {
    if (direction < 0) {
        // The latest attack more than 15 ms before a, if it lies within 600 ms.
        const auto after = std::lower_bound(attacks.begin(), attacks.end(), a - kAttackNearest);
        if (after != attacks.begin() && *std::prev(after) > a - kAttackFarthest) return *std::prev(after);
        return a - kStep;
    }
    const auto next = std::upper_bound(attacks.begin(), attacks.end(), a + kAttackNearest);
    if (next != attacks.end() && *next < a + kAttackFarthest) return *next;
    return a + kStep;
}

void SyncEditor::nudge(const Handle& handle, int direction) {
    // nudgeTarget() takes every direction that is not negative as forward, so 0 has to stop here.
    if (direction == 0) return;
    const SharedWaveform waveform = shownWaveform();
    static const std::vector<double> none;
    // Until the shown source has a waveform the list is empty and each nudge moves by kStep. A
    // target below 0 is raised to 0 by pin().
    pin(handle, nudgeTarget(recordingTime(handle.tabTime), direction, waveform ? waveform->attacks : none));
}

void SyncEditor::undoLast() {
    if (undo_.empty()) return;
    // Goes to commit directly and not through apply(), which would record the undo as a new step
    // and make the next undo bring the edit back.
    TabTimeMap previous = std::move(undo_.back());
    undo_.pop_back();
    emit changed();
    if (inputs_.commit) inputs_.commit(previous, false);
}

void SyncEditor::clearAll() {
    // Recorded by apply() like other edits, so it can be undone. The map's offset is kept; only
    // the points go.
    apply({}, false, map().offset());
    setSelected(std::nullopt);
}

void SyncEditor::autoSync() {
    if (inputs_.onAutoSync) inputs_.onAutoSync();
}

void SyncEditor::playPause() {
    if (!inputs_.player) return;
    if (inputs_.player->isPlaying())
        inputs_.player->pause();
    else
        inputs_.player->play(true);
}

void SyncEditor::done() {
    // dismiss is only the fallback: when onDone is set, closing is left to it.
    if (inputs_.onDone)
        inputs_.onDone();
    else if (inputs_.dismiss)
        inputs_.dismiss();
}

void SyncEditor::apply(std::vector<SyncPoint> points, bool refill, double offset) {
    // Must come before the commit, while map() still gives the state to return to. Beyond
    // kUndoLimit the oldest step is lost. changed() is sent at once, so the undo state is current
    // even if the commit alters nothing.
    undo_.push_back(map());
    if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
    emit changed();
    // refill is only handed on: true after pinning and unpinning, false when clearing; undoLast()
    // passes false with the map it restores.
    if (inputs_.commit) inputs_.commit(TabTimeMap(std::move(points), offset), refill);
}

// ---- keys ----

bool SyncEditor::handleKey(const SongKey& key) {
    // The result says whether the key was used up. Arrow keys count as used even with no handle
    // selected, while an unknown key returns false. Lower case makes "P" and "p" the same.
    const QString name = key.key.toLower();

    if (name == u"arrowleft" || name == u"arrowright") {
        const int direction = name == u"arrowleft" ? -1 : 1;
        if (const auto handle = selectedHandle()) {
            // With shift the handle moves by exactly kStep; without it, it jumps to a neighbouring
            // attack when one is in reach.
            if (key.shift)
                pin(*handle, recordingTime(handle->tabTime) + direction * kStep);
            else
                nudge(*handle, direction);
        }
        return true;
    }

    if (name == u"," || name == u".") {
        const std::vector<Handle> all = handles();
        if (all.empty()) return true;
        const auto count = static_cast<std::ptrdiff_t>(all.size());
        const bool previous = name == u",";
        // With nothing selected the start lies just outside the list: of five handles, "." goes
        // from -1 to 0 and "," from 5 to 4.
        std::ptrdiff_t start = previous ? count : -1;
        if (const auto current = syncHandles::selected(all, selected_)) {
            const auto it = std::find(all.begin(), all.end(), *current);
            if (it != all.end()) start = it - all.begin();
        }
        const std::ptrdiff_t target = previous ? start - 1 : start + 1;
        // There is no wrapping: "." on the last handle or "," on the first leaves the selection as
        // it is.
        if (target >= 0 && target < count) select(all[static_cast<std::size_t>(target)]);
        return true;
    }

    if (name == u"p") {
        if (const auto handle = selectedHandle()) {
            if (handle->pinned)
                unpin(*handle);
            else
                pin(*handle, recordingTime(handle->tabTime));
        }
        return true;
    }

    if (name == u"delete" || name == u"backspace") {
        // Differs from "p" in that it never adds a pin: an unpinned handle is left alone.
        if (const auto handle = selectedHandle(); handle && handle->pinned) unpin(*handle);
        return true;
    }

    if (name == u"z") {
        // A plain "z" is not used here and is left to the caller.
        if (!key.mod) return false;
        undoLast();
        return true;
    }

    if (name == u"escape" || name == u"enter") {
        if (inputs_.onDone) inputs_.onDone();
        return true;
    }
    return false;
}

// ---- texts ----

QString SyncEditor::formatTime(double seconds) const { return inputs_.format ? inputs_.format(seconds) : QString(); }

// Bars are counted from zero but shown from one, so bar 0 reads "Bar 1". Widening before the
// addition keeps the largest int from overflowing.
QString SyncEditor::titleOf(const Handle& handle) {
    if (!handle.bar) return tr("Your sync point");
    return tr("Bar %1").arg(static_cast<qint64>(*handle.bar) + 1);
}

QString SyncEditor::recordingTimeText(double seconds) {
    // Infinite and NaN times have no minutes to split off, so they are shown as plain number text.
    if (!std::isfinite(seconds)) return QString::number(seconds);
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    // Whole hundredths first, so 59.999 s reads 1:00.00 rather than 0:60.00. Doubles throughout:
    // a time from another person's file may lie far outside any integer's range.
    const double hundredths = std::round(std::fabs(seconds) * 100);
    // -83.456 s becomes 8346 hundredths: 1 minute with 2346 left, shown as "-1:23.46". The clamp
    // keeps the seconds below 60 for times so large that a double no longer resolves hundredths,
    // and the format pads 3.5 to "03.50".
    const double minutes = std::floor(hundredths / 6000);
    const double rest = std::clamp(hundredths - minutes * 6000, 0.0, 5999.0);
    return sign + QString::number(minutes, 'f', 0) + QLatin1Char(':') + QString::asprintf("%05.2f", rest / 100);
}

// ---- for the view ----

bool SyncEditor::isPlaying() const { return inputs_.player && inputs_.player->isPlaying(); }

PlaybackClock* SyncEditor::clock() const { return inputs_.player ? inputs_.player->clock() : nullptr; }

QList<Handle> SyncEditor::handleList() const {
    const std::vector<Handle> all = handles();
    return QList<Handle>(all.begin(), all.end());
}

QList<double> SyncEditor::beatList() const { return QList<double>(beats_.begin(), beats_.end()); }

// An invalid QVariant reaches QML as undefined, which keeps "nothing selected" apart from a
// selection at 0 s.
QVariant SyncEditor::selectedValue() const { return selected_ ? QVariant(*selected_) : QVariant(); }

QString SyncEditor::sourceValue() const { return syncEditorSource::rawValue(source_); }

void SyncEditor::setSourceValue(const QString& raw) {
    // Text that names no source is ignored and the current one stays.
    if (const auto source = syncEditorSource::fromRawValue(raw)) setSource(*source);
}

QString SyncEditor::sourceTitle() const { return syncEditorSource::title(source_); }

QString SyncEditor::sourceAccessibleName() const { return tr("Waveform: %1").arg(sourceTitle()); }

QVariantList SyncEditor::sourceEntries() const {
    QVariantList entries;
    for (Source source : availableSources())
        entries.append(QVariantMap{{QStringLiteral("value"), syncEditorSource::rawValue(source)},
                                   {QStringLiteral("title"), syncEditorSource::title(source)}});
    return entries;
}

QVariant SyncEditor::selectedHandleValue() const {
    const auto handle = selectedHandle();
    return handle ? QVariant::fromValue(*handle) : QVariant();
}

bool SyncEditor::selectedHandlePinned() const {
    const auto handle = selectedHandle();
    return handle && handle->pinned;
}

QString SyncEditor::handleTitle() const {
    const auto handle = selectedHandle();
    return handle ? titleOf(*handle) : QString();
}

QString SyncEditor::handleSubtitle() const {
    const auto handle = selectedHandle();
    if (!handle) return {};
    if (!handle->pinned) return tr("Placed automatically");
    // The time comes from the current map and not from the handle, which carries only its tab
    // time.
    return tr("Pinned at %1").arg(recordingTimeText(recordingTime(handle->tabTime)));
}

QString SyncEditor::playSymbol() const {
    return isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString SyncEditor::playName() const { return isPlaying() ? tr("Pause") : tr("Play"); }

// The texts are translated at each call, so a caller that keeps the map keeps the language of that
// moment.
QVariantMap SyncEditor::texts() const {
    return {
        {QStringLiteral("title"), tr("Line up the bars")},
        {QStringLiteral("done"), tr("Done")},
        {QStringLiteral("waveformMenu"), tr("Waveform")},
        {QStringLiteral("help"), tr("Drag a bar's number onto the beat where that bar starts; the bars after it "
                                    "follow. Drag the waveform to scroll, pinch to zoom.")},
        {QStringLiteral("moveEarlier"), tr("Move earlier")},
        {QStringLiteral("moveLater"), tr("Move later")},
        {QStringLiteral("removePin"), tr("Remove pin")},
        {QStringLiteral("pinHere"), tr("Pin here")},
        {QStringLiteral("undo"), tr("Undo")},
        {QStringLiteral("more"), tr("More")},
        {QStringLiteral("autoSync"), tr("Auto sync")},
        {QStringLiteral("clearAll"), tr("Clear all sync points")},
    };
}

}  // namespace harmolade
