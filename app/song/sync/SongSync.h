#pragma once
// Keeping the tab in step with the recording on the song screen: installing a new time map (with an
// undo history of sync changes), tap-the-note sync and the adjustment of the point it set, the
// automatic line-up and fill of sync points, and the host side of the waveform sync editor. Every
// text and enabled state of the Sync control, its menu, the tap-sync and sync-change panels and the
// editor panel is here.
//
// The line-up and the fill run as chains of main-thread continuations. They check after each wait
// whether the screen is still there; a run that outlives its screen still stores its result in the
// library (the line-up's offset or that none was found, the fill's points while the stored map is
// still the one it started from) and touches nothing else.

#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/song/sync/SyncAdjustment.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

class SongScreen;
class SyncEditor;

class SongSync : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its sync part.")
    Q_MOC_INCLUDE("app/alignment/SyncEditor.h")
    Q_PROPERTY(bool isAdjusting READ isAdjusting NOTIFY adjustingChanged)
    // "Bar 8 synced. Does the cursor land on it?" while adjusting.
    Q_PROPERTY(QString adjustmentText READ adjustmentText NOTIFY adjustingChanged)
    Q_PROPERTY(bool showingSyncEditor READ showingSyncEditor WRITE setShowingSyncEditor NOTIFY showingSyncEditorChanged)
    // The editor of the present showing; none while the panel is hidden.
    Q_PROPERTY(harmolade::SyncEditor* editor READ editor NOTIFY showingSyncEditorChanged)
    Q_PROPERTY(bool syncLongPressed READ syncLongPressed NOTIFY syncLongPressedChanged)
    Q_PROPERTY(bool autoSyncing READ autoSyncing NOTIFY autoSyncingChanged)
    Q_PROPERTY(bool fillingSyncPoints READ fillingSyncPoints NOTIFY fillingSyncPointsChanged)
    Q_PROPERTY(bool canUndoSyncChange READ canUndoSyncChange NOTIFY syncUndoChanged)
    // A tap sync waits for its note: the tap-sync panel shows and the Sync control is disabled.
    Q_PROPERTY(bool isArmed READ isArmed NOTIFY armedChanged)
    // Fixed texts and symbols, by name (see texts()).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr std::size_t kUndoLimit = 30;
    static constexpr double kFillGap = 1.0;        // seconds kept between merged automatic points
    static constexpr double kTapGap = 1.5;         // seconds a tapped point clears around itself
    static constexpr double kLeastConfidence = 0.3;  // of a line-up that is applied
    static constexpr double kLineUpSpan = 60;      // tab seconds of onsets the line-up compares
    static constexpr double kWholeTab = 100000;    // tab seconds of onsets the fill reads
    static constexpr double kReplayLead = 1.5;     // seconds (× rate) replayed before a tapped point
    static constexpr double kNudgeSkip = 0.03;     // onsets nearer than this are not a nudge's target
    static constexpr double kNudgeStep = 0.05;     // a nudge without an onset

    explicit SongSync(SongScreen& screen);
    ~SongSync() override;

    // ---- seams the screen calls ----
    // A note was tapped while a sync time was armed: that recording time, the note's tab time, its bar.
    virtual void handleSyncTap(double audioTime, double tabTime, std::optional<int> bar);
    // Lines the tab up on its own when it was never aligned.
    virtual void lineUpIfNeverSynced();
    // Places automatic sync points through the song, one run at a time; a request during a run
    // asks for one more run afterwards.
    virtual void fillSyncPoints(bool announce);
    // Another tab was attached: maps of the old tab can no longer be undone to.
    virtual void resetForNewTab();

    // ---- the time map ----
    // Installs a map in the notation controller, the page's cursor and the library's song; an
    // undoable change that alters the map keeps the map before it (30 at most).
    void applyTimeMap(const TabTimeMap& map, bool undoable);
    Q_INVOKABLE void undoSyncChange();
    const std::vector<TabTimeMap>& syncUndo() const { return syncUndo_; }
    bool canUndoSyncChange() const { return !syncUndo_.empty(); }

    // ---- automatic runs ----
    // Finds the tab's overall offset; announce: the user asked, and the sync points go.
    Q_INVOKABLE void lineUpAutomatically(bool announce);
    // The editor's automatic line-up.
    void autoSyncFromEditor();
    bool autoSyncing() const { return autoSyncing_; }
    bool fillingSyncPoints() const { return fillingSyncPoints_; }
    bool refillPending() const { return refillPending_; }

    // ---- tap the note ----
    Q_INVOKABLE void startTapSync();
    // The tap-sync panel's "Auto" and "Cancel".
    Q_INVOKABLE void autoSyncFromTapPanel();
    Q_INVOKABLE void cancelTapSync();
    bool isArmed() const;
    // Plays the stretch before a sync point.
    Q_INVOKABLE void replaySync(double audioTime);
    // Moves the tapped point to the onset before (-1) or after (+1).
    Q_INVOKABLE void nudgeSync(int direction);
    Q_INVOKABLE void undoSyncTap();
    Q_INVOKABLE void finishSyncChange();

    // ---- the Sync control and the editor ----
    Q_INVOKABLE void syncButtonTapped();
    Q_INVOKABLE void syncButtonLongPressed();
    Q_INVOKABLE void lineUpOnWaveform();
    bool syncLongPressed() const { return syncLongPressed_; }
    bool showingSyncEditor() const { return showingSyncEditor_; }
    // Showing makes a new editor; hiding lets it go.
    void setShowingSyncEditor(bool showing);
    SyncEditor* editor() const;

    // ---- the sync change being adjusted ----
    const std::optional<SyncAdjustment>& adjusting() const { return adjusting_; }
    bool isAdjusting() const { return adjusting_.has_value(); }
    void setAdjusting(std::optional<SyncAdjustment> adjustment);
    QString adjustmentText() const;

    static QVariantMap texts();
    // Where a nudge moves a point at `time` over ascending onsets, never before 0.
    static double nudgeTarget(double time, int direction, const std::vector<double>& onsets);

signals:
    void adjustingChanged();
    void showingSyncEditorChanged();
    void syncLongPressedChanged();
    void autoSyncingChanged();
    void fillingSyncPointsChanged();
    void syncUndoChanged();
    void armedChanged();

protected:
    SongScreen& screen_;

private:
    void fillSyncPointsTask(bool announce);
    void lineUpTask(bool announce);
    void setAutoSyncing(bool running);
    void setFillingSyncPoints(bool running);
    void setSyncLongPressed(bool pressed);
    void endFill();

    std::vector<TabTimeMap> syncUndo_;
    bool autoSyncing_ = false;
    bool fillingSyncPoints_ = false;
    bool refillPending_ = false;
    bool syncLongPressed_ = false;
    std::optional<SyncAdjustment> adjusting_;
    bool showingSyncEditor_ = false;
    QPointer<SyncEditor> editor_;
};

}  // namespace harmolade
