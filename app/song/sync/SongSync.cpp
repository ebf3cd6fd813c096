/*
 * Changes the tab's time map by hand or by analysis and keeps the notation, the cursor and the
 * stored song in step with it. A tap arms a recording time, the tapped note is snapped to an onset
 * and pinned, and the point then stays open for nudging until it is finished or undone. Those
 * changes, the editor's and a fill's go through applyTimeMap, while the line-up installs its own
 * result and then asks for a fill. The asynchronous runs start from a copy of the map and drop
 * their points if the map has changed by the time they end.
 */
#include "app/song/sync/SongSync.h"

#include <algorithm>
#include <cmath>

#include "app/account/Analytics.h"
#include "app/account/AnalyticsEvent.h"
#include "app/alignment/SyncEditor.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/song/sync/SyncLabels.h"
#include "app/song/transport/SongTransport.h"
#include "app/web/YouTubeVideoController.h"
#include "shared/MacWording.h"
#include "shared/SongFileNames.h"

namespace harmolade {

namespace {

PartOnsets partOnsets(const TabController::OnsetsByPart& byPart) {
    PartOnsets onsets;
    for (const auto& [part, times] : byPart) onsets.emplace(part.toStdString(), times);
    return onsets;
}

// A part may be listed with no times, so a map that has entries can still hold no onsets.
bool hasOnsets(const TabController::OnsetsByPart& byPart) {
    return std::any_of(byPart.begin(), byPart.end(), [](const auto& part) { return !part.second.empty(); });
}

// A song without points counts as one with an empty list, so its stored map can be compared with
// the map a fill started from.
TabTimeMap storedMap(const Song& song) {
    return TabTimeMap(song.syncPoints.value_or(std::vector<SyncPoint>{}), song.tabOffset);
}

}  // namespace

SongSync::SongSync(SongScreen& screen) : QObject(&screen), screen_(screen) {
    // The armed state is kept by the tab controller alone, so its signal is passed on for
    // isArmed().
    connect(screen.tab(), &TabController::syncAudioTimeChanged, this, &SongSync::armedChanged);
}

SongSync::~SongSync() = default;

// ---- the time map ----

void SongSync::applyTimeMap(const TabTimeMap& map, bool undoable) {
    TabController& tab = *screen_.tab();
    // The comparison has to come before the new map is installed. An unchanged map adds no undo
    // step.
    if (undoable && !(map == tab.timeMap())) {
        syncUndo_.push_back(tab.timeMap());
        // The oldest step goes first: the 31st push leaves maps 2 to 31.
        if (syncUndo_.size() > kUndoLimit) syncUndo_.erase(syncUndo_.begin());
        emit syncUndoChanged();
    }
    tab.setTimeMap(map);
    // The same recording position can fall on another tab time under the new map, so the cursor is
    // placed again.
    tab.setTime(screen_.playPosition());
    // A failed save (a time the song file cannot hold) leaves the map in effect all the same.
    (void)screen_.updateLibrarySong([&map](Song& song) { song.setTimeMap(map); });
}

void SongSync::undoSyncChange() {
    if (syncUndo_.empty()) return;
    const TabTimeMap map = std::move(syncUndo_.back());
    syncUndo_.pop_back();
    emit syncUndoChanged();
    // Not undoable, or the map being left would be pushed and the next undo would bring it back.
    applyTimeMap(map, false);
    // An open adjustment builds on a map from before this undo, and a later nudge would reinstall
    // it.
    setAdjusting(std::nullopt);
    screen_.showNote(QStringLiteral("Sync change undone."));
}

void SongSync::resetForNewTab() {
    if (!syncUndo_.empty()) {
        syncUndo_.clear();
        emit syncUndoChanged();
    }
    setAdjusting(std::nullopt);
}

// ---- the fill ----

void SongSync::fillSyncPoints(bool announce) {
    const Song& song = screen_.song();
    if (!song.stemsReady || !song.tabFileName) return;
    if (fillingSyncPoints_) {
        // Only the wish for another run is kept, not its announce flag; endFill() starts that run
        // silently.
        refillPending_ = true;
        return;
    }
    setFillingSyncPoints(true);
    fillSyncPointsTask(announce);
}

void SongSync::fillSyncPointsTask(bool announce) {
    // The library is the context of the continuations because they may still have to run after the
    // screen is gone.
    SongLibrary* library = &screen_.env().library;
    const QPointer<SongScreen> screen = screen_.guard();
    const Song song = screen_.song();
    const SongAlignment alignment = screen_.env().alignment;
    // The map the points are computed for. The result is used only while this map is still in
    // effect.
    const TabTimeMap m0 = screen_.tab()->timeMap();

    auto fitted = [screen, library, id = song.id, m0, announce](const SongAlignment::Points& points) {
        if (!screen) {
            // The screen went; the song still gets the points unless its map changed meanwhile.
            if (!points) return;
            const auto& songs = library->songs();
            const auto found = std::find_if(songs.begin(), songs.end(), [&id](const Song& s) { return s.id == id; });
            // A song that was removed, or whose stored map differs from the starting one, is left
            // as it is.
            if (found == songs.end() || !(storedMap(*found) == m0)) return;
            TabTimeMap merged = m0;
            merged.merging(*points, kFillGap);
            (void)SongScreen::updateLibrarySong(*library, id, [&merged](Song& s) { s.setTimeMap(merged); });
            return;
        }
        // Points fitted to an older map would not suit the present one, so they are dropped if a
        // tap, an undo or a line-up came in between.
        if (points && screen->tab()->timeMap() == m0) {
            TabTimeMap merged = m0;
            merged.merging(*points, kFillGap);
            // An automatic fill leaves no undo step; undoing afterwards goes back to the map
            // before the last undoable change.
            screen->sync()->applyTimeMap(merged, false);
            if (announce && !points->empty()) screen->showNote(QStringLiteral("Synced through the rest of the song"));
        }
        // Comes last, so that a waiting refill starts from the merged map. It also runs when no
        // points were found, or the running flag would block later fills.
        screen->sync()->endFill();
    };
    auto cancelled = [screen] {
        if (screen) screen->sync()->endFill();
    };

    screen_.tab()
        ->beatTimes()
        .then(library,
              [screen, library, song, alignment, m0, fitted, cancelled](std::vector<double> beats) {
                  if (!screen) return;
                  screen->tab()
                      ->noteOnsets(kWholeTab)
                      .then(library,
                            [screen, library, song, alignment, m0, beats = std::move(beats), fitted,
                             cancelled](const TabController::OnsetsByPart& onsets) {
                                if (!screen) return;
                                // The inner chains are not returned to the outer ones, so each has
                                // its own cancel handler to end the run.
                                alignment.fill(m0, beats, partOnsets(onsets), library->stems(song))
                                    .then(library, fitted)
                                    .onCanceled(library, cancelled);
                            })
                      .onCanceled(library, cancelled);
              })
        .onCanceled(library, cancelled);
}

void SongSync::endFill() {
    // The flag is cleared before the refill, which would otherwise find a run in progress and only
    // mark itself pending again.
    setFillingSyncPoints(false);
    if (refillPending_) {
        refillPending_ = false;
        fillSyncPoints(false);
    }
}

// ---- the line-up ----

void SongSync::lineUpAutomatically(bool announce) {
    if (autoSyncing_) return;
    setAutoSyncing(true);
    lineUpTask(announce);
}

void SongSync::autoSyncFromEditor() { lineUpAutomatically(true); }

void SongSync::lineUpIfNeverSynced() {
    const Song& song = screen_.song();
    // A line-up that found nothing also sets offsetSource, so a song that failed once is not tried
    // again here.
    const bool neverAligned = !song.offsetSource && song.tabOffset == 0.0 && (!song.syncPoints || song.syncPoints->empty());
    if (song.stemsReady && song.tabFileName && neverAligned && !screen_.tab()->tracks().empty())
        lineUpAutomatically(false);
}

void SongSync::lineUpTask(bool announce) {
    SongLibrary* library = &screen_.env().library;
    const QPointer<SongScreen> screen = screen_.guard();
    const Song song = screen_.song();
    const SongAlignment alignment = screen_.env().alignment;

    auto aligned = [screen, library, id = song.id, announce](const std::optional<TabAligner::Result>& result) {
        // A confidence of exactly 0.3 is accepted, 0.29 is not. An offset that is not finite
        // counts as not found.
        const bool found = result && result->confidence >= kLeastConfidence && std::isfinite(result->offset);
        if (found && screen) {
            TabController& tab = *screen->tab();
            // A line-up the user asked for starts over with the offset alone; a silent one keeps
            // the points already there. Neither adds an undo step.
            tab.setTimeMap(TabTimeMap(announce ? std::vector<SyncPoint>{} : tab.timeMap().points(), result->offset));
            tab.setTime(screen->player()->currentTime());
        }
        (void)SongScreen::updateLibrarySong(*library, id, [&](Song& s) {
            // The failure is recorded, but the stored offset and points stay as they were.
            if (!found) {
                s.offsetSource = Song::OffsetSource::notFound;
                return;
            }
            s.tabOffset = result->offset;
            s.offsetSource = Song::OffsetSource::automatic;
            if (announce) s.syncPoints = std::nullopt;
        });
        if (!screen) return;
        if (found) {
            screen->showNote(QStringLiteral("Tab synced to the recording"));
            // The new map is already installed, so the fill starts from it. If an older fill is
            // still running, its points no longer match the map and a second run follows.
            screen->sync()->fillSyncPoints(false);
        } else {
            screen->showNote(QStringLiteral("Couldn't sync automatically. Use Sync to line it up."));
        }
        screen->sync()->setAutoSyncing(false);
    };
    auto cancelled = [screen] {
        if (screen) screen->sync()->setAutoSyncing(false);
    };

    screen_.tab()
        ->noteOnsets(kLineUpSpan)
        .then(library,
              [screen, library, song, alignment, aligned, cancelled](const TabController::OnsetsByPart& onsets) {
                  if (!screen) return;
                  // Without onsets there is nothing to compare. The song is not marked as not
                  // found, so a later silent line-up may still try.
                  if (!hasOnsets(onsets)) {
                      screen->sync()->setAutoSyncing(false);
                      return;
                  }
                  alignment.lineUp(library->stems(song), partOnsets(onsets))
                      .then(library, aligned)
                      .onCanceled(library, cancelled);
              })
        .onCanceled(library, cancelled);
}

// ---- tap the note ----

void SongSync::startTapSync() {
    // Playback is paused before its position is read, and that position becomes the recording time
    // the next tapped note is matched with.
    double time = 0;
    if (screen_.isVideoOnly()) {
        screen_.video()->run(QStringLiteral("pause()"));
        time = screen_.video()->currentTime();
    } else {
        screen_.player()->pause();
        time = screen_.player()->currentTime();
    }
    screen_.tab()->setSyncAudioTime(time);
}

void SongSync::autoSyncFromTapPanel() {
    // Disarms first, so that a note tapped during the line-up is not taken as a sync tap.
    screen_.tab()->setSyncAudioTime(std::nullopt);
    lineUpAutomatically(true);
}

void SongSync::cancelTapSync() { screen_.tab()->setSyncAudioTime(std::nullopt); }

bool SongSync::isArmed() const { return screen_.tab()->syncAudioTime().has_value(); }

void SongSync::handleSyncTap(double audioTime, double tabTime, std::optional<int> bar) {
    // A page of someone else's tab may report anything: only real times and bars are pinned.
    if (!std::isfinite(audioTime) || !std::isfinite(tabTime)) return;
    // The tap still counts; its point is pinned without a bar.
    if (bar && *bar < 0) bar.reset();
    const Song& song = screen_.song();
    std::optional<StemFiles> stems;
    if (song.stemsReady) stems = screen_.env().library.stems(song);
    const QPointer<SongScreen> screen = screen_.guard();
    screen_.env()
        .alignment.snap(stems, audioTime, screen_.player()->rate())
        .then(this, [screen, tabTime, bar](const SyncSnapper::Snap& snap) {
            if (!screen || !std::isfinite(snap.time)) return;
            // Read only now, after the snap, so that map changes made while it ran are kept.
            const TabTimeMap before = screen->tab()->timeMap();
            const SyncPoint point{snap.time, tabTime, bar, std::nullopt};
            TabTimeMap pinned = before;
            pinned.pin(point, kTapGap);
            screen->sync()->applyTimeMap(pinned, true);
            std::vector<double> onsets;
            // An infinite onset would pass the comparison in nudgeTarget() and become the point's
            // new time.
            std::copy_if(snap.onsets.begin(), snap.onsets.end(), std::back_inserter(onsets),
                         [](double t) { return std::isfinite(t); });
            screen->sync()->setAdjusting(SyncAdjustment{point, std::move(onsets), before});
            screen->sync()->replaySync(snap.time);
        });
}

void SongSync::replaySync(double audioTime) {
    if (!std::isfinite(audioTime)) return;
    StemPlayer& player = *screen_.player();
    // The lead is 1.5 seconds of listening at any speed: at half speed a point at 10 s replays
    // from 9.25 s. A point at 1 s at full speed starts from 0.
    const double start = std::max(0.0, audioTime - kReplayLead * double(player.rate()));
    if (screen_.isVideoOnly()) {
        screen_.transport()->seekToAudioTime(start);
        return;
    }
    player.seek(start);
    player.play(true);
}

// With onsets at 1.0, 1.2 and 1.5, a point at 1.22 moves later to 1.5 and earlier to 1.0, since
// 1.2 lies within 0.03 s of it. With no onset on that side it moves by 0.05 s.
double SongSync::nudgeTarget(double time, int direction, const std::vector<double>& onsets) {
    double target = time + (direction < 0 ? -kNudgeStep : kNudgeStep);
    if (direction < 0) {
        const auto before = std::find_if(onsets.rbegin(), onsets.rend(), [&](double t) { return t < time - kNudgeSkip; });
        if (before != onsets.rend()) target = *before;
    } else {
        const auto after = std::find_if(onsets.begin(), onsets.end(), [&](double t) { return t > time + kNudgeSkip; });
        if (after != onsets.end()) target = *after;
    }
    return std::max(0.0, target);
}

void SongSync::nudgeSync(int direction) {
    if (!adjusting_ || direction == 0) return;
    SyncAdjustment adjustment = *adjusting_;
    adjustment.point.audioTime = nudgeTarget(adjustment.point.audioTime, direction, adjustment.onsets);
    // Each nudge pins into the map from before the tap, not the current one. The point thus moves
    // instead of leaving its last position behind, and neighbours cleared by an earlier position
    // come back.
    TabTimeMap map = adjustment.mapBefore;
    map.pin(adjustment.point, kTapGap);
    applyTimeMap(map, false);
    // Copied out because the adjustment is moved away on the next line.
    const double time = adjustment.point.audioTime;
    setAdjusting(std::move(adjustment));
    replaySync(time);
}

void SongSync::undoSyncTap() {
    if (adjusting_) {
        // Nudges build on this same map, so restoring it takes back the tap and all its nudges
        // together.
        applyTimeMap(adjusting_->mapBefore, false);
        if (!syncUndo_.empty()) {
            syncUndo_.pop_back();
            emit syncUndoChanged();
        }
    }
    setAdjusting(std::nullopt);
}

void SongSync::finishSyncChange() {
    setAdjusting(std::nullopt);
    // The tapped point is already in the map and the song; the fill now works from it.
    fillSyncPoints(true);
}

QString SongSync::adjustmentText() const {
    if (!adjusting_) return {};
    // Bars count from 0, so bar 7 reads "Bar 8". The wider type keeps the addition from
    // overflowing at the largest int.
    if (const auto bar = adjusting_->point.bar; bar && *bar >= 0)
        return QStringLiteral("Bar %1 synced. Does the cursor land on it?").arg(qint64(*bar) + 1);
    return QStringLiteral("Synced. Does the cursor land on the note?");
}

// ---- the Sync control and the editor ----

void SongSync::syncButtonTapped() {
    // After a long press the next tap only clears the flag, so it does not also arm a tap sync.
    // While the editor shows, a tap arms nothing either.
    if (!syncLongPressed_ && !showingSyncEditor_)
        startTapSync();
    else
        setSyncLongPressed(false);
}

void SongSync::syncButtonLongPressed() {
    setSyncLongPressed(true);
    lineUpOnWaveform();
}

void SongSync::lineUpOnWaveform() {
    if (screen_.isVideoOnly()) {
        screen_.showNote(QStringLiteral("Lining up on the waveform works on your own copy of the song."));
        return;
    }
    if (!screen_.song().stemsReady) {
        screen_.showNote(QStringLiteral("The waveform is ready once the song is."));
        return;
    }
    // Drops a tap sync that is still waiting, so its panel does not stay up beside the editor.
    screen_.tab()->setSyncAudioTime(std::nullopt);
    setShowingSyncEditor(true);
    screen_.analytics().capture(AnalyticsEvent::syncEditorOpened);
}

void SongSync::setShowingSyncEditor(bool showing) {
    if (showing == showingSyncEditor_) return;
    showingSyncEditor_ = showing;
    // Deletion waits for the event loop because the editor's own onDone callback leads here, and
    // the editor may still be running code.
    if (editor_) editor_->deleteLater();
    editor_ = nullptr;
    if (showing) {
        const Song& song = screen_.song();
        const QPointer<SongScreen> screen = screen_.guard();
        SyncEditor::Inputs inputs;
        inputs.player = screen_.player();
        inputs.tab = screen_.tab();
        inputs.stems = screen_.env().library.stems(song);
        // A file name that fails the check is not joined to the folder path, and the recording
        // stays unset.
        if (isSafeSongFileName(song.audioFileName))
            inputs.recording = screen_.env().library.folder(song.id) / song.audioFileName;
        inputs.format = [](double seconds) { return SongScreen::timeText(seconds); };
        // The callbacks hold the guarded screen pointer and do nothing once the screen is gone.
        inputs.commit = [screen](const TabTimeMap& map, bool refill) {
            if (!screen) return;
            screen->sync()->applyTimeMap(map, true);
            if (refill) screen->sync()->fillSyncPoints(false);
        };
        inputs.onAutoSync = [screen] {
            if (screen) screen->sync()->autoSyncFromEditor();
        };
        inputs.onDone = [screen] {
            if (screen) screen->sync()->setShowingSyncEditor(false);
        };
        inputs.dismiss = inputs.onDone;
        editor_ = new SyncEditor(std::move(inputs), this);
    }
    // The editor property shares this signal, so it is sent only after the new editor is in place
    // or the old one let go.
    emit showingSyncEditorChanged();
}

SyncEditor* SongSync::editor() const { return editor_.data(); }

void SongSync::setAdjusting(std::optional<SyncAdjustment> adjustment) {
    // Clearing when nothing is open sends no signal, so callers need not check first.
    if (adjustment == adjusting_) return;
    adjusting_ = std::move(adjustment);
    emit adjustingChanged();
}

void SongSync::setAutoSyncing(bool running) {
    if (running == autoSyncing_) return;
    autoSyncing_ = running;
    emit autoSyncingChanged();
}

void SongSync::setFillingSyncPoints(bool running) {
    if (running == fillingSyncPoints_) return;
    fillingSyncPoints_ = running;
    emit fillingSyncPointsChanged();
}

void SongSync::setSyncLongPressed(bool pressed) {
    if (pressed == syncLongPressed_) return;
    syncLongPressed_ = pressed;
    emit syncLongPressedChanged();
}

// The property reading this is constant, so views may read it just once; a text that depends on
// state does not belong here.
QVariantMap SongSync::texts() {
    return {
        {QStringLiteral("sync"), QStringLiteral("Sync")},
        {QStringLiteral("syncSymbol"), QStringLiteral("arrow.left.and.right")},
        {QStringLiteral("syncHelp"), QStringLiteral("Sync: click the note you hear  Y")},
        {QStringLiteral("syncHint"),
         macWording(QStringLiteral(
             "Pauses, then tap the note you just heard. Touch and hold to line the bars up on the waveform."))},
        {QStringLiteral("lineUpOnWaveform"), lineUpOnWaveformLabel().forViews()},
        {QStringLiteral("lineUpAutomatically"),
         MenuLabel{QStringLiteral("Line up automatically"), QStringLiteral("wand.and.stars")}.forViews()},
        {QStringLiteral("undoSyncChange"), undoSyncChangeLabel().forViews()},
        {QStringLiteral("tapTheNote"), macWording(QStringLiteral("Tap the note you just heard"))},
        {QStringLiteral("auto"), QStringLiteral("Auto")},
        {QStringLiteral("cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("waveformSymbol"), QStringLiteral("waveform")},
        {QStringLiteral("earlier"), QStringLiteral("Earlier")},
        {QStringLiteral("earlierSymbol"), QStringLiteral("chevron.left")},
        {QStringLiteral("later"), QStringLiteral("Later")},
        {QStringLiteral("laterSymbol"), QStringLiteral("chevron.right")},
        {QStringLiteral("undo"), QStringLiteral("Undo")},
        {QStringLiteral("done"), QStringLiteral("Done")},
    };
}

}  // namespace harmolade
